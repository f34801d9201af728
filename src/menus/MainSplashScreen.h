// MainSplashScreen: the first scene. Three title cards, one after another, each fading in
// over 100 frames and out over 49; a tap (or Submit) dismisses the card on show, taps that
// fall while a card fades out are ignored, and after the third the screen fades to black
// and the game scene loads.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Actions.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/InputEvents.h"

namespace menus {

class MainSplashScreen final : public engine::Cloneable<MainSplashScreen>,
                               public engine::IActionHandler,
                               public engine::IPointerClickHandler {
public:
    std::string text01Path = "Cards/Card01";
    std::string text02Path = "Cards/Card02";
    std::string text03Path = "Cards/Card03";
    std::string fxPath = "MainScreenFX";
    // The scene the third tap leads to.
    std::string nextScene = "Scene_01_Smartphone";

    void skip();
    std::int32_t nrOfSkips = 0;
    bool skipTrigger = false;
    float cardAlpha(int index) const;

    void onAction(engine::ActionEvent& event) override;
    void onPointerClick(engine::PointerEvent& event) override;

protected:
    void awake() override;
    void start() override;

private:
    using Self = engine::Handle<MainSplashScreen>;
    static engine::Routine card(Self self, int index);
    static engine::Routine fadeOut(Self self, int index);
    static engine::Routine gameRoutine(Self self);
    void setAlpha(int index, float alpha);

    std::array<engine::Handle<engine::CanvasGroup>, 3> cards_{};
    bool leaving_ = false;
    int waitingCard_ = -1;  // the card shown in full, waiting for its tap
};

}  // namespace menus
