// DebugConsole: an on-screen log for testers. The game's own trace lines and every engine
// log entry collect in one buffer, shown in a scrolling panel that slides in from the right
// edge; a frame-rate counter; the buffer exported to a text file under Logs/ beside the
// saves. Locked until the settings allow it (the preference allowDebugConsole, or
// --debug-console). Five quick taps on the messenger's top bar, or the Debug console key,
// open it.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Routine.h"
#include "engine/ui/Actions.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputEvents.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "game/ScreenParts.h"

namespace platform {

class DebugConsole final : public engine::Cloneable<DebugConsole>,
                           public game::I_DebugConsole,
                           public engine::IActionHandler,
                           public game::UsesScreenSeams {
public:
    std::string debugConsolePath = "Panel/Log/Content";
    std::string scrollViewPath = "Panel/Log";
    std::string exportToTxtPath = "Panel/Buttons/ExportBtn";
    std::string closeConsolePath = "Panel/Buttons/CloseBtn";
    std::string clearConsolePath = "Panel/Buttons/ClearBtn";
    // The offer of a restart from the last choice, shown by an author's live reload.
    std::string restartOfferPath = "Panel/Offer";
    std::string restartPath = "Panel/Offer/RestartBtn";
    // The frame-rate read-out stands outside the sliding panel, so that it shows while the
    // console is hidden.
    std::string fpsCounterName = "DebugConsoleFPS";

    // The buffer is dropped whole once it is longer than this.
    static constexpr std::size_t kMaxBuffer = 5500;

    DebugConsole() = default;
    // A copy takes the scene-set paths, not the buffer or the state.
    DebugConsole(const DebugConsole& other)
        : Cloneable(other),
          UsesScreenSeams(other),
          debugConsolePath(other.debugConsolePath),
          scrollViewPath(other.scrollViewPath),
          exportToTxtPath(other.exportToTxtPath),
          closeConsolePath(other.closeConsolePath),
          clearConsolePath(other.clearConsolePath),
          restartOfferPath(other.restartOfferPath),
          restartPath(other.restartPath),
          fpsCounterName(other.fpsCounterName) {}

    static DebugConsole* Instance();

    // I_DebugConsole.
    void type(const std::string& msg) override;
    void type(const std::string& msg, double timestamp) override;
    void toggleShowHide() override;
    void lockDebug(bool lockIt) override;
    void enable() override;
    void disable() override;
    void offerRestartFromLastChoice(const std::string& why) override;

    void show();
    void hide();
    void clear();
    // The offer taken: back to the last choice answered, the offer withdrawn.
    void restartFromLastChoice();
    bool offersRestart() const;
    // Writes the buffer to Logs/fullDebugLog_<time>.txt beside the saves; the path, or
    // empty on failure (the reason is in the buffer).
    std::string exportToTxtBtnAction();
    // The engine's log entries, from any thread: queued to the frame loop.
    static void handleEngineLog(const engine::LogEntry& entry, engine::MainThreadQueue& queue);

    const std::string& buffer() const { return debugLogStr; }
    bool isOpen() const { return isOpen_; }
    bool isLocked() const { return isLocked_; }
    bool isEnabled() const { return enabled_; }
    engine::Text* label() const { return debugConsole_.get(); }
    engine::Text* fpsCounter() const { return fpsCounter_.get(); }

    void onAction(engine::ActionEvent& event) override;

protected:
    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    void append(const std::string& entry);
    void setShown(bool shown);
    void scrollToBottom();
    static engine::Routine tapWindow(engine::Handle<DebugConsole> self);

    engine::Handle<engine::Text> debugConsole_;
    engine::Handle<engine::Text> fpsCounter_;
    engine::Handle<engine::ScrollRect> debugConsoleContainer;
    engine::Handle<engine::RectTransform> rt;
    std::string debugLogStr;
    float originalX = 0;
    float originalY = 0;
    std::uint8_t clickCounter = 0;
    bool isOpen_ = false;
    bool isLocked_ = true;
    // Read by the engine log's writers on their own threads.
    std::shared_ptr<std::atomic<bool>> accepting_ = std::make_shared<std::atomic<bool>>(false);
    bool hasChanges = false;
    // The label was refilled this frame: scrolled to the bottom again once laid out.
    bool scrollAfterLayout_ = false;
    float deltaTime = 0;
    bool enabled_ = false;
    std::uint8_t frameRateDisplayEntryCounter = 0;
    engine::EngineLog::SubscriptionId logSubscription_ = -1;
};

// Taps on this object count towards opening the console (the messenger's top bar).
class DebugConsoleTapTarget final : public engine::Cloneable<DebugConsoleTapTarget>,
                                    public engine::IPointerClickHandler,
                                    public game::UsesScreenSeams {
public:
    void onPointerClick(engine::PointerEvent& event) override;
};

}  // namespace platform
