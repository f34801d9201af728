// Logic Storm's rules without the board: every stage's setup, its winning and refused picks,
// the failure counters, the interrogation record's consistency, and the answer bar's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "minigames/LogicStormRules.h"

namespace {

using minigames::AnswerBarState;
using minigames::Blanks;
using minigames::LogicStormFlagMap;
using minigames::LogicStormRules;
using minigames::MiniInterrogationGameAnswerTracker;
using minigames::StageSetup;

// Nothing here is cleared between loads, so wins and chat add up over a Board's whole life; tests
// that play more than one stage compare against an earlier count.
struct Played {
    int wins = 0;
    std::vector<std::string> chat;
};

// Rules on their own flags, counting wins and chat lines.
struct Board {
    // Both handlers capture this Board, so a copied or moved Board would still report into the one
    // it came from. Each test builds its own in place.
    Board() {
        rules.onWin = [this] {
            ++played.wins;
        };
        rules.postToGroupChat = [this](const std::string& line) {
            played.chat.push_back(line);
        };
    }
    // The rules take the stage from selectedGameScript, not from an argument, so it must be set
    // before the load. With full = false the call is a re-deal of the same stage.
    StageSetup load(int stage, bool full = true) {
        rules.selectedGameScript = stage;
        return rules.load(full);
    }
    // Declared before rules because members are built in declaration order and rules is
    // constructed on these flags. Tests seed and read the same map the rules work on.
    LogicStormFlagMap flags;
    LogicStormRules rules{flags};
    Played played;
};

struct StageRow {
    int stage;
    float seconds;
    // Checked twice, in the returned setup and on the answer bar, since a full load hands the mode
    // to both.
    int mode;
    int path;
    std::vector<std::string> pieces;  // empty: checked elsewhere (story sentences)
    // Not compared for the tutorial row, stage -1.
    std::string bar;                  // the answer bar right after the load
    std::vector<std::string> win;     // picks that win, in order
    // Empty means the row names no such pick and the refusal check is skipped.
    std::string refused;              // a pick that costs a heart at the start
};

// Two constants because the dealt order is compared too: stages 7 and 17 offer No first. They
// stand above the table so that they are initialised before its rows copy them.
const std::vector<std::string> yesNo = {"Yes", "No"};
const std::vector<std::string> noYes = {"No", "Yes"};

// Every stage, in the order a full story meets them; the record's answers carry from one
// interrogation stage to the next as they do in a run.
const std::vector<StageRow> stages = {
    {-1,
     5940,
     0,
     1,
     {"Tutorial Time", "Tutorial Time", "Tutorial Time", "Tutorial Time"},
     "",
     {},
     "Tutorial Time"},
    {0, 15, 0, 0, yesNo, "_______", {"Yes"}, "No"},
    {1, 15, 0, 0, {"27", "31", "25", "28"}, "_______", {"27"}, ""},
    {2, 15, 0, 0, yesNo, "_______", {"Yes"}, "No"},
    {3, 15, 0, 0, yesNo, "_______", {"Yes"}, ""},
    {4,
     40,
     0,
     1,
     {},
     "_______",
     {"I could not stay once my sister was charged."},
     "Something else"},
    {5, 30, 0, 1, {}, "_______", {"The pay was not bad."}, ""},
    {6, 15, 0, 0, yesNo, "_______", {"No"}, ""},
    {7, 15, 0, 0, noYes, "_______", {"No"}, ""},
    {8, 15, 0, 0, {"27", "28", "22", "21"}, "_______", {"22"}, "28"},
    {9, 15, 0, 0, {"25", "31", "27", "28"}, "_______", {"27"}, "25"},
    {10, 15, 0, 0, yesNo, "_______", {"Yes"}, ""},
    {11,
     30,
     0,
     1,
     {},
     "_______",
     {"I could not stay once my sister was charged."},
     "Too much night work wore me down."},
    {12, 30, 0, 1, {}, "_______", {"We train together outside."}, ""},
    {13, 30, 0, 1, {}, "_______", {"She needed our help."}, "She wanted to work with the nurses."},
    {14, 15, 0, 0, yesNo, "_______", {"No"}, ""},
    {15, 15, 0, 0, yesNo, "_______", {"No"}, ""},
    {16, 30, 0, 1, {}, "_______", {"We train together outside."}, "He got me into all of this"},
    {17, 15, 0, 0, noYes, "_______", {"No"}, ""},
    {18, 15, 0, 0, yesNo, "_______", {"Yes"}, "No"},
    {19, 30, 0, 1, {}, "_______", {"She does not mind."}, "Anything"},
    {20,
     60,
     2,
     2,
     {" 1 ", " 2 ", " 3 ", " 4 ", " 5 ", " 6 ", " 7 ", " 8 ", " 9 ", " 11 ", " 13 ", " 14 ", " 15 ",
      " 16 ", " 18 ", " 20 "},
     "_____",
     {" 1 ", " 2 ", " 5 ", " 13 ", " 20 "},
     ""},
    {21, 360, 1, 0, {"H", "R", "Y", "C", "S", "U"}, "_____", {"C", "R", "U", "S", "H"}, "Y"},
    {22, 360, 1, 0, {"M", "C", "Y", "X", "I"}, "___", {"M", "I", "X"}, "C"},
    {23, 360, 1, 0, {"D", "D", "I", "I", "E", "V"}, "______", {"D", "I", "V", "I", "D", "E"}, "E"},
    {24, 360, 1, 0, {"0", "8", "3", "1", "5", "7", "9", "0"}, "__", {"0", "5"}, "8"},
    {25, 360, 1, 0, {"F", "L", "I", "P", "H", "A", "T", "C"}, "____", {"F", "L", "I", "P"}, "L"},
    {26,
     540,
     1,
     2,
     {"1", "2", "3", "4", "5", "6", "1", "4", "0", "7", "8", "0", "0", "8", "3", "9"},
     "________________",
     {"1", "2", "3", "4", "5", "6", "1", "4", "0", "7", "8", "0", "0", "8", "3", "9"},
     "2"},
    {27,
     300,
     3,
     3,
     {"HTS-047", "HTS-050", "HTS-052", "HTS-054"},
     "_______ & _______",
     {"HTS-052", "HTS-054"},
     "HTS-047"},
    {28,
     300,
     0,
     3,
     {"HTS-047", "HTS-050", "HTS-052", "HTS-054"},
     "_______",
     {"HTS-054"},
     "HTS-050"},
    {29,
     300,
     3,
     3,
     {"HTS-047", "HTS-050", "HTS-052", "HTS-054"},
     "_______ & _______",
     {"HTS-050", "HTS-047"},
     "HTS-052"},
    {30,
     300,
     0,
     3,
     {"HTS-047", "HTS-050", "HTS-052", "HTS-054"},
     "_______",
     {"HTS-052"},
     "HTS-054"},
    {31,
     300,
     3,
     3,
     {"HTS-046", "HTS-047", "HTS-050", "HTS-052", "HTS-054"},
     "_______ & _______",
     {"HTS-046", "HTS-052"},
     "HTS-050"},
    {32,
     300,
     1,
     2,
     {"9", "4", "1", "6", "7", "0", "3", "2", "8", "5", "7", "1", "4", "6"},
     "___",
     {"4", "7", "2"},
     "9"},
    {33, 300, 0, 0, {"11", "13", "14"}, "___", {"13"}, "11"},
    {34,
     540,
     1,
     0,
     {"N", "O", "I", "O", "B", "S", "S", "E", "S"},
     "_________",
     {"O", "B", "S", "E", "S", "S", "I", "O", "N"},
     "N"},
    {35,
     300,
     0,
     4,
     {"Isobra", "Mirra", "Jorvek", "Roskel", "Wenna", "Corlan", "Tavik", "Nadric", "Hevrin",
      "Sivanne"},
     "_________",
     {"Wenna"},
     ""},
};

// One Board serves every row, so row order matters. The 27 given at stage 1 is what makes stage 8
// refuse 28 and accept 22, and stage 9 accept 27 again. Moving or dropping an interrogation row
// can change the verdict of a later one.
TEST(LogicStormRules, EveryStageDealsWhatItAsksAndIsWonByItsAnswer) {
    Board board;
    for (const StageRow& row : stages) {
        SCOPED_TRACE("stage " + std::to_string(row.stage));
        const StageSetup setup = board.load(row.stage);
        EXPECT_FALSE(setup.question.empty());
        EXPECT_EQ(setup.seconds, row.seconds);
        EXPECT_EQ(setup.mode, row.mode);
        EXPECT_EQ(board.rules.answerBar.mode, row.mode);
        EXPECT_EQ(setup.path, row.path);
        if (!row.pieces.empty()) {
            EXPECT_EQ(setup.pieces, row.pieces);
        }
        if (row.stage != -1) {
            EXPECT_EQ(board.rules.answerBar.text, row.bar);
        }
        // A refused pick changes nothing on the bar (the board takes the heart).
        if (!row.refused.empty()) {
            // The refused pick is tried on a copy, so whatever it changes in the rules' own
            // members does not reach the winning picks below or the later rows.
            LogicStormRules trial = board.rules;
            // The copy also carries the Board's handlers, which would count into the Board's own
            // tally. They are replaced so that a win fails the test here and no chat line reaches
            // the Board.
            trial.onWin = [] {
                ADD_FAILURE() << "a refused pick won";
            };
            trial.postToGroupChat = nullptr;
            EXPECT_FALSE(trial.setAnswer(row.refused)) << row.refused;
        }
        // Taken afresh for each row because the tally runs on from the earlier stages.
        const int winsBefore = board.played.wins;
        for (std::size_t i = 0; i < row.win.size(); ++i) {
            EXPECT_TRUE(board.rules.setAnswer(row.win[i])) << row.win[i];
            // The win must come with the last pick and not before: at stage 21, C, R, U and S each
            // leave the difference at 0 and H makes it 1.
            EXPECT_EQ(board.played.wins - winsBefore, i + 1 == row.win.size() ? 1 : 0)
                << "after " << row.win[i];
        }
        // The winning pick only reports through onWin; moving to another stage is this separate
        // call. The stage number it leaves is overwritten by the next row's load.
        board.rules.win();
    }
    // What the picks left on the bar and in the flags along the way.
    EXPECT_EQ(board.rules.answerBar.text, "WENNA");
    // Suspects are numbered from 1 in the order stage 35 deals them: Isobra 1, Mirra 2, Jorvek 3,
    // Roskel 4, Wenna 5.
    EXPECT_EQ(board.flags.get(minigames::kSuspectFlag), 5);
    // The load of stage 34 makes this flag as 0; spelling out the word there raised it to 1.
    EXPECT_EQ(board.flags.get("ObsessionDiscovered"), 1);
    EXPECT_EQ(board.flags.get("LogicStorm_3_FAILED_ATTEMPTS"), 0) << "made at the room's start";
}

TEST(LogicStormRules, StagesOutsideTheTableDealNothing) {
    Board board;
    // Stages run from -1 to 35, so -2 and 36 are the nearest numbers outside on either side.
    for (const int stage : {-2, 36, 1000}) {
        const StageSetup setup = board.load(stage);
        EXPECT_TRUE(setup.pieces.empty()) << stage;
        // A named string, because checkAnswer may rewrite the pick it is given and so cannot take
        // a literal.
        std::string pick = "A";
        EXPECT_FALSE(board.rules.checkAnswer(pick));
        board.rules.gameOver();  // counts nothing: there is no room
    }
    EXPECT_FALSE(minigames::roomOf(36));
    EXPECT_FALSE(minigames::isStage(-2));
}

TEST(LogicStormRules, RoomsAdvanceAndEndAsTheRoomTableSays) {
    Board board;
    // Wins a stage without loading it, which shows that the advance depends on the stage number
    // alone. The number is read back only after win() has moved it.
    const auto advance = [&](int stage) {
        board.rules.selectedGameScript = stage;
        const minigames::Advance next = board.rules.win();
        return std::make_tuple(board.rules.selectedGameScript, next.runEnds, next.delay);
    };
    // The delays are compared exactly, so delay has to stay a double: 0.8 held as a float would
    // not equal the 0.8 written here.
    EXPECT_EQ(advance(-1), std::make_tuple(0, false, 0.5));
    EXPECT_EQ(advance(5), std::make_tuple(6, false, 0.8));
    // Stage 20 closes the first room. The run ends, yet the stage number still moves on to 21,
    // ready for the next room.
    EXPECT_EQ(advance(20), std::make_tuple(21, true, 0.8));
    // Each of these is the last stage of its room; stages 26, 34 and 35 are rooms of a single
    // stage. Only the end of the run is checked for them.
    for (const int last : {23, 25, 26, 31, 33, 34, 35}) {
        EXPECT_TRUE(std::get<1>(advance(last))) << last;
    }
    // Inside the later rooms the next stage follows at once, unlike the 0.8 between interrogation
    // stages.
    for (const int inside : {21, 22, 24, 27, 28, 29, 30, 32}) {
        EXPECT_EQ(advance(inside), std::make_tuple(inside + 1, false, 0.0)) << inside;
    }
    board.rules.skip();
}

TEST(LogicStormRules, ALostRunCountsIntoItsRoomsCounter) {
    const std::vector<std::pair<int, std::string>> rooms = {
        {-1, "LogicStorm_1_FAILED_ATTEMPTS"},  {20, "LogicStorm_1_FAILED_ATTEMPTS"},
        {22, "LogicStorm_2_FAILED_ATTEMPTS"},  {25, "LogicStorm_3_FAILED_ATTEMPTS"},
        {26, "LogicStorm_4_FAILED_ATTEMPTS"},  {30, "LogicStorm_5_FAILED_ATTEMPTS"},
        {33, "LogicStorm_6_FAILED_ATTEMPTS"},  {34, "LogicStorm_7_FAILED_ATTEMPTS"},
        {35, "LogicStorm_7_2_FAILED_ATTEMPTS"}};
    // A fresh Board for each row, so the counter starts out missing and no earlier loss is in it.
    for (const auto& [stage, counter] : rooms) {
        Board board;
        // Both story flags start above 0 so that a reset can be seen; left unset, they could not
        // show whether a loss had cleared them.
        board.flags.set("ObsessionDiscovered", 1);
        board.flags.set(minigames::kSuspectFlag, 4);
        board.rules.selectedGameScript = stage;
        board.rules.gameOver();
        // The first loss has to create the counter and the second to raise it, which gives 2.
        board.rules.gameOver();
        EXPECT_EQ(board.flags.get(counter), 2) << stage << ": a missing counter counts as 0";
        // Losing stage 34 takes back only this flag, and losing stage 35 only the suspect. A loss
        // in any other listed room leaves both as they were.
        EXPECT_EQ(board.flags.get("ObsessionDiscovered"), stage == 34 ? 0 : 1) << stage;
        EXPECT_EQ(board.flags.get(minigames::kSuspectFlag), stage == 35 ? 0 : 4) << stage;
    }
    Board full;
    // 255 is the top of a byte, so one more loss must leave the counter there.
    full.flags.set("LogicStorm_2_FAILED_ATTEMPTS", 255);
    full.rules.selectedGameScript = 21;
    full.rules.gameOver();
    EXPECT_EQ(full.flags.get("LogicStorm_2_FAILED_ATTEMPTS"), 255) << "a byte never wraps to 0";
}

TEST(LogicStormRules, TheRoomsFirstStageMakesItsCounterAndCurtain) {
    Board board;
    board.flags.set("LogicStorm_5_FAILED_ATTEMPTS", 3);
    EXPECT_EQ(board.load(27).roomText, "Room 05");
    EXPECT_EQ(board.flags.get("LogicStorm_5_FAILED_ATTEMPTS"), 3) << "an existing counter stays";
    // Stage 28 lies in the middle of the room that 27 opens, so it raises no curtain of its own.
    EXPECT_EQ(board.load(28).roomText, "");
    EXPECT_EQ(board.load(34).roomText, "Final Stage");
    EXPECT_EQ(board.flags.get("LogicStorm_7_FAILED_ATTEMPTS"), 0);
    EXPECT_EQ(board.flags.get("ObsessionDiscovered"), 0);
    EXPECT_EQ(board.load(-1).roomText, "") << "the tutorial has no curtain";
    EXPECT_TRUE(board.load(-1).tutorial);
    // No stage that counts into this flag has been loaded so far. Stage 21 does, so this check has
    // to stay above its load.
    EXPECT_FALSE(board.flags.get("LogicStorm_2_FAILED_ATTEMPTS"));
    // A re-deal (not a full load) keeps the bar's mode and makes nothing.
    board.load(21);
    // 7 is a marker: a full load of stage 21 sets mode 1, so finding 7 afterwards shows that the
    // re-deal left the bar's mode alone.
    board.rules.answerBar.mode = 7;
    board.load(21, false);
    EXPECT_EQ(board.rules.answerBar.mode, 7);
}

// Stage 20: each pick posts its question and its answer; the fifth wins. The room hears
// once, before the stage, whose answers these are.
TEST(LogicStormRules, TheLastInterrogationStageRevealsTheChosenAnswers) {
    Board board;
    // Two answers of different kinds: question 2 stores the number itself, while question 5 stores
    // a choice, 3, that has to be turned back into its sentence.
    board.rules.interrogTracker.addAnswer(2, 27);
    board.rules.interrogTracker.addAnswer(5, 3);
    board.load(20);
    ASSERT_EQ(board.played.chat.size(), 1u);
    EXPECT_EQ(board.played.chat[0], "Revealing HTS-055\u2019s selected answers\u2026");
    board.load(20, false);
    EXPECT_EQ(board.played.chat.size(), 1u) << "a re-deal posts nothing";
    // The picks keep the spaces they are dealt with, and the number between them names the
    // question to reveal. Question 13 has no stored answer here.
    for (const char* pick : {" 2 ", " 5 ", " 13 "}) {
        EXPECT_TRUE(board.rules.setAnswer(pick));
    }
    // Six lines: the notice, two each for questions 2 and 5, and one for question 13.
    EXPECT_EQ(board.played.chat, (std::vector<std::string>{
                                     "Revealing HTS-055\u2019s selected answers\u2026",
                                     "Q: How old did you turn last month?", "A: 27",
                                     "Q: Why did you leave the police tactical unit a year ago?",
                                     "A: I got a better offer elsewhere.",
                                     "Q: Why are you in such frequent contact with Corlan Dreth?"}))
        << "an unanswered sentence question shows no answer line";
    // The padded picks are joined as they are, which gives the double spaces, and two underscores
    // stand for the two picks still to come.
    EXPECT_EQ(board.rules.answerBar.text, " 2  5  13 __");
    EXPECT_EQ(board.played.wins, 0);
    // Any order will do, as 1 may follow 13. This is the fourth pick, so only the next one wins.
    EXPECT_TRUE(board.rules.setAnswer(" 1 "));
    EXPECT_TRUE(board.rules.setAnswer(" 9 "));
    EXPECT_EQ(board.played.wins, 1);
    // After five picks the record holds 5 under question 21; the last pick was 9, so it is not
    // that pick's number.
    EXPECT_EQ(board.rules.interrogTracker.getAnswer(21), 5);
}

TEST(LogicStormRules, TheCipherReadsZeroAsTheGapOnlyAtTheGap) {
    Board board;
    board.load(26);
    // Each digit is swapped for its letter before it reaches the bar, so 1 gives C and 4 gives T
    // both times they occur in CONTRACT.
    for (const char* pick : {"1", "2", "3", "4", "5", "6", "1", "4"}) {
        ASSERT_TRUE(board.rules.setAnswer(pick));
    }
    EXPECT_EQ(board.rules.answerBar.text, "CONTRACT________");
    std::string zero = "0";
    EXPECT_TRUE(board.rules.checkAnswer(zero));
    EXPECT_EQ(zero, "_") << "the pick is rewritten to its letter";
    // checkAnswer only judges and rewrites; accept puts the result on the bar. The gap is itself
    // an underscore, so the text looks the same as before, and progress cannot be read from the
    // text alone.
    board.rules.answerBar.accept(zero);
    ASSERT_TRUE(board.rules.setAnswer("7"));
    ASSERT_TRUE(board.rules.setAnswer("8"));
    // Eleven picks are in by now: eight letters, the gap, then 7 and 8. The same digit at the
    // twelfth place is read as a letter.
    std::string again = "0";
    EXPECT_TRUE(board.rules.checkAnswer(again));
    EXPECT_EQ(again, "L") << "elsewhere 0 is the table's own letter";
    std::string notADigit = "Q";
    EXPECT_FALSE(board.rules.checkAnswer(notADigit));
    EXPECT_EQ(LogicStormRules::kDigitTable.size(), 10u);
}

TEST(LogicStormRules, TripsFollowWhoHasGoneAndWhoPlays) {
    Board board;
    // Set before the load because the dealt list depends on it: 046 comes in at the front and 054
    // drops out.
    board.flags.set("Game5_MirraPlays", 1);
    EXPECT_EQ(board.load(27).pieces,
              (std::vector<std::string>{"HTS-046", "HTS-047", "HTS-050", "HTS-052"}));
    EXPECT_TRUE(board.rules.setAnswer("HTS-046"));
    EXPECT_FALSE(board.rules.setAnswer("HTS-054")) << "046 goes with 052 only";
    // The refused 054 leaves the first name standing and the second slot open, so the player can
    // go on from there.
    EXPECT_EQ(board.rules.answerBar.text, "HTS-046 & _______");
    EXPECT_TRUE(board.rules.setAnswer("HTS-052"));
    EXPECT_EQ(board.rules.answerBar.text, "HTS-046 & HTS-052");
    board.load(28);
    EXPECT_TRUE(board.rules.setAnswer("HTS-046"));
    // Stage 28 keeps its traveller under question 25 as the bare number, 46 for HTS-046. Stage 30
    // below is judged against it.
    EXPECT_EQ(board.rules.interrogTracker.getAnswer(25), 46);
    board.load(29);
    EXPECT_FALSE(board.rules.setAnswer("HTS-052"));
    EXPECT_TRUE(board.rules.setAnswer("HTS-047"));
    // The same name cannot fill both places of a pair, even though it was right the first time.
    EXPECT_FALSE(board.rules.setAnswer("HTS-047"));
    board.load(30);
    EXPECT_FALSE(board.rules.setAnswer("HTS-046")) << "the stage-28 traveller stays";
    EXPECT_TRUE(board.rules.setAnswer("HTS-052"));
    // The flag is read at each load, so clearing it brings 054 back although the record still
    // holds the earlier trips.
    board.flags.set("Game5_MirraPlays", 0);
    EXPECT_EQ(board.load(28).pieces.back(), "HTS-054");
}

TEST(LogicStormRules, TheFinalStageLeavesOutTheLastAccused) {
    Board board;
    EXPECT_EQ(board.load(35).pieces.size(), 10u);
    EXPECT_EQ(board.flags.get(minigames::kSuspectFlag), 0) << "made at the load";
    // Case does not matter: the name is matched in lower case and rewritten in capitals for the
    // bar.
    std::string pick = "wenna";
    EXPECT_TRUE(board.rules.checkAnswer(pick));
    EXPECT_EQ(pick, "WENNA");
    // checkAnswer alone stores the accused, before any pick is put on the bar, so even a bare
    // check changes what the next load deals.
    EXPECT_EQ(board.flags.get(minigames::kSuspectFlag), 5);
    // The stored 5 takes the fifth name out of the ten.
    const std::vector<std::string> nine = board.load(35).pieces;
    EXPECT_EQ(nine.size(), 9u);
    EXPECT_EQ(std::count(nine.begin(), nine.end(), "Wenna"), 0);
    std::string isobra = "Isobra";
    board.rules.checkAnswer(isobra);
    EXPECT_EQ(board.load(35).pieces.size(), 10u) << "Isobra (1) leaves nobody out";
    // An unknown name is accepted as well and stored as 0, the value that stands for no suspect.
    std::string nobody = "Nobody";
    EXPECT_TRUE(board.rules.checkAnswer(nobody));
    EXPECT_EQ(board.flags.get(minigames::kSuspectFlag), 0);
}

// The record's consistency rules, each row: the answers given before, then one answer and
// whether it is consistent.
TEST(LogicStormRules, TheInterrogationRecordCatchesContradictions) {
    // Answers are plain numbers: 1 is yes and 2 is no for yes/no questions, the age itself for
    // questions 2, 9 and 10, and the number of the chosen sentence for the others.
    struct Row {
        std::vector<std::pair<int, int>> before;
        int question, answer;
        bool consistent;
    };
    // Some questions must repeat an earlier one: 10 repeats 2, 12 repeats 5, 17 repeats 13 and 19
    // repeats 11. Others only have to agree with it: after 27 at question 2, question 9 takes 22
    // or 21 but not 27 or 28.
    const std::vector<Row> rows = {
        {{}, 1, 1, true},          {{}, 1, 2, false},         {{}, 3, 2, false},
        {{{2, 27}}, 9, 27, false}, {{{2, 27}}, 9, 28, false}, {{{2, 27}}, 9, 22, true},
        {{{2, 27}}, 9, 21, true},  {{{2, 27}}, 10, 27, true}, {{{2, 27}}, 10, 28, false},
        {{{5, 3}}, 11, 1, false},  {{{5, 3}}, 11, 2, true},   {{{5, 1}}, 11, 1, true},
        {{{5, 3}}, 12, 3, true},   {{{5, 3}}, 12, 1, false},  {{{13, 2}}, 17, 2, true},
        {{{13, 2}}, 17, 1, false}, {{{11, 2}}, 19, 2, true},  {{{11, 2}}, 19, 1, false},
        {{{4, 2}}, 20, 3, true},   {{{4, 2}}, 20, 1, false},  {{{4, 1}}, 20, 2, true},
        {{}, 20, 3, false},        {{}, 4, 2, true},          {{}, 15, 1, true},
    };
    for (const Row& row : rows) {
        // A new record for each row, so the answers in before are the only history the verdict can
        // rest on.
        MiniInterrogationGameAnswerTracker record;
        for (const auto& [q, a] : row.before) {
            record.addAnswer(q, a);
        }
        EXPECT_EQ(record.addAnswer(row.question, row.answer), row.consistent)
            << "question " << row.question << " answered " << row.answer;
        // A contradiction is kept too, so the return value is the only sign that the answer was
        // refused.
        EXPECT_EQ(record.getAnswer(row.question), row.answer) << "stored whatever the verdict";
    }
    MiniInterrogationGameAnswerTracker record;
    EXPECT_EQ(record.questionNrToQuestionText(7),
              "Q: Have you ever broken a non-disclosure agreement?\nA: No")
        << "never answered reads as no";
    record.addAnswer(25, 52);
    EXPECT_EQ(record.getAnswer(25), 52);
    // 0 stands for not answered; storing 25 must not spill into its neighbour.
    EXPECT_EQ(record.getAnswer(26), 0);
    // Question 21 can hold a number, but it has no wording to show.
    EXPECT_EQ(record.questionNrToQuestionText(21), "");
    record.addAnswer(2, 31);
    EXPECT_EQ(record.questionNrToQuestionText(2), "Q: How old did you turn last month?\nA: 31");
}

TEST(LogicStormRules, TheAnswerBarShowsPicksByMode) {
    AnswerBarState bar;
    // The mode is set before each reset because the reset builds the empty text by it. Mode 2
    // keeps the spaces of a pick, and each open unit is one underscore.
    bar.mode = 2;
    bar.resetAnswer(5);
    bar.accept(" 1 ");
    bar.accept(" 3 ");
    EXPECT_EQ(bar.text, " 1  3 ___");
    bar.mode = 1;
    bar.resetAnswer(5);
    bar.accept("C");
    // Mode 1 strips the spaces, so a padded letter still fills exactly one unit: two letters and
    // three underscores make five.
    bar.accept(" R ");
    EXPECT_EQ(bar.text, "CR___");
    bar.mode = 3;
    // In mode 3 a unit is a whole name, so 2 gives two blanks of seven underscores joined by an
    // ampersand.
    bar.resetAnswer(2);
    EXPECT_EQ(bar.text, "_______ & _______");
    bar.accept("HTS-052");
    EXPECT_EQ(bar.text, "HTS-052 & _______");
    bar.accept("HTS-054");
    EXPECT_EQ(bar.text, "HTS-052 & HTS-054");
    bar.resetAnswer();
    EXPECT_EQ(bar.text, "") << "no units left";
    bar.mode = 0;
    // In mode 0 the units are only the width of the blank; a single pick replaces all seven
    // underscores.
    bar.resetAnswer(7);
    bar.accept("HTS-050");
    EXPECT_EQ(bar.text, "HTS-050");
    // A mode the bar does not know shows nothing, even with three units asked for.
    bar.mode = 9;
    bar.resetAnswer(3);
    EXPECT_EQ(bar.text, "");
    // The letter is compared with the one just after what is already spelled: CR has two letters,
    // so index 2 of CRUSH, the U, is due. S is in the word but comes one place later.
    EXPECT_TRUE(AnswerBarState::checkIfCharacterFitsNext("CRUSH", "CR", 'U'));
    EXPECT_FALSE(AnswerBarState::checkIfCharacterFitsNext("CRUSH", "CR", 'S'));
    // With the word complete there is no next place, so even its own last letter is refused.
    EXPECT_FALSE(AnswerBarState::checkIfCharacterFitsNext("MIX", "MIX", 'X'));
}

}  // namespace

