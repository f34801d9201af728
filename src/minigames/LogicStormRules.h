// Logic Storm without its board: the rooms and their thirty-seven stages (-1 to 35), the
// interrogation record, the answer bar's text, and the judging of every pick with what a win
// and a lost run write into the story flags. The board (`LogicStorm`) and the headless
// playthrough of kelvane-story both play through this one set of rules.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace minigames {

// The story flags as Logic Storm reads and writes them.
class LogicStormFlags {
public:
    virtual ~LogicStormFlags() = default;
    virtual std::optional<std::uint8_t> get(std::string_view flag) const = 0;
    virtual void set(std::string_view flag, std::uint8_t value) = 0;
};

// Flags in memory; with a base, it reads through to the base and keeps its own writes (a
// trial pick that must leave the story untouched).
class LogicStormFlagMap final : public LogicStormFlags {
public:
    explicit LogicStormFlagMap(const LogicStormFlags* base = nullptr) : base_(base) {}
    std::optional<std::uint8_t> get(std::string_view flag) const override;
    void set(std::string_view flag, std::uint8_t value) override;

private:
    const LogicStormFlags* base_;
    std::map<std::string, std::uint8_t, std::less<>> values_;
};

inline constexpr const char* kSuspectFlag =
    "LogicStorm_7_0Failed1Isobra2Mirra3Jorvek4Roskel5Wenna6Corlan7Tavik8Nadric9Hevrin10Sivanne";

// Room 01's record of the participant's answers: which are consistent with the earlier
// ones, and the question-and-answer lines posted when one is revealed. Lives as long as the
// scene; it is not saved with a game.
class MiniInterrogationGameAnswerTracker {
public:
    static constexpr int kSlots = 25;

    // Stores the answer whatever the verdict, and says whether it fits the earlier answers.
    bool addAnswer(int questionNr, int answerNr);
    // The stored answer of questions 1 to 25, or 0.
    int getAnswer(int questionNr) const;
    // "Q: …\nA: …" for questions 1 to 20; empty for others.
    std::string questionNrToQuestionText(int question) const;

private:
    std::array<int, kSlots> answers{};
};

// The answer bar's text: blanks that fill as accepted picks arrive, by mode (0 one whole
// answer, 1 letter by letter, 2 a list of picks, 3 picks joined by " & ").
struct AnswerBarState {
    int mode = 0;
    int targetWordLength = 7;  // one code's worth of blanks until a stage sets it
    std::string receivedCharacters;
    std::string text;

    void resetAnswer();
    void resetAnswer(int targetWordLength);
    // Shows an accepted pick (as the stage's rule left it).
    void accept(const std::string& pick);
    static bool checkIfCharacterFitsNext(std::string_view targetWord,
                                         std::string_view unfinishedWord, char newCharAtempt);
};

// How a stage load leaves the answer bar's blanks.
enum class Blanks { Unchanged, Reset, Length };

// What a stage's loader sets up.
struct StageSetup {
    int stage = 0;
    std::string question;
    float seconds = 0;
    int mode = 0;
    Blanks blanks = Blanks::Reset;
    int blanksLength = 0;
    int path = 0;
    std::vector<std::string> pieces;  // in creation order
    // The curtain's second line at a room's first stage, else empty.
    std::string roomText;
    bool tutorial = false;
};

// The story time a countdown runs before it takes a heart, in game seconds; it starts again
// full after each heart it takes. The board's countdown and every stand-in for the board
// count the same.
inline float countdownSeconds(const StageSetup& setup) {
    return setup.seconds;
}

struct Room {
    int first;
    int last;
    const char* curtain;  // second curtain line; empty for the tutorial
    const char* failureFlag;
};

// The room of a stage, or none outside -1 to 35.
const Room* roomOf(int stage);
inline bool isStage(int stage) {
    return stage >= -1 && stage <= 35;
}

// What follows a won stage.
struct Advance {
    bool runEnds = false;
    double delay = 0;  // before the next stage is dealt
};

class LogicStormRules {
public:
    explicit LogicStormRules(LogicStormFlags& flags) : flags_(&flags) {}
    // A copy playing on other flags (a trial of a pick), the record and the bar copied.
    LogicStormRules copyOn(LogicStormFlags& flags) const;

    // The stage's setup. A full load also prepares the room's flags and the bar's mode; the
    // bar's blanks are reset either way (unless the stage leaves them).
    StageSetup load(bool full);
    // Judges a pick as the bar received it; a stage may rewrite it. A solving pick calls
    // `onWin` before returning true.
    bool checkAnswer(std::string& answr);
    // The bar's half of an arriving piece: judged, then shown if accepted.
    bool setAnswer(std::string pick);
    // The stage-by-stage part of a win: the next stage, the flags a win writes.
    Advance win();
    // The tutorial's skip: on to the next stage.
    void skip() { ++selectedGameScript; }
    // The last heart is lost: the failure counter (and the final room's findings).
    void gameOver();

    int selectedGameScript = -1;
    MiniInterrogationGameAnswerTracker interrogTracker;
    AnswerBarState answerBar;
    std::function<void()> onWin;
    // Stage 20 reveals answers to the room's group chat, one line at a time.
    std::function<void(const std::string&)> postToGroupChat;
    // The cipher of stage 26: a letter under each digit.
    static constexpr std::string_view kDigitTable = "LCONTRAKIG";
    // The lock of stage 32.
    static constexpr std::string_view kLockCode = "472";

private:
    bool judge(std::string& answr);
    bool letterByLetter(std::string_view word, const std::string& pick);
    bool interrogation(int stage, std::string& pick);
    bool trips(int stage, const std::string& pick);
    bool winNow();
    void addToCounter(const char* flag);

    LogicStormFlags* flags_;
};

// The text of a pick with spaces trimmed at both ends.
std::string trimmed(std::string_view text);

}  // namespace minigames
