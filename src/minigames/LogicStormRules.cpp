// The rooms, the stage table, the interrogation record and the judging of picks.
#include "minigames/LogicStormRules.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <span>

namespace minigames {

namespace {

// ---- the interrogation ------------------------------------------------------------------
// Question n is asked at stage n - 1. Sentence questions keep their options' numbers where
// they come back in other words (5 at 12, 13 at 17).
enum class Kind { YesNo, Age, Sentence };

using Texts = std::span<const std::string_view>;

// Question n sits at index n - 1 of kQuestions, which is also the number of the stage that asks
// it. Both texts are views and options is a span, so what they refer to must have static storage,
// as the arrays below do.
struct Question {
    Kind kind;
    std::string_view asked;   // on the board
    std::string_view record;  // in the revealed record
    // Filled for sentence questions alone. A recorded answer is a 1-based position in this list,
    // so 2 means options[1].
    Texts options{};
};

// Shared by questions 5 and 12, so the two answers can be compared as plain numbers. The first
// option also matters to question 11: a Yes there is consistent only if question 5 was answered
// with 1. Reordering these lines means reordering kLeftTheUnitStarts and the rules in addAnswer.
constexpr std::array<std::string_view, 4> kLeftTheUnit = {
    "I could not stay once my sister was charged.",
    "I was asked to leave after an inquiry.",
    "I got a better offer elsewhere.",
    "Too much night work wore me down.",
};
constexpr std::array<std::string_view, 4> kJoinedSecurity = {
    "The hours were less stressful.",
    "A friend from the unit found me the work.",
    "The pay was not bad.",
    "My transfer was approved.",
};
constexpr std::array<std::string_view, 3> kCorlan = {
    "He got me into all of this.",
    "We train together outside.",
    "I cannot tell you why.",
};
constexpr std::array<std::string_view, 3> kWennaCooperates = {
    "She wanted to work with the nurses.",
    "She needed our help.",
    "She was afraid for her family.",
};
// The third option is the one addAnswer demands at question 20 when question 4 was answered No,
// that is, when no close family besides the sister was claimed.
constexpr std::array<std::string_view, 3> kTheWife = {
    "She does not like it.",
    "She does not mind.",
    "My wife does not exist.",
};

// The order is fixed by more than the stage table: addAnswer names questions by number, such as 9
// against 2 and 17 against 13. Inserting or moving an entry shifts those numbers without a compile
// error as long as the sentence questions keep matching option counts.
constexpr std::array<Question, 20> kQuestions = {{
    {Kind::YesNo, "Is your full name Ren Halloway?",
     "Participant HTS-055, is your full name Ren Halloway?"},
    {Kind::Age, "How old did you turn last month?", "How old did you turn last month?"},
    {Kind::YesNo, "Is your sister's name Maren Halloway?",
     "Is your sister's full name Maren Halloway?"},
    {Kind::YesNo, "Any close family besides your sister?",
     "Do you have any close family besides your sister?"},
    {Kind::Sentence, "Why did you leave the tactical unit?",
     "Why did you leave the police tactical unit a year ago?", kLeftTheUnit},
    {Kind::Sentence, "Why join a security division then?",
     "Why did you then join a private security division?", kJoinedSecurity},
    {Kind::YesNo, "Ever broken a non-disclosure agreement?",
     "Have you ever broken a non-disclosure agreement?"},
    {Kind::YesNo, "Do you plan to leak company files?", "Do you plan to leak company information?"},
    {Kind::Age, "How old were you at the police academy?",
     "How old were you when you joined the police academy?"},
    {Kind::Age, "How old are you now?", "How old are you now?"},
    {Kind::YesNo, "Did your sister's record end your career?",
     "Did your sister's criminal record end your police career?"},
    {Kind::Sentence, "Once more: why did you leave the unit?",
     "Once more: why did you leave the police tactical unit?", kLeftTheUnit},
    {Kind::Sentence, "Why are you so often in touch with Corlan?",
     "Why are you in such frequent contact with Corlan Dreth?", kCorlan},
    {Kind::Sentence, "Why did Wenna begin to cooperate?",
     "Why did Wenna Hale begin to cooperate with you?", kWennaCooperates},
    {Kind::YesNo, "Have you ever been to Castavia?", "Have you ever been to Castavia?"},
    {Kind::YesNo, "Any contact with a Castavian group?",
     "Have you had contact with any Castavian organisation?"},
    {Kind::Sentence, "Again: why keep in touch with Corlan?",
     "Again: why do you keep in touch with Corlan Dreth?", kCorlan},
    {Kind::YesNo, "Did your sister know of the arrangements?",
     "Was your sister aware of the arrangements?"},
    {Kind::YesNo, "Did her record cost you your badge?",
     "Did your sister's record cost you your badge?"},
    {Kind::Sentence, "Does your wife dislike risky assignments?",
     "Does your wife dislike your risky assignments?", kTheWife},
}};

// substr clamps the length, so a text shorter than the prefix compares unequal instead of
// throwing.
constexpr bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The size test comes first because the subtraction would wrap round for a text shorter than the
// suffix, and substr would then throw.
constexpr bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

constexpr bool contains(std::string_view s, std::string_view part) {
    return s.find(part) != std::string_view::npos;
}

// Where a sentence pick carries the fragment that names its option.
enum class At { Start, End };

// The option whose fixed fragment the pick carries (1-based), or 0.
int byFragment(std::string_view pick, Texts fragments, At at) {
    int n = 1;
    for (const std::string_view f : fragments) {
        if (at == At::Start ? startsWith(pick, f) : endsWith(pick, f)) {
            return n;
        }
        ++n;
    }
    return 0;
}

// Reads a whole decimal number or nothing. from_chars skips no spaces, so callers trim first: " 11
// " fails as it stands, while "11" gives 11 and "052" gives 52.
std::optional<int> integerOf(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The second test refuses trailing text: "27x" parses as 27 but stops before the end. Empty
    // text and numbers too large for an int fail through ec.
    if (ec != std::errc{} || ptr != end) {
        return std::nullopt;
    }
    return value;
}

// The ranges run from -1 to 35 without gaps or overlaps, so roomOf finds exactly one room for a
// stage. The last stages must agree with the list in win that ends a run. The tutorial shares Room
// 01's failure flag, so a game over in either raises the same counter.
constexpr std::array<Room, 9> kRooms = {{
    {-1, -1, "", "LogicStorm_1_FAILED_ATTEMPTS"},
    {0, 20, "Room 01", "LogicStorm_1_FAILED_ATTEMPTS"},
    {21, 23, "Room 02", "LogicStorm_2_FAILED_ATTEMPTS"},
    {24, 25, "Room 03", "LogicStorm_3_FAILED_ATTEMPTS"},
    {26, 26, "Room 04", "LogicStorm_4_FAILED_ATTEMPTS"},
    {27, 31, "Room 05", "LogicStorm_5_FAILED_ATTEMPTS"},
    {32, 33, "Room 06", "LogicStorm_6_FAILED_ATTEMPTS"},
    {34, 34, "Final Stage", "LogicStorm_7_FAILED_ATTEMPTS"},
    {35, 35, "Final Stage", "LogicStorm_7_2_FAILED_ATTEMPTS"},
}};

// ---- the stage table --------------------------------------------------------------------

// How a stage deals its pieces: its own list, or a list chosen when it loads.
enum class Deal {
    Listed,     // `pieces` as they stand
    Sentences,  // the question's options in `order`, each cut after its fragment
    TripSet,    // the four participants of the trips, by whether Mirra plays
    Suspects,   // the ten suspects, less the one the suspect flag names
};

// How a stage judges a pick.
enum class Rule {
    Interrogation,   // an answer number for the record (the row's Room 01 fields)
    Reveal,          // stage 20: a picked question's record goes to the group chat
    LetterByLetter,  // against `word`
    DigitCipher,     // the digit's letter in `kDigitTable`, then letter by letter
    FirstPair,       // two of the trips' codes, one of them HTS-052
    SingleReturn,    // one code back, remembered as answer 25
    SecondPair,      // HTS-050 and HTS-047
    SecondReturn,    // one code back, not the one remembered
    ExactPick,       // the pick is `word` exactly
    NameSuspect,     // any suspect; the flag records whom
};

// Whether an interrogation answer must agree with the record to be accepted.
enum class Accepted { Always, Tracker };
// A sentence pick that carries none of the fragments.
enum class Unmatched { Accepted, Refused };

// One stage, as its loader sets it up and its rule judges it.
struct StageRow {
    // Must equal the row's index less one, because rowOf finds a row by position alone; tableHolds
    // checks it at compile time.
    int stage;
    std::string_view question{};  // empty in Room 01: the interrogation's own question
    float seconds = 0;
    // Selects how AnswerBarState shows an accepted pick: 0 replaces the text, 1 appends a trimmed
    // letter, 2 appends the pick as it is, 3 joins picks with an ampersand.
    int mode = 0;
    Blanks blanks = Blanks::Reset;
    // Read only with Blanks::Length. It counts units of the mode, not always characters: in mode 3
    // a 2 stands for two codes of seven blanks each.
    int blanksLength = 0;
    // Handed on in StageSetup by load; nothing in the judging depends on it.
    int path = 0;
    Deal deal = Deal::Listed;
    Texts pieces{};
    std::array<int, 4> order{};  // Deal::Sentences: options (1-based) in creation order
    Rule rule = Rule::Interrogation;
    // The target for the letter rules and for ExactPick; the other rules ignore it.
    std::string_view word{};
    // Room 01: when an answer is accepted, and how a sentence pick is read.
    Accepted accepted = Accepted::Always;
    // At::End also makes dealtSentence cut the piece after its fragment, whereas At::Start leaves
    // the sentence whole.
    At at = At::End;
    Texts fragments{};  // one per option, in the options' order
    Unmatched unmatched = Unmatched::Accepted;
    // Options count from 1, so the default 0 refuses none of them.
    int refusedOption = 0;  // refused and not recorded
    bool tutorial = false;
};

constexpr std::array<std::string_view, 2> kYesNo = {"Yes", "No"};
// The order affects the dealing alone: interrogation reads a leading Y as 1 and anything else as
// 2, wherever the piece stood.
constexpr std::array<std::string_view, 2> kNoYes = {"No", "Yes"};
// The fragments that name a sentence question's options, one per option in its order.
constexpr std::array<std::string_view, 4> kLeftTheUnitStarts = {"I could", "I was", "I got",
                                                                "Too much"};
constexpr std::array<std::string_view, 4> kJoinedSecurityEnds = {"stressful.", "work.", "bad.",
                                                                 "approved."};
constexpr std::array<std::string_view, 3> kCorlanEnds = {"all of this.", "outside.", "why."};
// Asked again, the first option is dealt and read without its full stop.
constexpr std::array<std::string_view, 3> kCorlanEndsAgain = {"all of this", "outside.", "why."};
constexpr std::array<std::string_view, 3> kWennaEnds = {"nurses.", "help.", "family."};
constexpr std::array<std::string_view, 3> kTheWifeEnds = {"like it.", "mind.", "exist."};

// The digit pieces of stage 26: under each letter of the word, the digit whose letter in the
// cipher it is (0 for the underscore).
constexpr std::string_view kCipherWord = "CONTRACT_KILLING";
// Built at compile time from the same table the judge decodes with, so pieces and cipher cannot
// drift apart. A letter's digit is its position in kDigitTable. A letter absent from the table
// would give a meaningless character here, which is why tableHolds looks for each one.
constexpr auto kCipherDigits = [] {
    std::array<char, kCipherWord.size()> digits{};
    for (std::size_t i = 0; i < kCipherWord.size(); ++i) {
        const char c = kCipherWord[i];
        digits[i] = static_cast<char>('0' + (c == '_' ? 0 : LogicStormRules::kDigitTable.find(c)));
    }
    return digits;
}();
constexpr auto kCipherPieces = [] {
    std::array<std::string_view, kCipherDigits.size()> pieces{};
    for (std::size_t i = 0; i < kCipherDigits.size(); ++i) {
        // Each piece is a one-character view into kCipherDigits, so that array must stay at
        // namespace scope, where it outlives the pieces and its address is a constant expression.
        pieces[i] = std::string_view(&kCipherDigits[i], 1);
    }
    return pieces;
}();

constexpr std::array<std::string_view, 4> kTutorialPieces = {"Tutorial Time", "Tutorial Time",
                                                             "Tutorial Time", "Tutorial Time"};
// The question numbers with a space on each side, written out as the board shows them.
constexpr std::array<std::string_view, 16> kRevealable = {
    " 1 ", " 2 ",  " 3 ",  " 4 ",  " 5 ",  " 6 ",  " 7 ",  " 8 ",
    " 9 ", " 11 ", " 13 ", " 14 ", " 15 ", " 16 ", " 18 ", " 20 "};
// The two sets differ by one participant: HTS-046 here, HTS-054 in the other. HTS-052, HTS-047 and
// HTS-050 must be in both, because FirstPair always needs the first of them and SecondPair needs
// the other two.
constexpr std::array<std::string_view, 4> kTripsWithMirra = {"HTS-046", "HTS-047", "HTS-050",
                                                             "HTS-052"};
constexpr std::array<std::string_view, 4> kTripsWithoutMirra = {"HTS-047", "HTS-050", "HTS-052",
                                                                "HTS-054"};
// The suspect flag stores a position in this list counted from 1, with 0 for nobody, so "Jorvek"
// is 3. Reordering the names changes what an already stored flag means.
constexpr std::array<std::string_view, 10> kSuspects = {"Isobra", "Mirra",  "Jorvek", "Roskel",
                                                        "Wenna",  "Corlan", "Tavik",  "Nadric",
                                                        "Hevrin", "Sivanne"};

// The stages' own pieces, in creation order.
constexpr std::array<std::string_view, 4> kAges1 = {"27", "31", "25", "28"};
constexpr std::array<std::string_view, 4> kAges8 = {"27", "28", "22", "21"};
constexpr std::array<std::string_view, 4> kAges9 = {"25", "31", "27", "28"};
constexpr std::array<std::string_view, 6> kCrush = {"H", "R", "Y", "C", "S", "U"};
constexpr std::array<std::string_view, 5> kMix = {"M", "C", "Y", "X", "I"};
constexpr std::array<std::string_view, 6> kDivide = {"D", "D", "I", "I", "E", "V"};
// The word is 05, so either 0 is accepted as the first pick and only the 5 after it.
constexpr std::array<std::string_view, 8> kCardCount = {"0", "8", "3", "1", "5", "7", "9", "0"};
constexpr std::array<std::string_view, 8> kFlip = {"F", "L", "I", "P", "H", "A", "T", "C"};
constexpr std::array<std::string_view, 5> kFifthTrip = {"HTS-046", "HTS-047", "HTS-050", "HTS-052",
                                                        "HTS-054"};
constexpr std::array<std::string_view, 14> kLockDigits = {"9", "4", "1", "6", "7", "0", "3",
                                                          "2", "8", "5", "7", "1", "4", "6"};
// Stage 33 compares without trimming, so the right piece has to be spelled exactly like the row's
// word.
constexpr std::array<std::string_view, 3> kDoors = {"11", "13", "14"};
constexpr std::array<std::string_view, 9> kObsession = {"N", "O", "I", "O", "B",
                                                        "S", "S", "E", "S"};

// Every stage from -1 to 35, in order. Room 01 (0 to 19) answers to the record, with mode 0
// and the bar's blanks reset; its yes/no and age stages take the first path.
constexpr std::array<StageRow, 37> kStages = {{
    // The tutorial's pieces fit no letter of its word, so every pick costs a heart.
    {.stage = -1,
     .question = "Tutorial",
     .seconds = 5940,
     .blanks = Blanks::Unchanged,
     .path = 1,
     .pieces = kTutorialPieces,
     .rule = Rule::LetterByLetter,
     .word = "OBSESSION",
     .tutorial = true},
    // ---- Room 01: the interrogation
    {.stage = 0, .seconds = 15, .pieces = kYesNo, .accepted = Accepted::Tracker},
    {.stage = 1, .seconds = 15, .pieces = kAges1},
    {.stage = 2, .seconds = 15, .pieces = kYesNo, .accepted = Accepted::Tracker},
    {.stage = 3, .seconds = 15, .pieces = kYesNo},
    {.stage = 4,
     .seconds = 40,
     .path = 1,
     .deal = Deal::Sentences,
     .order = {1, 2, 3, 4},
     .accepted = Accepted::Tracker,
     .at = At::Start,
     .fragments = kLeftTheUnitStarts,
     .unmatched = Unmatched::Refused},
    {.stage = 5,
     .seconds = 30,
     .path = 1,
     .deal = Deal::Sentences,
     .order = {1, 2, 3, 4},
     .fragments = kJoinedSecurityEnds},
    {.stage = 6, .seconds = 15, .pieces = kYesNo},
    {.stage = 7, .seconds = 15, .pieces = kNoYes},
    {.stage = 8, .seconds = 15, .pieces = kAges8, .accepted = Accepted::Tracker},
    {.stage = 9, .seconds = 15, .pieces = kAges9, .accepted = Accepted::Tracker},
    {.stage = 10, .seconds = 15, .pieces = kYesNo, .accepted = Accepted::Tracker},
    {.stage = 11,
     .seconds = 30,
     .path = 1,
     .deal = Deal::Sentences,
     .order = {4, 2, 3, 1},
     .accepted = Accepted::Tracker,
     .at = At::Start,
     .fragments = kLeftTheUnitStarts,
     .unmatched = Unmatched::Refused},
    {.stage = 12,
     .seconds = 30,
     .path = 1,
     .deal = Deal::Sentences,
     .order = {1, 2, 3},
     .fragments = kCorlanEnds},
    {.stage = 13,
     .seconds = 30,
     .path = 1,
     .deal = Deal::Sentences,
     .order = {1, 2, 3},
     .fragments = kWennaEnds,
     .refusedOption = 1},
    {.stage = 14, .seconds = 15, .pieces = kYesNo},
    {.stage = 15, .seconds = 15, .pieces = kYesNo},
    {.stage = 16,
     .seconds = 30,
     .path = 1,
     .deal = Deal::Sentences,
     .order = {3, 2, 1},
     .accepted = Accepted::Tracker,
     .fragments = kCorlanEndsAgain,
     .unmatched = Unmatched::Refused},
    {.stage = 17, .seconds = 15, .pieces = kNoYes},
    {.stage = 18, .seconds = 15, .pieces = kYesNo, .accepted = Accepted::Tracker},
    {.stage = 19,
     .seconds = 30,
     .path = 1,
     .deal = Deal::Sentences,
     .order = {1, 2, 3},
     .accepted = Accepted::Tracker,
     .fragments = kTheWifeEnds,
     .unmatched = Unmatched::Refused},
    {.stage = 20,
     .question = "Pick 5 of your answers to divulge.",
     .seconds = 60,
     .mode = 2,
     .blanks = Blanks::Length,
     .blanksLength = 5,
     .path = 2,
     .pieces = kRevealable,
     .rule = Rule::Reveal},
    // ---- Room 02
    {.stage = 21,
     .question = "What should she do with the pills?",
     .seconds = 360,
     .mode = 1,
     .blanks = Blanks::Length,
     .blanksLength = 5,
     .pieces = kCrush,
     .rule = Rule::LetterByLetter,
     .word = "CRUSH"},
    {.stage = 22,
     .question = "What should she do with the resulting powder of the 4 pills?",
     .seconds = 360,
     .mode = 1,
     .blanks = Blanks::Length,
     .blanksLength = 3,
     .pieces = kMix,
     .rule = Rule::LetterByLetter,
     .word = "MIX"},
    {.stage = 23,
     .question = "Finally, what should she do with the mixture?",
     .seconds = 360,
     .mode = 1,
     .blanks = Blanks::Length,
     .blanksLength = 6,
     .pieces = kDivide,
     .rule = Rule::LetterByLetter,
     .word = "DIVIDE"},
    // ---- Room 03
    {.stage = 24,
     .question = "Take __ cards from the deck and ____ them.",
     .seconds = 360,
     .mode = 1,
     .blanks = Blanks::Length,
     .blanksLength = 2,
     .pieces = kCardCount,
     .rule = Rule::LetterByLetter,
     .word = "05"},
    {.stage = 25,
     .question = "Take 05 cards from the deck and ____ them.",
     .seconds = 360,
     .mode = 1,
     .blanks = Blanks::Length,
     .blanksLength = 4,
     .pieces = kFlip,
     .rule = Rule::LetterByLetter,
     .word = "FLIP"},
    // ---- Room 04
    {.stage = 26,
     .question = "What was Nadric Pell's true profession?",
     .seconds = 540,
     .mode = 1,
     .blanks = Blanks::Length,
     .blanksLength = 16,
     .path = 2,
     .pieces = kCipherPieces,
     .rule = Rule::DigitCipher,
     .word = kCipherWord},
    // ---- Room 05: the trips
    {.stage = 27,
     .question = "Who should take the 1st trip?",
     .seconds = 300,
     .mode = 3,
     .blanks = Blanks::Length,
     .blanksLength = 2,
     .path = 3,
     .deal = Deal::TripSet,
     .rule = Rule::FirstPair},
    {.stage = 28,
     .question = "Who should take the 2nd trip?",
     .seconds = 300,
     .mode = 0,
     .blanks = Blanks::Length,
     .blanksLength = 7,
     .path = 3,
     .deal = Deal::TripSet,
     .rule = Rule::SingleReturn},
    {.stage = 29,
     .question = "Who should take the 3rd trip?",
     .seconds = 300,
     .mode = 3,
     .blanks = Blanks::Length,
     .blanksLength = 2,
     .path = 3,
     .deal = Deal::TripSet,
     .rule = Rule::SecondPair},
    {.stage = 30,
     .question = "Who should take the 4th trip?",
     .seconds = 300,
     .mode = 0,
     .blanks = Blanks::Length,
     .blanksLength = 7,
     .path = 3,
     .deal = Deal::TripSet,
     .rule = Rule::SecondReturn},
    {.stage = 31,
     .question = "Who should take the 5th trip?",
     .seconds = 300,
     .mode = 3,
     .blanks = Blanks::Length,
     .blanksLength = 2,
     .path = 3,
     .pieces = kFifthTrip,
     .rule = Rule::FirstPair},
    // ---- Room 06
    {.stage = 32,
     .question = "What is the code of the boathouse lock?",
     .seconds = 300,
     .mode = 1,
     .blanks = Blanks::Length,
     .blanksLength = 3,
     .path = 2,
     .pieces = kLockDigits,
     .rule = Rule::LetterByLetter,
     .word = LogicStormRules::kLockCode},
    {.stage = 33,
     .question = "What door is Sivanne behind?",
     .seconds = 300,
     .pieces = kDoors,
     .rule = Rule::ExactPick,
     .word = "13"},
    // ---- the final stages
    {.stage = 34,
     .question = "Why was Solenne Aubrec killed?",
     .seconds = 540,
     .mode = 1,
     .blanks = Blanks::Length,
     .blanksLength = 9,
     .pieces = kObsession,
     .rule = Rule::LetterByLetter,
     .word = "OBSESSION"},
    {.stage = 35,
     .question = "Name the murderer...",
     .seconds = 300,
     .path = 4,
     .deal = Deal::Suspects,
     .rule = Rule::NameSuspect},
}};

// The table holds every stage in order, a word's blanks are as many as its letters, a
// sentence question has a fragment per option, and the cipher has every letter of its word.
constexpr bool tableHolds() {
    // The underscore is exempt because it is dealt as 0 and judged by its place in the word, not
    // through the table.
    for (const char c : kCipherWord) {
        if (c != '_' && LogicStormRules::kDigitTable.find(c) == std::string_view::npos) {
            return false;
        }
    }
    for (std::size_t i = 0; i < kStages.size(); ++i) {
        const StageRow& row = kStages[i];
        if (row.stage != static_cast<int>(i) - 1) {
            return false;
        }
        const bool byLetter = row.rule == Rule::LetterByLetter || row.rule == Rule::DigitCipher;
        // Only rows that set their own length are compared. The tutorial leaves the bar unchanged
        // and so has no count to match its word. Stage 26, for example, needs 16 for eight
        // letters, an underscore and seven letters.
        if (byLetter && row.blanks == Blanks::Length &&
            row.blanksLength != static_cast<int>(row.word.size())) {
            return false;
        }
        // Row i holds stage i - 1, which asks the question at that same index. The first row is
        // the tutorial with another rule, so the subtraction is not reached with i at 0.
        if (row.rule == Rule::Interrogation && row.deal == Deal::Sentences &&
            row.fragments.size() != kQuestions[i - 1].options.size()) {
            return false;
        }
    }
    return true;
}
static_assert(tableHolds());

// Gives null for a stage outside the table. judge and load test for that; interrogation and trips
// dereference the result directly and rely on judge having looked the stage up first.
const StageRow* rowOf(int stage) {
    if (!isStage(stage)) {
        return nullptr;
    }
    const int row = stage + 1;  // stage -1 is the first row
    return &kStages[static_cast<std::size_t>(row)];
}

// The sentence of an option as dealt: cut after the fragment its check reads, so that the
// pick carries the fragment at its end.
std::string dealtSentence(const StageRow& row, int option) {
    // Options count from 1, so the caller must not pass 0; load filters those out.
    const auto n = static_cast<std::size_t>(option - 1);
    const std::string_view s = kQuestions[static_cast<std::size_t>(row.stage)].options[n];
    if (row.at == At::End && n < row.fragments.size()) {
        // Searches from the back, so the cut falls at the last occurrence. At stage 16 the
        // fragment "all of this" turns "He got me into all of this." into the same sentence
        // without its full stop, and the pick then ends with what byFragment looks for. If the
        // fragment is not found, the whole sentence is dealt.
        if (const std::size_t at = s.rfind(row.fragments[n]); at != std::string_view::npos) {
            return std::string(s.substr(0, at + row.fragments[n].size()));
        }
    }
    return std::string(s);
}

}  // namespace

std::string trimmed(std::string_view text) {
    const auto space = [](char c) {
        // The cast matters: isspace is undefined for negative values, which a plain char can hold
        // for bytes outside ASCII.
        return std::isspace(static_cast<unsigned char>(c)) != 0;
    };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// ---- flags ------------------------------------------------------------------------------

std::optional<std::uint8_t> LogicStormFlagMap::get(std::string_view flag) const {
    // A value set here hides the one in the base map. Flags unknown to both come back empty, which
    // callers tell apart from a stored 0.
    if (const auto it = values_.find(flag); it != values_.end()) {
        return it->second;
    }
    return base_ != nullptr ? base_->get(flag) : std::nullopt;
}

void LogicStormFlagMap::set(std::string_view flag, std::uint8_t value) {
    // Writes go to this map and never to the base, so a map laid over another can take changes
    // without altering what lies beneath.
    values_.insert_or_assign(std::string(flag), value);
}

// ---- the record -------------------------------------------------------------------------

bool MiniInterrogationGameAnswerTracker::addAnswer(int questionNr, int answerNr) {
    // Compares a new answer with earlier ones and then stores it whatever the verdict. The return
    // value only reports agreement; interrogation decides, by the stage's row, whether a
    // contradiction refuses the pick. Numbers without a rule here count as consistent, which lets
    // slots 21 and 25 serve as a pick counter and a remembered code.
    const auto ans = [this](int k) {
        return getAnswer(k);
    };
    bool consistent = true;
    switch (questionNr) {
        case 1:
        case 3:
            consistent = answerNr == 1;
            break;
        case 9:
            // Joining the academy must come before the age given in question 2: after 25 there, 22
            // and 21 pass while 27 and 28 do not.
            consistent = answerNr < ans(2);
            break;
        case 10:
            consistent = answerNr == ans(2);
            break;
        case 11:
            // No is always consistent. Yes blames the sister's record, so it has to match the
            // first reason given for leaving at question 5.
            consistent = answerNr == 2 || (answerNr == 1 && ans(5) == 1);
            break;
        case 12:
            consistent = answerNr == ans(5);
            break;
        case 17:
            consistent = answerNr == ans(13);
            break;
        case 19:
            consistent = answerNr == ans(11);
            break;
        case 20:
            // Claiming other close family at question 4 leaves all the wife answers open. Having
            // denied it leaves only the third, that she does not exist. If question 4 has no
            // answer, nothing is consistent.
            consistent = ans(4) == 1 || (ans(4) == 2 && answerNr == 3);
            break;
        default:
            break;
    }
    // Numbers outside the slots are dropped silently, so kSlots must reach 25 for the trips to
    // remember a code. A refused pick is overwritten by the next one for the same question.
    if (questionNr >= 1 && questionNr <= kSlots) {
        answers[static_cast<std::size_t>(questionNr - 1)] = answerNr;
    }
    return consistent;
}

int MiniInterrogationGameAnswerTracker::getAnswer(int questionNr) const {
    // Out of range reads as 0, the same value the rules treat as no answer.
    if (questionNr < 1 || questionNr > kSlots) {
        return 0;
    }
    return answers[static_cast<std::size_t>(questionNr - 1)];
}

// Builds two lines, the question and the recorded answer, which judge splits at the line break
// into two chat messages. A number outside 1 to 20 gives an empty string, and then nothing is
// posted.
std::string MiniInterrogationGameAnswerTracker::questionNrToQuestionText(int question) const {
    if (question < 1 || question > 20) {
        return {};
    }
    const Question& q = kQuestions[static_cast<std::size_t>(question - 1)];
    const int a = getAnswer(question);
    std::string out = "Q: ";
    out.append(q.record).append("\n");
    switch (q.kind) {
        case Kind::YesNo:
            // Any value but 1 reads as No, including the 0 of a question that was not answered.
            out += a == 1 ? "A: Yes" : "A: No";
            break;
        case Kind::Age:
            out += "A: " + std::to_string(a);
            break;
        case Kind::Sentence:
            // A sentence pick may have been accepted without being recorded, leaving 0 here. The
            // text then ends right after the line break, with no answer line.
            if (a >= 1 && a <= static_cast<int>(q.options.size())) {
                out.append("A: ").append(q.options[static_cast<std::size_t>(a - 1)]);
            }
            break;
    }
    return out;
}

// ---- the answer bar ---------------------------------------------------------------------

void AnswerBarState::resetAnswer() {
    receivedCharacters.clear();
    // Keeps the length set earlier. The clamp to 0 is needed because a negative length converted
    // to size_t would ask for an enormous string.
    text.assign(static_cast<std::size_t>(std::max(0, targetWordLength)), '_');
}

// Draws the blanks for the present mode, so mode has to be set beforehand, as load does. A length
// of 5 gives "_____" in modes 0 to 2; a length of 2 in mode 3 gives "_______ & _______".
void AnswerBarState::resetAnswer(int length) {
    targetWordLength = length;
    receivedCharacters.clear();
    text.clear();
    const auto units = static_cast<std::size_t>(std::max(0, length));
    if (mode >= 0 && mode <= 2) {
        text.assign(units, '_');
    } else if (mode == 3 && units > 0) {
        text = "_______";
        for (std::size_t i = 1; i < units; ++i) {
            text += " & _______";
        }
    }
}

// Takes a pick that has already been judged right and does no checking of its own. The received
// characters it builds up are what the next judgement compares against, except in mode 0, which
// only replaces the text.
void AnswerBarState::accept(const std::string& pick) {
    const auto blanks = [](int n, std::string_view unit) {
        std::string out;
        for (int i = 0; i < n; ++i) {
            out += unit;
        }
        return out;
    };
    switch (mode) {
        case 0:
            text = pick;
            break;
        case 1:
            // The length stays fixed in this mode and the blanks are what remains of it: with 5
            // blanks and "CR" received, the text is "CR___".
            receivedCharacters += trimmed(pick);
            text = receivedCharacters +
                   blanks(targetWordLength - static_cast<int>(receivedCharacters.size()), "_");
            break;
        case 2:
            receivedCharacters += pick;
            // Here the length counts the picks still to come, since one pick may be several
            // characters, such as " 11 ". The spaces are kept to separate the numbers.
            --targetWordLength;
            text = receivedCharacters + blanks(targetWordLength, "_");
            break;
        case 3:
            --targetWordLength;
            receivedCharacters += pick;
            // The joiner is added only while another pick is due. With 2 units, picking HTS-052
            // gives "HTS-052 & _______", and HTS-054 after it gives "HTS-052 & HTS-054" with
            // nothing trailing.
            if (targetWordLength > 0) {
                receivedCharacters += " & ";
            }
            text = receivedCharacters + blanks(targetWordLength, "_______");
            break;
        default:
            break;
    }
}

bool AnswerBarState::checkIfCharacterFitsNext(std::string_view targetWord,
                                              std::string_view unfinishedWord, char newCharAtempt) {
    // The number of letters received is the index of the next one, and the size test keeps that
    // index inside the word. The comparison is case-sensitive.
    return unfinishedWord.size() < targetWord.size() &&
           targetWord[unfinishedWord.size()] == newCharAtempt;
}

// ---- rooms and stages -------------------------------------------------------------------

const Room* roomOf(int stage) {
    for (const Room& room : kRooms) {
        if (stage >= room.first && stage <= room.last) {
            return &room;
        }
    }
    return nullptr;
}

// Makes a copy that judges against other flags and calls no one back: winNow still returns true
// without onWin, and nothing is posted. Only the address of the flags is kept, so they must
// outlive the copy.
LogicStormRules LogicStormRules::copyOn(LogicStormFlags& flags) const {
    LogicStormRules copy(*this);
    copy.flags_ = &flags;
    copy.onWin = nullptr;
    copy.postToGroupChat = nullptr;
    return copy;
}

// Turns the current stage's row into a setup and prepares the answer bar for it. With full false,
// and outside the tutorial, the bar keeps its mode, no room text is given and the room's failure
// flag is left alone, but the pieces are still dealt and the blanks still redrawn.
StageSetup LogicStormRules::load(bool full) {
    const int s = selectedGameScript;
    StageSetup st;
    st.stage = s;
    const Room* room = roomOf(s);
    const StageRow* row = rowOf(s);
    if (room == nullptr || row == nullptr) {
        return st;  // no such stage: nothing to deal
    }
    // An empty question is allowed in Room 01 only, where the stage number is a valid index into
    // the twenty questions. A later row without one would read past that table.
    st.question = row->question.empty() ? std::string(kQuestions[static_cast<std::size_t>(s)].asked)
                                        : std::string(row->question);
    st.seconds = row->seconds;
    st.mode = row->mode;
    st.blanks = row->blanks;
    st.blanksLength = row->blanksLength;
    st.path = row->path;
    st.tutorial = row->tutorial;
    switch (row->deal) {
        case Deal::Listed:
            st.pieces.assign(row->pieces.begin(), row->pieces.end());
            break;
        case Deal::Sentences:
            for (const int option : row->order) {
                if (option > 0) {
                    st.pieces.push_back(dealtSentence(*row, option));
                }
            }
            break;
        case Deal::TripSet: {
            // Only a stored 1 counts; a missing flag deals the set without Mirra.
            const bool mirraPlays =
                flags_->get("Game5_MirraPlays") == std::optional<std::uint8_t>(1);
            const Texts set = mirraPlays ? Texts(kTripsWithMirra) : Texts(kTripsWithoutMirra);
            st.pieces.assign(set.begin(), set.end());
            break;
        }
        case Deal::Suspects: {
            // Stored before the read below, which dereferences the optional without testing it
            // again.
            if (!flags_->get(kSuspectFlag)) {
                flags_->set(kSuspectFlag, 0);
            }
            const int named = *flags_->get(kSuspectFlag);
            for (int i = 0; i < static_cast<int>(kSuspects.size()); ++i) {
                // Values 0 and 1 leave out nobody. From 2 on the suspect at that position is
                // dropped: a 3 deals nine names without "Jorvek".
                if (i + 1 != named || named < 2) {
                    st.pieces.emplace_back(kSuspects[static_cast<std::size_t>(i)]);
                }
            }
            break;
        }
    }
    if (row->rule == Rule::Reveal && full && postToGroupChat) {
        postToGroupChat("Revealing HTS-055\u2019s selected answers\u2026");
    }
    // The mode must be in place before the blanks are drawn further down, because resetAnswer
    // chooses their shape by it. Setting it later would give stage 27 the blanks of the stage
    // before.
    if (full || st.tutorial) {
        answerBar.mode = st.mode;
        if (s == room->first && !st.tutorial) {
            // The counter is created at 0 only if absent, so entering a room again keeps the
            // failures counted so far.
            if (!flags_->get(room->failureFlag)) {
                flags_->set(room->failureFlag, 0);
            }
            st.roomText = room->curtain;
            if (s == 34 && !flags_->get("ObsessionDiscovered")) {
                flags_->set("ObsessionDiscovered", 0);
            }
        }
    }
    switch (st.blanks) {
        case Blanks::Unchanged:
            break;
        case Blanks::Reset:
            answerBar.resetAnswer();
            break;
        case Blanks::Length:
            answerBar.resetAnswer(st.blanksLength);
            break;
    }
    return st;
}

// Always true, so a rule can end with its own condition followed by && winNow(), which announces
// the win only when the condition holds. The callback runs before setAnswer has put the pick on
// the bar; calling load from inside it would let that last pick land in the next stage's bar.
bool LogicStormRules::winNow() {
    if (onWin) {
        onWin();
    }
    return true;
}

// Judges one letter against the letters already accepted. Only the first character of the trimmed
// pick is compared, so the tutorial's pieces offer a T where OBSESSION wants an O and are refused.
bool LogicStormRules::letterByLetter(std::string_view word, const std::string& pick) {
    const std::string t = trimmed(pick);
    const std::string& got = answerBar.receivedCharacters;
    if (t.empty() || !AnswerBarState::checkIfCharacterFitsNext(word, got, t.front())) {
        return false;
    }
    // The pick is not yet among the received letters, so the word is complete when all but its
    // last letter is there: for MIX, "MI" received and X picked. An empty word cannot get this
    // far, since no character fits it.
    if (got == word.substr(0, word.size() - 1)) {
        return winNow();
    }
    return true;
}

// Turns a pick into a number, records it under the question and applies the stage's acceptance
// rule. Yes is 1 and anything else 2, an age is its own value or 0 if unreadable, and a sentence
// is the position of the fragment it carries.
bool LogicStormRules::interrogation(int stage, std::string& pick) {
    const int question = stage + 1;
    const std::string t = trimmed(pick);
    const StageRow& row = *rowOf(stage);
    const Question& q = kQuestions[static_cast<std::size_t>(stage)];
    int answer = 0;
    if (q.kind == Kind::YesNo) {
        answer = startsWith(t, "Y") ? 1 : 2;
    } else if (q.kind == Kind::Age) {
        answer = integerOf(t).value_or(0);
    } else {
        answer = byFragment(t, row.fragments, row.at);
        // Tested before recording, so the refused option at stage 13, the one about the nurses,
        // leaves the record as it was.
        if (answer != 0 && answer == row.refusedOption) {
            return false;  // refused, and not recorded
        }
        if (answer == 0) {
            // Accepted unrecorded, unless the stage refuses any other text.
            return row.unmatched == Unmatched::Accepted && winNow();
        }
    }
    const bool consistent = interrogTracker.addAnswer(question, answer);
    // By now the answer is stored even if it is refused here. Stages marked Always ignore the
    // verdict, so an age at stage 1 is accepted whatever it is and limits the later ones.
    if (row.accepted == Accepted::Tracker && !consistent) {
        return false;
    }
    return winNow();
}

// The pair rules run twice, once per code. What has been received tells which turn it is, and the
// win comes with the second. Codes are looked for anywhere in the pick.
bool LogicStormRules::trips(int stage, const std::string& pick) {
    const std::string& got = answerBar.receivedCharacters;
    const auto any = [&](std::string_view text, std::initializer_list<std::string_view> codes) {
        return std::any_of(codes.begin(), codes.end(),
                           [&](std::string_view c) { return contains(text, c); });
    };
    const bool first = got.empty();
    switch (rowOf(stage)->rule) {
        case Rule::FirstPair:
            // The first pick may be either half of the pair, so it is accepted without a win.
            if (first) {
                return any(pick, {"HTS-054", "HTS-052", "HTS-046"});
            }
            // One of the two must be HTS-052 and the other HTS-054 or HTS-046. After HTS-046,
            // picking HTS-054 is refused and HTS-052 wins; after HTS-052, the same code again is
            // refused.
            if (contains(got, "HTS-052")) {
                return any(pick, {"HTS-054", "HTS-046"}) && winNow();
            }
            return any(got, {"HTS-054", "HTS-046"}) && contains(pick, "HTS-052") && winNow();
        case Rule::SingleReturn: {
            if (!any(pick, {"HTS-054", "HTS-052", "HTS-046"})) {
                return false;
            }
            // Skips the four characters "HTS-" and keeps the number: "HTS-052" is stored as 52.
            // The length test keeps substr from throwing on a short pick.
            const std::string number = pick.size() > 4 ? trimmed(pick.substr(4)) : std::string();
            interrogTracker.addAnswer(25, integerOf(number).value_or(0));
            return winNow();
        }
        case Rule::SecondPair:
            if (first) {
                return any(pick, {"HTS-050", "HTS-047"});
            }
            // The order is free, but each half asks for the other, so the same code cannot make up
            // the pair.
            if (contains(got, "HTS-050")) {
                return contains(pick, "HTS-047") && winNow();
            }
            return contains(got, "HTS-047") && contains(pick, "HTS-050") && winNow();
        case Rule::SecondReturn:
            // The stored number has lost its leading zero, so the end of the code is compared:
            // with 52 remembered, "HTS-052" is refused. This must come before the general test,
            // which would accept that code.
            if (endsWith(trimmed(pick), std::to_string(interrogTracker.getAnswer(25)))) {
                return false;  // that one has made a trip already
            }
            return any(pick, {"HTS-054", "HTS-052", "HTS-046"}) && winNow();
        default:
            return false;
    }
}

// Decides whether a pick is right and triggers the win on the last one, leaving the answer bar to
// setAnswer. The string may be rewritten on the way: a digit becomes its letter and a suspect's
// name turns to capitals, and that form is what the bar then receives.
bool LogicStormRules::judge(std::string& answr) {
    const int s = selectedGameScript;
    const StageRow* row = rowOf(s);
    if (row == nullptr) {
        return false;
    }
    switch (row->rule) {
        case Rule::Interrogation:
            return interrogation(s, answr);
        case Rule::Reveal: {
            // Slot 21 lies beyond the twenty questions and counts the picks made before this one.
            const int picks = interrogTracker.getAnswer(21);
            const std::string record =
                interrogTracker.questionNrToQuestionText(integerOf(trimmed(answr)).value_or(0));
            const std::size_t cut = record.find('\n');
            if (postToGroupChat && !record.empty()) {
                postToGroupChat(record.substr(0, cut));
                // Skips the second message when the record has no answer line after its break.
                if (cut != std::string::npos && cut + 1 < record.size()) {
                    postToGroupChat(record.substr(cut + 1));
                }
            }
            interrogTracker.addAnswer(21, picks + 1);
            // Every pick is accepted. The fifth finds 4 earlier ones and wins, in step with the
            // row's five blanks. A pick that is not a question number posts nothing but still
            // counts.
            return picks > 3 ? winNow() : true;
        }
        case Rule::LetterByLetter:
            return letterByLetter(row->word, answr);
        case Rule::DigitCipher: {
            const std::string t = trimmed(answr);
            if (t.size() != 1 || std::isdigit(static_cast<unsigned char>(t[0])) == 0) {
                return false;
            }
            const auto digit = static_cast<std::size_t>(t[0] - '0');
            // A 0 means the underscore only when eight characters are in, the length of CONTRACT.
            // Anywhere else it means the table's first letter.
            const bool underscore = digit == 0 && answerBar.receivedCharacters.size() == 8;
            // Rewritten before the letter check, so the bar shows and stores letters, which the
            // next comparison with the word depends on.
            answr = std::string(1, underscore ? '_' : kDigitTable[digit]);
            return letterByLetter(row->word, answr);
        }
        case Rule::FirstPair:
        case Rule::SingleReturn:
        case Rule::SecondPair:
        case Rule::SecondReturn:
            return trips(s, answr);
        case Rule::ExactPick:
            return answr == row->word && winNow();
        case Rule::NameSuspect: {
            const auto upper = [](std::string text) {
                std::transform(text.begin(), text.end(), text.begin(), [](char c) {
                    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                });
                return text;
            };
            answr = upper(std::move(answr));
            std::uint8_t named = 0;
            for (std::size_t i = 0; i < kSuspects.size(); ++i) {
                if (answr == upper(std::string(kSuspects[i]))) {
                    // Positions count from 1, matching load, and 0 stays for a name that is not in
                    // the list. The win below does not depend on a match.
                    named = static_cast<std::uint8_t>(i + 1);
                }
            }
            flags_->set(kSuspectFlag, named);
            return winNow();
        }
    }
    return false;
}

// Judges without touching the bar, but not without effects: it may rewrite the argument, change
// the record and the flags, post to the chat and announce a win.
bool LogicStormRules::checkAnswer(std::string& answr) {
    return judge(answr);
}

// Works on its own copy of the pick, so the rewriting done by the judge reaches the bar but not
// the caller. A refused pick leaves the bar unchanged.
bool LogicStormRules::setAnswer(std::string pick) {
    if (!checkAnswer(pick)) {
        return false;
    }
    answerBar.accept(pick);
    return true;
}

// Moves to the next stage and tells the caller how long to wait and whether the run is over. It
// neither loads that stage nor touches the bar.
Advance LogicStormRules::win() {
    const int won = selectedGameScript;
    Advance next;
    if (won == -1) {
        selectedGameScript = 0;
        next.delay = 0.5;
    } else if (won >= 0 && won <= 20) {
        ++selectedGameScript;
        // True only on leaving stage 20, when the number has just become 21, so Room 01 is played
        // as one run.
        next.runEnds = selectedGameScript > 20;
        next.delay = 0.8;
    } else if (won >= 21 && won <= 33) {
        ++selectedGameScript;
        // These are the last stages of Rooms 02 to 06 in kRooms; a change to the ranges there has
        // to be repeated here.
        next.runEnds = won == 23 || won == 25 || won == 26 || won == 31 || won == 33;
    } else {
        // After stage 35 the number becomes 36, for which roomOf finds no room, so a load there
        // returns a setup with nothing dealt.
        ++selectedGameScript;
        if (won == 34) {
            flags_->set("ObsessionDiscovered", 1);
        }
        next.runEnds = true;
    }
    return next;
}

void LogicStormRules::addToCounter(const char* flag) {
    const std::uint8_t now = flags_->get(flag).value_or(0);
    // A byte flag: it stops at 255 rather than wrapping round to "never failed".
    flags_->set(flag, now == 255 ? now : static_cast<std::uint8_t>(now + 1));
}

// Records a failure for the current stage's room without moving the stage. A number outside the
// rooms changes nothing.
void LogicStormRules::gameOver() {
    const int s = selectedGameScript;
    const Room* room = roomOf(s);
    if (room == nullptr) {
        return;
    }
    if (s == 34) {
        flags_->set("ObsessionDiscovered", 0);
    }
    addToCounter(room->failureFlag);
    if (s == 35) {
        // With the flag back at 0, the next load of the stage deals all ten suspects again.
        flags_->set(kSuspectFlag, 0);
    }
}

}  // namespace minigames
