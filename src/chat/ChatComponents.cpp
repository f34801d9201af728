// How the messenger's parts read their scene-set properties.
#include "chat/ChatComponents.h"

#include "chat/ChatApp.h"
#include "chat/ChatAppMiniSettings.h"
#include "chat/ChatExport.h"
#include "chat/ChatMessage.h"
#include "chat/ChatPanel.h"
#include "chat/Chat_ActorBackgroundsController.h"
#include "chat/Chat_BotBar.h"
#include "chat/Chat_RightBar.h"
#include "chat/ImageViewer.h"
#include "engine/scene/ComponentRegistry.h"
#include "ui/CursorFollowerScript.h"
#include "ui/FakeClock.h"
#include "ui/MovePattern.h"
#include "ui/UIBlink.h"
#include "ui/UIMotion.h"

namespace chat {

// Registers a factory under a name for each messenger component, after the blink, motion, clock,
// move-pattern and cursor-follower parts of the ui code have registered theirs. A factory makes a
// fresh component, copies the listed properties into its public fields and hands over ownership.
// Paths are stored here as plain text; no object is looked up at this point. The quoted names are
// the keys asked of the property reader and often differ from the field they fill, so renaming a
// field is harmless while renaming a key breaks the match with the scene.
void registerChatComponents() {
    ui::registerBlinkComponents();
    ui::registerMotionComponents();
    ui::registerClockComponents();
    ui::registerMovePatternComponents();
    ui::registerCursorFollowerComponents();
    engine::ComponentRegistry& registry = engine::ComponentRegistry::instance();
    // Both keys lack the "Path" ending of their fields, and "fakeErroMsg" has to keep its spelling
    // to match.
    registry.add("ChatApp", [](const engine::PropertyReader& p) {
        auto app = std::make_unique<ChatApp>();
        p.read("fakeErroMsg", app->fakeErroMsgPath);
        p.read("backToNewestMsg", app->backToNewestPath);
        return app;
    });
    registry.add("ChatExport", [](const engine::PropertyReader& p) {
        auto exporter = std::make_unique<ChatExport>();
        p.read("button", exporter->buttonPath);
        p.read("notice", exporter->noticePath);
        return exporter;
    });
    registry.add("ChatPanel", [](const engine::PropertyReader& p) {
        auto panel = std::make_unique<ChatPanel>();
        p.read("messagePadding", panel->messagePadding);
        return panel;
    });
    // The bubble's layout numbers come from here, so its proportions can be tuned in the scene
    // without touching code.
    registry.add("ChatMessage", [](const engine::PropertyReader& p) {
        auto bubble = std::make_unique<ChatMessage>();
        p.read("maxWidthFraction", bubble->maxWidthFraction);
        p.read("padding", bubble->padding);
        p.read("sideMargin", bubble->sideMargin);
        p.read("separatorHeight", bubble->separatorHeight);
        return bubble;
    });
    registry.add("Chat_ActorBackgroundsController", [](const engine::PropertyReader& p) {
        auto controller = std::make_unique<Chat_ActorBackgroundsController>();
        p.read("chatTitleTextContainer", controller->chatTitleTextContainerPath);
        return controller;
    });
    registry.add("characterBackgroundCoverBarsController", [](const engine::PropertyReader& p) {
        auto bars = std::make_unique<characterBackgroundCoverBarsController>();
        p.read("bars", bars->barPaths);
        return bars;
    });
    // Nothing is read for this one, so the component starts with the defaults of its class.
    registry.add("Chat_BotBar",
                 [](const engine::PropertyReader&) { return std::make_unique<Chat_BotBar>(); });
    registry.add("Chat_FakeKeyboard", [](const engine::PropertyReader& p) {
        auto keyboard = std::make_unique<Chat_FakeKeyboard>();
        p.read("playerTypeTextBox", keyboard->playerTypeTextBoxPath);
        p.read("maxBarHeight", keyboard->maxBarHeight);
        return keyboard;
    });
    registry.add("Chat_RightBar",
                 [](const engine::PropertyReader&) { return std::make_unique<Chat_RightBar>(); });
    registry.add("ChatUserSelectionIcon", [](const engine::PropertyReader& p) {
        auto icon = std::make_unique<ChatUserSelectionIcon>();
        p.read("APTextJumpOnChangeAnimCurve", icon->APTextJumpOnChangeAnimCurve);
        return icon;
    });
    // Only the icon's name and the curve are read. The paths of the panel, the skip button, its
    // label and the slider keep the values in the class, such as "Panel/SkipBtn", so the scene has
    // to use those names.
    registry.add("ChatAppMiniSettings", [](const engine::PropertyReader& p) {
        auto settings = std::make_unique<ChatAppMiniSettings>();
        p.read("openCloseIcon", settings->openCloseIconName);
        p.read("slideCurve", settings->slideCurve);
        return settings;
    });
    // "targets" is a single string with ";" between the root paths; the guard splits it and finds
    // the buttons in its start().
    registry.add("GroupSpamKiller", [](const engine::PropertyReader& p) {
        auto guard = std::make_unique<GroupSpamKiller>();
        p.read("delayInSeconds", guard->delayInSeconds);
        p.read("targets", guard->targetPaths);
        return guard;
    });
    // Takes no target, because this guard acts on the button of its own object.
    registry.add("SpamKillerFromButtons", [](const engine::PropertyReader& p) {
        auto guard = std::make_unique<SpamKillerFromButtons>();
        p.read("delayInSeconds", guard->delayInSeconds);
        return guard;
    });
    // Here key and field differ most: "customScrollRect" fills zoomViewPath, and "MainPanel" is
    // written with a capital.
    registry.add("ImageViewer", [](const engine::PropertyReader& p) {
        auto viewer = std::make_unique<ImageViewer>();
        p.read("MainPanel", viewer->mainPanelPath);
        p.read("customScrollRect", viewer->zoomViewPath);
        p.read("displayedImage", viewer->displayedImagePath);
        p.read("portraitModeBtn", viewer->portraitModeBtnPath);
        return viewer;
    });
}

}  // namespace chat
