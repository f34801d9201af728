// BackToChoice: the way back to the last choice the player answered. The home screen's button
// and the BackToChoice key (in the messages, while nothing is being typed; on the home
// screen) ask first, with the confirmation dialog; on yes the game loads the moment that
// choice was offered and opens on the messages, so the player can answer differently. Never
// while a Logic Storm run is on.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Actions.h"
#include "game/ScreenParts.h"

namespace menus {

class AreYouSureDialog;

// Whether going back may be asked for now: an answered choice to go back to, and no Logic
// Storm run on. The home screen's button and the key follow this one rule.
bool mayGoBackToAChoice(const game::ScreenSeams* seams);

class BackToChoice final : public engine::Cloneable<BackToChoice>,
                           public engine::IActionHandler,
                           public game::UsesScreenSeams {
public:
    // The dialog, by its path below this object.
    std::string dialogPath = "AreYouSureDialog";

    static BackToChoice* Instance();
    bool available() const { return mayGoBackToAChoice(seams()); }

    // Asks (unless the player turned the questions off) and goes back on yes; nothing while
    // going back is not available or the question is already up.
    void ask();
    bool isAsking() const { return asking_; }
    AreYouSureDialog* dialog() const { return dialog_.get(); }

    void onAction(engine::ActionEvent& event) override;

protected:
    void awake() override;
    void onDestroy() override;

private:
    using Self = engine::Handle<BackToChoice>;
    static engine::Routine askAndGoBack(Self self);
    // Whether the key means going back where the player is: the messages with nothing being
    // typed and no picture open, or the home screen with none of its panels open.
    bool keyReachesHere() const;

    engine::Handle<AreYouSureDialog> dialog_;
    bool asking_ = false;
};

}  // namespace menus
