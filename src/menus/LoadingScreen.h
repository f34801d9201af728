// LoadingScreen: the overlay that covers the phone while the game scene starts or reloads
// (a load, a new game). One lasts for the whole run, above every scene; the copy each new
// game scene brings gives way to it. It goes with a short glitch once the game has loaded.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "game/ScreenParts.h"

namespace menus {

class LoadingScreen final : public engine::Cloneable<LoadingScreen>,
                            public game::I_LoadingScreen,
                            public game::UsesScreenSeams {
public:
    std::string canvasName = "LoadingScreen_Canvas";

    // The one overlay of the run, or none before the first game scene.
    static LoadingScreen* Instance();

    void show();
    void run() override;
    void hide();
    void close() override { hide(); }
    bool isOpen() const override;
    bool getIsOpen() const { return isOpen(); }
    bool overlayShown() const;

protected:
    void awake() override;

private:
    using Self = engine::Handle<LoadingScreen>;
    static engine::Routine hideRoutine(Self self);

    engine::Handle<engine::GameObject> loadingScreenSceneComponents;
    bool isOpen_ = false;
};

}  // namespace menus
