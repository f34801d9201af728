// AreYouSureDialog: the yes / no / cancel question the save menu asks before it loads or
// deletes a save, and the game before it goes back to the last choice. It opens and closes with a
// scale animation and a short glitch, offers a switch that turns all further questions off, and
// answers yes at once (showing nothing) while confirmations are off. Callers show a question, wait
// for the answer, act, hide.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Actions.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/ScreenParts.h"

namespace menus {

class AreYouSureDialog final : public engine::Cloneable<AreYouSureDialog>,
                               public engine::IActionHandler,
                               public game::UsesScreenSeams {
public:
    static constexpr std::int16_t ANSWER_YES = 1;
    static constexpr std::int16_t ANSWER_NO = 0;
    static constexpr std::int16_t ANSWER_CANCEL = -1;
    static constexpr std::int16_t ANSWER_NOANSWER = -2;

    // The parts by paths below the dialog.
    std::string yesButtonPath = "Panel/YesBtn";
    std::string noButtonPath = "Panel/NoBtn";
    std::string cancelButtonPath = "Panel/CancelBtn";
    std::string dontShowAgainPath = "Panel/DontShowAgainRow/DontShowAgain";
    std::string deleteSaveTitlePath = "Panel/DeleteTitle";
    std::string loadSaveTitlePath = "Panel/LoadTitle";
    // Only the dialog that asks about going back has this title.
    std::string choiceTitlePath = "Panel/ChoiceTitle";
    std::string panelPath = "Panel";

    // Read after the wait; the save menu sets cancel when it closes.
    std::int16_t answer = ANSWER_NOANSWER;
    bool isDisabled = false;

    void show_deleteSave();
    void show_loadSave();
    void show_backToChoice();
    void hide();
    // Ends when there is an answer (at once while confirmations are off).
    engine::Routine waitForAnswer();
    void setOnClick_yesBtn(std::function<void()> action);
    void setOnClick_noBtn(std::function<void()> action);
    void setOnClick_cancelBtn(std::function<void()> action);
    bool checkIfDisabled();
    // Finds the parts and wires the buttons, once: the save menu calls it before the
    // first question, while the dialog's object may never have been active.
    void init();

    bool isShown() const;
    engine::Toggle* dontShowAgain() const { return dontShowAgain_.get(); }
    engine::Text* deleteTitle() const { return deleteTitle_.get(); }
    engine::Text* loadTitle() const { return loadTitle_.get(); }
    engine::Text* choiceTitle() const { return choiceTitle_.get(); }
    float panelScale() const;

    // Cancel answers cancel, as the cancel button does.
    void onAction(engine::ActionEvent& event) override;

protected:
    void awake() override;

private:
    using Self = engine::Handle<AreYouSureDialog>;
    enum class Question { Delete, Load, BackToChoice };
    void ask(Question question);
    void setOnClick(engine::Button* button, std::function<void()> action, std::int16_t value);
    static engine::Routine scaleAnimation(Self self, bool open, float speed);

    engine::Handle<engine::Button> yes_;
    engine::Handle<engine::Button> no_;
    engine::Handle<engine::Button> cancel_;
    engine::Handle<engine::Toggle> dontShowAgain_;
    engine::Handle<engine::Text> deleteTitle_;
    engine::Handle<engine::Text> loadTitle_;
    engine::Handle<engine::Text> choiceTitle_;
    engine::Handle<engine::RectTransform> panel_;
    bool initialised_ = false;
};

}  // namespace menus