namespace {

// The story's sentences keep the beginnings and endings the checks read, in the table's order.
TEST(LogicStormRules, SentencePiecesCarryTheFragmentsTheChecksRead) {
    // Stages 4 and 11 offer the same four openings in a different order, so a sentence has to be
    // known by its opening and not by its position.
    const std::vector<std::pair<int, std::vector<std::string>>> starts = {
        {4, {"I could", "I was", "I got", "Too much"}},
        {11, {"Too much", "I was", "I got", "I could"}}};
    const std::vector<std::pair<int, std::vector<std::string>>> ends = {
        {5, {"stressful.", "work.", "bad.", "approved."}},
        {12, {"all of this.", "outside.", "why."}},
        {13, {"nurses.", "help.", "family."}},
        {16, {"why.", "outside.", "all of this"}},
        {19, {"like it.", "mind.", "exist."}}};
    Board board;
    for (const auto& [stage, fragments] : starts) {
        const std::vector<std::string> pieces = board.load(stage).pieces;
        // Stops the test on a length mismatch, because the loop below indexes both lists by the
        // same i.
        ASSERT_EQ(pieces.size(), fragments.size()) << stage;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            // rfind from position 0 can only match at the very start, so this is a prefix test.
            EXPECT_EQ(pieces[i].rfind(fragments[i], 0), 0u) << stage << ": " << pieces[i];
        }
    }
    for (const auto& [stage, fragments] : ends) {
        const std::vector<std::string> pieces = board.load(stage).pieces;
        ASSERT_EQ(pieces.size(), fragments.size()) << stage;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const std::string& p = pieces[i];
            const std::string& f = fragments[i];
            // The length is compared first because the sizes are unsigned: for a piece shorter
            // than its fragment the subtraction would wrap round to a huge offset.
            EXPECT_TRUE(p.size() >= f.size() && p.compare(p.size() - f.size(), f.size(), f) == 0)
                << stage << ": " << p;
        }
    }
    // Stage 12 ends the like option with a full stop and stage 16 does not, so an ending taken
    // from one does not match the other.
    EXPECT_NE(board.load(16).pieces[2].back(), '.') << "the repeat's first option has no stop";
}

}  // namespace
