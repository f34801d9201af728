// ControlsPage: the settings' page of keys and controller buttons. It lists each action with
// its keys and buttons, ten a page; choosing a cell (tap, click, Submit) waits for the new key
// or button, pressed as the player would press it. A key or button another action holds is
// shown as a conflict and moves only when pressed a second time. "Reset to defaults" brings
// the engine's table back. Every change is written to the preferences at once.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/InputEvent.h"
#include "engine/core/RoutineScheduler.h"
#include "engine/ui/Actions.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/ScreenParts.h"

namespace engine {
class Bindings;
}

namespace menus {

class ControlsPage final : public engine::Cloneable<ControlsPage>,
                           public engine::IActionHandler,
                           public game::UsesScreenSeams {
public:
    static constexpr int rowsPerPage = 10;
    // How long the page waits for the new key or button.
    static constexpr float captureSeconds = 5;

    static ControlsPage* Instance();
    // Finds the parts and wires the buttons, once: the main menu calls it at its start,
    // while the page's object may never have been active.
    void init();

    void show();
    void hide();
    bool isOpen = false;

    void showPage(int page);
    int page() const { return page_; }
    int pageCount() const;
    // The actions the page lists, in the table's order.
    static const std::vector<engine::Action>& listed();

    // Waits for the new key or button of the row's action.
    void startCapture(int row);
    bool capturing() const { return capturing_.has_value(); }
    void resetToDefaults();

    engine::Text* status() const { return status_.get(); }
    engine::Text* keysLabel(int row) const;
    engine::Text* padsLabel(int row) const;

    void onAction(engine::ActionEvent& event) override;

protected:
    void awake() override;
    void onDestroy() override;

private:
    using Self = engine::Handle<ControlsPage>;
    struct Row {
        engine::Handle<engine::GameObject> object;
        engine::Handle<engine::Text> caption;
        engine::Handle<engine::Button> keys;
        engine::Handle<engine::Text> keysLabel;
        engine::Handle<engine::Button> pads;
        engine::Handle<engine::Text> padsLabel;
    };
    // A key or button pressed that another action holds: pressed again, it moves.
    struct Pending {
        engine::InputEvent event;
        engine::Action holder;
    };

    void refresh();
    // Every text of the page at the player's text size.
    void sizeTexts();
    void listen();
    void taken(const engine::InputEvent& event);
    void bind(const engine::InputEvent& event);
    void stopCapture();
    void saveBindings();
    void say(const std::string& text);
    engine::Bindings* bindings() const;
    static engine::Routine captureTimeout(Self self, float seconds);

    std::array<Row, rowsPerPage> rows_;
    engine::Handle<engine::Text> status_;
    engine::Handle<engine::Text> counter_;
    int page_ = 0;
    std::optional<engine::Action> capturing_;
    std::optional<Pending> pending_;
    engine::RoutineId slide_ = 0;
    engine::RoutineId timeout_ = 0;
    bool initialised_ = false;
};

}  // namespace menus
