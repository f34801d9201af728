// GameSettingsMenu: the settings panel of the main menu. It edits the player's preferences:
// the five volumes (heard at once), the messenger's font size with a preview, the opacity of
// text being typed, the reading speed, power saving, the confirmation questions, reduced
// flashing, reading aloud and fullscreen. Changes are written when the panel closes. It also starts
// a new game from the very beginning and opens the game's manual.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/RoutineScheduler.h"
#include "engine/ui/Actions.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/ScreenParts.h"

namespace menus {

class GameSettingsMenu final : public engine::Cloneable<GameSettingsMenu>,
                               public engine::IActionHandler,
                               public game::UsesScreenSeams {
public:
    static GameSettingsMenu* Instance();

    // Wires the controls, once (the main menu calls it at start, so that the stored
    // volumes reach the mixer before the panel was ever opened).
    void init();
    void show();
    void hide();
    void toggleShowHide();
    void reloadValuesToUI();
    // Every text of the home screen and its pages at the player's text size.
    void sizeMenuTexts();

    bool isOpen = false;
    bool valuesChanged = false;

    engine::Slider* slider(const std::string& name) const;
    engine::Toggle* toggle(const std::string& name) const;
    engine::Text* label(const std::string& name) const;

    void onAction(engine::ActionEvent& event) override;

protected:
    void awake() override;

private:
    void wireVolume(const char* sliderName, const char* previewName, int which);
    bool initialised_ = false;
    engine::RoutineId slide_ = 0;
    int shownFontSize_ = 0;  // the text size when the panel opened
};

// The two-digit figure of a volume: min(value × 100, 99), rounded.
std::string volumeFigure(float value);
// The figure of the text opacity: value × 10 in two digits (0.5 reads 05).
std::string opacityFigure(float value);

}  // namespace menus
