/*
 * Registers the components of the screen effects in one call, by handing on to each of the five
 * parts' own register functions.
 */
#include "fx/FxComponents.h"

#include "fx/CreditsPanelScript.h"
#include "fx/IntroFlashingSubtitles.h"
#include "fx/MainScreenFX.h"
#include "fx/PlayerDeathEffects.h"
#include "fx/PostCredits.h"

namespace fx {

void registerFxComponents() {
    registerMainScreenFXComponents();
    registerPlayerDeathEffectsComponents();
    registerIntroComponents();
    registerCreditsComponents();
    registerPostCreditsComponents();
}

}  // namespace fx
