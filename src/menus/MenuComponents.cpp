/*
 * Ties name strings to factories, so that a component named in a scene file can be created from
 * its string. Each factory returns a new object of its class; only the one for the splash screen
 * reads a property, the others ignore the reader. The strings are what the scene files refer to,
 * so a class can be renamed freely in C++ while its string has to stay as it is.
 */
#include "menus/MenuComponents.h"

#include "engine/scene/ComponentRegistry.h"
#include "menus/AreYouSureDialog.h"
#include "menus/BackToChoice.h"
#include "menus/ControlsPage.h"
#include "menus/GameSettingsMenu.h"
#include "menus/LoadAndSaveMenu.h"
#include "menus/LoadingScreen.h"
#include "menus/MainMenu.h"
#include "menus/MainSplashScreen.h"
#include "menus/SaveNotice.h"

namespace menus {

void registerMenuComponents() {
    engine::ComponentRegistry& registry = engine::ComponentRegistry::instance();
    registry.add("MainMenu",
                 [](const engine::PropertyReader&) { return std::make_unique<MainMenu>(); });
    registry.add("LoadAndSaveMenu",
                 [](const engine::PropertyReader&) { return std::make_unique<LoadAndSaveMenu>(); });
    registry.add("AreYouSureDialog", [](const engine::PropertyReader&) {
        return std::make_unique<AreYouSureDialog>();
    });
    registry.add("BackToChoice",
                 [](const engine::PropertyReader&) { return std::make_unique<BackToChoice>(); });
    registry.add("ControlsPage",
                 [](const engine::PropertyReader&) { return std::make_unique<ControlsPage>(); });
    registry.add("GameSettingsMenu", [](const engine::PropertyReader&) {
        return std::make_unique<GameSettingsMenu>();
    });
    registry.add("LoadingScreen",
                 [](const engine::PropertyReader&) { return std::make_unique<LoadingScreen>(); });
    registry.add("SaveNotice",
                 [](const engine::PropertyReader&) { return std::make_unique<SaveNotice>(); });
    registry.add("MainSplashScreen", [](const engine::PropertyReader& p) {
        auto splash = std::make_unique<MainSplashScreen>();
        // Filled in before the component is handed over, so the scene file's choice is in place
        // when gameRoutine loads the scene.
        p.read("nextScene", splash->nextScene);
        return splash;
    });
}

}  // namespace menus
