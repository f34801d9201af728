// LogicStorm: the word-piece puzzle the story drops the player into. The board slides in
// over the messenger; each stage deals its pieces onto a motion path, judges every pick
// through the rules, moves from stage to stage inside a room, and at the end of a run tells
// the story what happened through its flags and lets the waiting script go on.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/AnimationCurve.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Actions.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/video/VideoSurface.h"
#include "game/ScreenParts.h"
#include "minigames/LogicStormBoard.h"
#include "minigames/LogicStormRules.h"
#include "ui/MovePattern.h"

namespace minigames {

// The story's flags as the director keeps them, reached through the seams of the screen
// that plays on them; on the frame loop.
class DirectorFlags final : public LogicStormFlags {
public:
    // The owner is kept as a plain pointer and is not owned. It may be null, in which case reads
    // give no value and writes are dropped.
    explicit DirectorFlags(const game::UsesScreenSeams* owner) : owner_(owner) {}
    std::optional<std::uint8_t> get(std::string_view flag) const override;
    void set(std::string_view flag, std::uint8_t value) override;

private:
    // The seams are asked of the owner at each read and write instead of being stored, so they may
    // arrive after this object is made.
    const game::UsesScreenSeams* owner_;
};

// Two states run side by side: whether a run is on, and whether the board is open. A board can be
// closed in mid-run and opened again with its stage intact, while loadAndRun() and
// unloadAndClose() begin and end the run itself.
class LogicStorm final : public engine::Cloneable<LogicStorm>,
                         public game::I_LogicStorm,
                         public game::UsesScreenSeams,
                         public engine::IActionHandler {
public:
    // Where the parts stand in the scene, below this object.
    std::string ownerCanvasPath = "Canvas";
    // Inactive outside a run: loadAndRun() switches it on, and update() switches it off once the
    // board has slid out after the run.
    std::string gameContainerPath = "Canvas/GameContainer";
    // Stands inside the container that receives its copies, so it is a sibling of the pieces made
    // from it.
    std::string clonePiecePath = "Canvas/GameContainer/Elements/Board/Pieces/PieceTemplate";
    std::string pieceContainerPath = "Canvas/GameContainer/Elements/Board/Pieces";
    // The order of the patterns below this object is part of the data, since stages choose one by
    // number.
    std::string patternsPath = "Canvas/GameContainer/Elements/Board/Patterns";
    std::string flightTargetPath = "Canvas/GameContainer/Elements/Board/Pieces/FlightTarget";
    std::string answerBarPath = "Canvas/GameContainer/Elements/AnswerBar";
    std::string countdownBarPath = "Canvas/GameContainer/Elements/Countdown";
    std::string healthBarPath = "Canvas/GameContainer/Elements/Health";
    std::string curtainPath = "Canvas/GameContainer/Curtain";
    std::string tutorialPath = "Canvas/GameContainer/Tutorial";
    std::string questionBlockPath = "Canvas/GameContainer/Elements/QuestionBlock";
    std::string displayedQuestionPath = "Canvas/GameContainer/Elements/QuestionBlock/Question";
    std::string displayedQuestionShadowPath =
        "Canvas/GameContainer/Elements/QuestionBlock/QuestionShadow";
    std::string resetBtnPath = "Canvas/GameContainer/Elements/ResetBtn";
    std::string bgVideoPlayerPath = "Canvas/Background";

    engine::AnimationCurve questionMoveCurve = engine::AnimationCurve::easeInOut(0, 0, 1, 1);
    // Goes from full size down to 0.6 as the shadow travels out, and is read backwards on the way
    // home.
    engine::AnimationCurve questionScaleCurve = engine::AnimationCurve::easeInOut(0, 1, 1, 0.6f);
    // Evaluated with slidingDTime for both directions, so the slide out is the slide in played
    // backwards.
    engine::AnimationCurve fullFrameSlideInAndOutCurve =
        engine::AnimationCurve::easeInOut(0, 0, 1, 1);

    // Null before a board has woken and after it has been destroyed, so callers have to test it.
    static LogicStorm* Instance();

    // I_LogicStorm.
    void loadAndRun(int scriptID) override;
    void setIsLockingCommandScript(bool locking) override { isLockingCommandScript = locking; }
    bool isRunningALogicStormGame() const override { return isRunningALogicStormGame_; }
    void toggleOpenClose() override;

    void unloadAndClose();
    void open();
    void close();
    bool getIsOpen() const { return isOpen; }
    void resumeCommandScriptAwait();
    bool checkAnswer(std::string& answr);
    // Whether the present stage would take this pick, judged on a copy: nothing changes.
    bool wouldAccept(const std::string& pick) const;
    void onWin();
    void OnGameOver();
    void OnGameOver_subCalls(const char* failedAttemptFlagID);
    LogicStormPiece* createPiece(const std::string& text);
    void clearAllPieces();
    void loadPieces();
    void resetPieces();
    // The delay, in seconds, runs before the old pieces are sent home. The call is ignored while
    // another reset is pending.
    void resetPieces(double delay);
    // Puts one new piece with this text on the path, once no dealing or despawn is under way; the
    // other pieces stay.
    void resetSinglePiece(const std::string& text);
    void changeQuestion(const std::string& newQuestion);
    void movePieces();
    void stopPieces();
    // Does nothing while the board is open, so a late call cannot blank it.
    void disableCanvas();

    // Keys: the piece a held Submit swells, and the walk through the pieces.
    void holdByKey(LogicStormPiece& piece);
    void releaseKeyHold();
    void focusNextPiece(LogicStormPiece* from, int step);
    void onAction(engine::ActionEvent& event) override;

    LogicStormRules& rules() { return rules_; }
    // The handles may outlive their pieces, so test each get() for null before use.
    const std::vector<engine::Handle<LogicStormPiece>>& livePieces() const { return pieces; }
    LogicStormAnswerBar* answerBar() const { return answerBar_.get(); }
    LogicStormCountdownBar* countdownBar() const { return countdown_.get(); }
    LogicStormHealth* healthBar() const { return health_.get(); }
    LogicStormCurtain* curtain() const { return curtain_.get(); }
    LogicStorm_tutorial* tutorial() const { return tutorial_.get(); }
    engine::Text* displayedQuestion() const { return question_.get(); }
    engine::Button* resetBtn() const { return resetBtn_.get(); }
    ui::MovePattern* movePattern() const { return movePattern_.get(); }
    engine::GameObject* gameContainer() const { return gameContainer_.get(); }
    bool canvasOn() const;

    bool isLockingCommandScript = false;
    int newestPieceNumber = 0;
    // How far the board has slid in: 0 at hiddenPos, 1 at showPos. Only update() moves it, by 2
    // per second.
    float slidingDTime = 0;
    bool isAddingPieces = false;
    // Does two jobs: it turns away further resets, and it tells loadPieces() to deal the same
    // stage again. Clearing it early, as onWin() does, makes the pending deal a full load.
    bool isReseting = false;
    bool isOpen = false;
    // True outside a run. It lets update() switch the container off after the slide, which a mere
    // close in mid-run must not do.
    bool isDisabled = true;
    bool isChangingQuestion = false;
    // Taken from the scene position in awake(); showPos has the same y and an x of 0.
    engine::Vec2 hiddenPos{};
    engine::Vec2 showPos{};

protected:
    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    using Self = engine::Handle<LogicStorm>;
    void resolve();
    void setCanvas(bool on);
    void bloom(float value);
    void addPiecesToMovePatt(double delayBetweenPieces);
    void attachSkip();
    void startEnd();
    // The routines are static and take a handle, because the board may be destroyed while they
    // wait. They must look it up again after each wait before touching it.
    static engine::WaitAwaiter whileDealing(Self self);
    static engine::Routine addPieces(Self self, double delayBetweenPieces);
    static engine::Routine reset(Self self, double delay);
    static engine::Routine returnPiece(Self self, std::string text);
    static engine::Routine questionChange(Self self, std::string newQuestion);
    static engine::Routine disableLater(Self self);
    static engine::Routine endOfRun(Self self);

    // Has to stay above rules_, which is built from it, as members are initialised in the order
    // they are declared. awake() binds both to this object again for a copied board.
    DirectorFlags flags_{this};
    LogicStormRules rules_{flags_};
    bool isRunningALogicStormGame_ = false;
    bool resolved_ = false;
    bool skipAttached_ = false;
    bool ending_ = false;       // the curtain is falling on the run
    // Read by a question change halfway through its motion, so of several questions asked
    // meanwhile the last one stands.
    std::string questionText_;  // the latest question asked
    // Refers to the pieces without owning them: they belong to the scene, and clearAllPieces()
    // destroys them there.
    std::vector<engine::Handle<LogicStormPiece>> pieces;
    engine::Handle<engine::RectTransform> rt_;
    engine::Handle<engine::CanvasGroup> ownerCanvas_;
    engine::Handle<engine::GameObject> gameContainer_;
    engine::Handle<engine::GameObject> clonePiece_;
    engine::Handle<engine::GameObject> pieceContainer_;
    engine::Handle<engine::RectTransform> flightTarget_;
    std::vector<engine::Handle<ui::MovePattern>> availableMovePatterns;
    // Null until a stage names a valid path, and kept when a later stage does not. Without one,
    // pieces are created but join no path.
    engine::Handle<ui::MovePattern> movePattern_;
    engine::Handle<LogicStormAnswerBar> answerBar_;
    engine::Handle<LogicStormCountdownBar> countdown_;
    engine::Handle<LogicStormHealth> health_;
    engine::Handle<LogicStormCurtain> curtain_;
    engine::Handle<LogicStorm_tutorial> tutorial_;
    engine::Handle<engine::GameObject> questionBlock_;
    engine::Handle<engine::Text> question_;
    engine::Handle<engine::Text> questionShadow_;
    engine::Handle<engine::Button> resetBtn_;
    engine::Handle<engine::VideoSurface> bgVideoPlayer_;
    // The piece pressed by key, at most one. close() and focusNextPiece() let it go, as does the
    // release of Submit.
    engine::Handle<LogicStormPiece> keyHeld_;
    // The pending switch-off of the canvas, kept so that open() or another close() can cancel it.
    engine::RoutineId disableRoutine_ = 0;
};

// Has to run before a scene using these components is built, since the registry creates them by
// name.
void registerMiniGameComponents();

}  // namespace minigames
