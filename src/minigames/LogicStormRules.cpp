// The rooms, the stage table, the interrogation record and the judging of picks.
#include "minigames/LogicStormRules.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace minigames {

namespace {

// ---- the interrogation ------------------------------------------------------------------
// Question n is asked at stage n - 1. Sentence questions keep their options' numbers where
// they come back in other words (5 at 12, 13 at 17).
enum class Kind { YesNo, Age, Sentence };

struct Question {
    Kind kind;
    const char* asked;   // on the board
    const char* record;  // in the revealed record
    std::vector<const char*> options;
};

const std::vector<const char*> kLeftTheUnit = {
    "I could not stay once my sister was charged.",
    "I was asked to leave after an inquiry.",
    "I got a better offer elsewhere.",
    "Too much night work wore me down.",
};
const std::vector<const char*> kJoinedSecurity = {
    "The hours were less stressful.",
    "A friend from the unit found me the work.",
    "The pay was not bad.",
    "My transfer was approved.",
};
const std::vector<const char*> kCorlan = {
    "He got me into all of this.",
    "We train together outside.",
    "I cannot tell you why.",
};

const std::array<Question, 20> kQuestions = {{
    {Kind::YesNo,
     "Is your full name Ren Halloway?",
     "Participant HTS-055, is your full name Ren Halloway?",
     {}},
    {Kind::Age, "How old did you turn last month?", "How old did you turn last month?", {}},
    {Kind::YesNo,
     "Is your sister's name Maren Halloway?",
     "Is your sister's full name Maren Halloway?",
     {}},
    {Kind::YesNo,
     "Any close family besides your sister?",
     "Do you have any close family besides your sister?",
     {}},
    {Kind::Sentence, "Why did you leave the tactical unit?",
     "Why did you leave the police tactical unit a year ago?", kLeftTheUnit},
    {Kind::Sentence, "Why join a security division then?",
     "Why did you then join a private security division?", kJoinedSecurity},
    {Kind::YesNo,
     "Ever broken a non-disclosure agreement?",
     "Have you ever broken a non-disclosure agreement?",
     {}},
    {Kind::YesNo,
     "Do you plan to leak company files?",
     "Do you plan to leak company information?",
     {}},
    {Kind::Age,
     "How old were you at the police academy?",
     "How old were you when you joined the police academy?",
     {}},
    {Kind::Age, "How old are you now?", "How old are you now?", {}},
    {Kind::YesNo,
     "Did your sister's record end your career?",
     "Did your sister's criminal record end your police career?",
     {}},
    {Kind::Sentence, "Once more: why did you leave the unit?",
     "Once more: why did you leave the police tactical unit?", kLeftTheUnit},
    {Kind::Sentence, "Why are you so often in touch with Corlan?",
     "Why are you in such frequent contact with Corlan Dreth?", kCorlan},
    {Kind::Sentence,
     "Why did Wenna begin to cooperate?",
     "Why did Wenna Hale begin to cooperate with you?",
     {"She wanted to work with the nurses.", "She needed our help.",
      "She was afraid for her family."}},
    {Kind::YesNo, "Have you ever been to Castavia?", "Have you ever been to Castavia?", {}},
    {Kind::YesNo,
     "Any contact with a Castavian group?",
     "Have you had contact with any Castavian organisation?",
     {}},
    {Kind::Sentence, "Again: why keep in touch with Corlan?",
     "Again: why do you keep in touch with Corlan Dreth?", kCorlan},
    {Kind::YesNo,
     "Did your sister know of the arrangements?",
     "Was your sister aware of the arrangements?",
     {}},
    {Kind::YesNo,
     "Did her record cost you your badge?",
     "Did your sister's record cost you your badge?",
     {}},
    {Kind::Sentence,
     "Does your wife dislike risky assignments?",
     "Does your wife dislike your risky assignments?",
     {"She does not like it.", "She does not mind.", "My wife does not exist."}},
}};

// The pieces of a sentence question, in a given order of its options (1-based); option 1
// of question 17 drops its full stop, as the pick's check reads it.
std::vector<std::string> sentences(int question, std::initializer_list<int> order) {
    std::vector<std::string> out;
    for (const int option : order) {
        std::string s = kQuestions[static_cast<std::size_t>(question - 1)]
                            .options[static_cast<std::size_t>(option - 1)];
        if (question == 17 && option == 1 && !s.empty() && s.back() == '.') {
            s.pop_back();
        }
        out.push_back(std::move(s));
    }
    return out;
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool contains(std::string_view s, std::string_view part) {
    return s.find(part) != std::string_view::npos;
}

// The option whose fixed fragment the pick carries (1-based), or 0.
int byFragment(std::string_view pick, std::initializer_list<std::string_view> fragments,
               bool atStart) {
    int n = 1;
    for (const std::string_view f : fragments) {
        if (atStart ? startsWith(pick, f) : endsWith(pick, f)) {
            return n;
        }
        ++n;
    }
    return 0;
}

std::optional<int> integerOf(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc{} || ptr != end) {
        return std::nullopt;
    }
    return value;
}

const std::array<Room, 9> kRooms = {{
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

const std::array<const char*, 10> kSuspects = {"Isobra", "Mirra", "Jorvek", "Roskel", "Wenna",
                                               "Corlan", "Tavik", "Nadric", "Hevrin", "Sivanne"};

constexpr std::string_view kCipherWord = "CONTRACT_KILLING";

}  // namespace

std::string trimmed(std::string_view text) {
    const auto space = [](char c) {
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
    if (const auto it = values_.find(flag); it != values_.end()) {
        return it->second;
    }
    return base_ != nullptr ? base_->get(flag) : std::nullopt;
}

void LogicStormFlagMap::set(std::string_view flag, std::uint8_t value) {
    values_.insert_or_assign(std::string(flag), value);
}

// ---- the record -------------------------------------------------------------------------

bool MiniInterrogationGameAnswerTracker::addAnswer(int questionNr, int answerNr) {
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
            consistent = answerNr < ans(2);
            break;
        case 10:
            consistent = answerNr == ans(2);
            break;
        case 11:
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
            consistent = ans(4) == 1 || (ans(4) == 2 && answerNr == 3);
            break;
        default:
            break;
    }
    if (questionNr >= 1 && questionNr <= kSlots) {
        answers[static_cast<std::size_t>(questionNr - 1)] = answerNr;
    }
    return consistent;
}

int MiniInterrogationGameAnswerTracker::getAnswer(int questionNr) const {
    if (questionNr < 1 || questionNr > kSlots) {
        return 0;
    }
    return answers[static_cast<std::size_t>(questionNr - 1)];
}

std::string MiniInterrogationGameAnswerTracker::questionNrToQuestionText(int question) const {
    if (question < 1 || question > 20) {
        return {};
    }
    const Question& q = kQuestions[static_cast<std::size_t>(question - 1)];
    const int a = getAnswer(question);
    std::string out = std::string("Q: ") + q.record + "\n";
    switch (q.kind) {
        case Kind::YesNo:
            out += a == 1 ? "A: Yes" : "A: No";
            break;
        case Kind::Age:
            out += "A: " + std::to_string(a);
            break;
        case Kind::Sentence:
            if (a >= 1 && a <= static_cast<int>(q.options.size())) {
                out += std::string("A: ") + q.options[static_cast<std::size_t>(a - 1)];
            }
            break;
    }
    return out;
}

// ---- the answer bar ---------------------------------------------------------------------

void AnswerBarState::resetAnswer() {
    receivedCharacters.clear();
    text.assign(static_cast<std::size_t>(std::max(0, targetWordLength)), '_');
}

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
            receivedCharacters += trimmed(pick);
            text = receivedCharacters +
                   blanks(targetWordLength - static_cast<int>(receivedCharacters.size()), "_");
            break;
        case 2:
            receivedCharacters += pick;
            --targetWordLength;
            text = receivedCharacters + blanks(targetWordLength, "_");
            break;
        case 3:
            --targetWordLength;
            receivedCharacters += pick;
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

LogicStormRules LogicStormRules::copyOn(LogicStormFlags& flags) const {
    LogicStormRules copy(*this);
    copy.flags_ = &flags;
    copy.onWin = nullptr;
    copy.postToGroupChat = nullptr;
    return copy;
}

StageSetup LogicStormRules::load(bool full) {
    const int s = selectedGameScript;
    StageSetup st;
    st.stage = s;
    const Room* room = roomOf(s);
    if (room == nullptr) {
        return st;  // no such stage: nothing to deal
    }
    const auto set = [&](std::string question, float seconds, int mode, Blanks blanks, int length,
                         int path, std::vector<std::string> pieces) {
        st.question = std::move(question);
        st.seconds = seconds;
        st.mode = mode;
        st.blanks = blanks;
        st.blanksLength = length;
        st.path = path;
        st.pieces = std::move(pieces);
    };
    const std::vector<std::string> yesNo = {"Yes", "No"};
    const std::vector<std::string> noYes = {"No", "Yes"};
    const auto word = [](std::string_view w) {
        return static_cast<int>(w.size());
    };
    if (s >= 0 && s <= 19) {
        const std::string q = kQuestions[static_cast<std::size_t>(s)].asked;
        switch (s) {
            case 0:
            case 2:
            case 3:
            case 6:
            case 10:
            case 14:
            case 15:
            case 18:
                set(q, 15, 0, Blanks::Reset, 0, 0, yesNo);
                break;
            case 7:
            case 17:
                set(q, 15, 0, Blanks::Reset, 0, 0, noYes);
                break;
            case 1:
                set(q, 15, 0, Blanks::Reset, 0, 0, {"27", "31", "25", "28"});
                break;
            case 8:
                set(q, 15, 0, Blanks::Reset, 0, 0, {"27", "28", "22", "21"});
                break;
            case 9:
                set(q, 15, 0, Blanks::Reset, 0, 0, {"25", "31", "27", "28"});
                break;
            case 4:
                set(q, 40, 0, Blanks::Reset, 0, 1, sentences(5, {1, 2, 3, 4}));
                break;
            case 5:
                set(q, 30, 0, Blanks::Reset, 0, 1, sentences(6, {1, 2, 3, 4}));
                break;
            case 11:
                set(q, 30, 0, Blanks::Reset, 0, 1, sentences(12, {4, 2, 3, 1}));
                break;
            case 12:
                set(q, 30, 0, Blanks::Reset, 0, 1, sentences(13, {1, 2, 3}));
                break;
            case 13:
                set(q, 30, 0, Blanks::Reset, 0, 1, sentences(14, {1, 2, 3}));
                break;
            case 16:
                set(q, 30, 0, Blanks::Reset, 0, 1, sentences(17, {3, 2, 1}));
                break;
            case 19:
                set(q, 30, 0, Blanks::Reset, 0, 1, sentences(20, {1, 2, 3}));
                break;
            default:
                break;
        }
    }
    const auto tripSet = [this]() -> std::vector<std::string> {
        if (flags_->get("Game5_MirraPlays") == std::optional<std::uint8_t>(1)) {
            return {"HTS-046", "HTS-047", "HTS-050", "HTS-052"};
        }
        return {"HTS-047", "HTS-050", "HTS-052", "HTS-054"};
    };
    switch (s) {
        case -1:
            set("Tutorial", 5940, 0, Blanks::Unchanged, 0, 1,
                {"Tutorial Time", "Tutorial Time", "Tutorial Time", "Tutorial Time"});
            st.tutorial = true;
            break;
        case 20: {
            std::vector<std::string> numbers;
            // The question numbers with a space on each side, written out as the board shows
            // them.
            for (const char* n : {" 1 ", " 2 ", " 3 ", " 4 ", " 5 ", " 6 ", " 7 ", " 8 ", " 9 ",
                                  " 11 ", " 13 ", " 14 ", " 15 ", " 16 ", " 18 ", " 20 "}) {
                numbers.emplace_back(n);
            }
            set("Pick 5 of your answers to divulge.", 60, 2, Blanks::Length, 5, 2,
                std::move(numbers));
            break;
        }
        case 21:
            set("What should she do with the pills?", 360, 1, Blanks::Length, word("CRUSH"), 0,
                {"H", "R", "Y", "C", "S", "U"});
            break;
        case 22:
            set("What should she do with the resulting powder of the 4 pills?", 360, 1,
                Blanks::Length, word("MIX"), 0, {"M", "C", "Y", "X", "I"});
            break;
        case 23:
            set("Finally, what should she do with the mixture?", 360, 1, Blanks::Length,
                word("DIVIDE"), 0, {"D", "D", "I", "I", "E", "V"});
            break;
        case 24:
            set("Take __ cards from the deck and ____ them.", 360, 1, Blanks::Length, 2, 0,
                {"0", "8", "3", "1", "5", "7", "9", "0"});
            break;
        case 25:
            set("Take 05 cards from the deck and ____ them.", 360, 1, Blanks::Length, word("FLIP"),
                0, {"F", "L", "I", "P", "H", "A", "T", "C"});
            break;
        case 26: {
            std::vector<std::string> digits;
            for (std::size_t i = 0; i < kCipherWord.size(); ++i) {
                const char c = kCipherWord[i];
                const std::size_t d = c == '_' ? 0 : kDigitTable.find(c);
                digits.push_back(std::to_string(d));
            }
            set("What was Nadric Pell's true profession?", 540, 1, Blanks::Length,
                word(kCipherWord), 2, std::move(digits));
            break;
        }
        case 27:
            set("Who should take the 1st trip?", 300, 3, Blanks::Length, 2, 3, tripSet());
            break;
        case 28:
            set("Who should take the 2nd trip?", 300, 0, Blanks::Length, 7, 3, tripSet());
            break;
        case 29:
            set("Who should take the 3rd trip?", 300, 3, Blanks::Length, 2, 3, tripSet());
            break;
        case 30:
            set("Who should take the 4th trip?", 300, 0, Blanks::Length, 7, 3, tripSet());
            break;
        case 31:
            set("Who should take the 5th trip?", 300, 3, Blanks::Length, 2, 3,
                {"HTS-046", "HTS-047", "HTS-050", "HTS-052", "HTS-054"});
            break;
        case 32:
            set("What is the code of the boathouse lock?", 300, 1, Blanks::Length, 3, 2,
                {"9", "4", "1", "6", "7", "0", "3", "2", "8", "5", "7", "1", "4", "6"});
            break;
        case 33:
            set("What door is Sivanne behind?", 300, 0, Blanks::Reset, 0, 0, {"11", "13", "14"});
            break;
        case 34:
            set("Why was Solenne Aubrec killed?", 540, 1, Blanks::Length, word("OBSESSION"), 0,
                {"N", "O", "I", "O", "B", "S", "S", "E", "S"});
            break;
        case 35: {
            if (!flags_->get(kSuspectFlag)) {
                flags_->set(kSuspectFlag, 0);
            }
            const int named = *flags_->get(kSuspectFlag);
            std::vector<std::string> offered;
            for (int i = 0; i < static_cast<int>(kSuspects.size()); ++i) {
                if (i + 1 != named || named < 2) {
                    offered.emplace_back(kSuspects[static_cast<std::size_t>(i)]);
                }
            }
            set("Name the murderer...", 300, 0, Blanks::Reset, 0, 4, std::move(offered));
            break;
        }
        default:
            break;
    }
    if (s == 20 && full && postToGroupChat) {
        postToGroupChat("Revealing HTS-055\u2019s selected answers\u2026");
    }
    if (full || st.tutorial) {
        answerBar.mode = st.mode;
        if (s == room->first && !st.tutorial) {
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

bool LogicStormRules::winNow() {
    if (onWin) {
        onWin();
    }
    return true;
}

bool LogicStormRules::letterByLetter(std::string_view word, const std::string& pick) {
    const std::string t = trimmed(pick);
    const std::string& got = answerBar.receivedCharacters;
    if (t.empty() || !AnswerBarState::checkIfCharacterFitsNext(word, got, t.front())) {
        return false;
    }
    if (got == word.substr(0, word.size() - 1)) {
        return winNow();
    }
    return true;
}

bool LogicStormRules::interrogation(int stage, std::string& pick) {
    const int question = stage + 1;
    const std::string t = trimmed(pick);
    const Question& q = kQuestions[static_cast<std::size_t>(stage)];
    int answer = 0;
    bool always = true;
    switch (stage) {
        case 0:
        case 2:
        case 8:
        case 9:
        case 10:
        case 18:
            always = false;
            break;
        case 4:
        case 11:
        case 16:
        case 19:
            always = false;
            break;
        default:
            break;
    }
    if (q.kind == Kind::YesNo) {
        answer = startsWith(t, "Y") ? 1 : 2;
    } else if (q.kind == Kind::Age) {
        answer = integerOf(t).value_or(0);
    } else {
        switch (stage) {
            case 4:
            case 11:
                answer = byFragment(t, {"I could", "I was", "I got", "Too much"}, true);
                if (answer == 0) {
                    return false;
                }
                break;
            case 5:
                answer = byFragment(t, {"stressful.", "work.", "bad.", "approved."}, false);
                break;
            case 12:
                answer = byFragment(t, {"all of this.", "outside.", "why."}, false);
                break;
            case 13:
                if (endsWith(t, "nurses.")) {
                    return false;  // refused, and not recorded
                }
                answer = endsWith(t, "help.") ? 2 : endsWith(t, "family.") ? 3 : 0;
                break;
            case 16:
                answer = byFragment(t, {"all of this", "outside.", "why."}, false);
                if (answer == 0) {
                    return false;
                }
                break;
            case 19:
                answer = byFragment(t, {"like it.", "mind.", "exist."}, false);
                if (answer == 0) {
                    return false;
                }
                break;
            default:
                break;
        }
        if (answer == 0) {
            return winNow();  // accepted, not recorded
        }
    }
    const bool consistent = interrogTracker.addAnswer(question, answer);
    if (!always && !consistent) {
        return false;
    }
    return winNow();
}

bool LogicStormRules::trips(int stage, const std::string& pick) {
    const std::string& got = answerBar.receivedCharacters;
    const auto any = [&](std::string_view text, std::initializer_list<std::string_view> codes) {
        return std::any_of(codes.begin(), codes.end(),
                           [&](std::string_view c) { return contains(text, c); });
    };
    const bool first = got.empty();
    switch (stage) {
        case 27:
        case 31:
            if (first) {
                return any(pick, {"HTS-054", "HTS-052", "HTS-046"});
            }
            if (contains(got, "HTS-052")) {
                return any(pick, {"HTS-054", "HTS-046"}) && winNow();
            }
            return any(got, {"HTS-054", "HTS-046"}) && contains(pick, "HTS-052") && winNow();
        case 28: {
            if (!any(pick, {"HTS-054", "HTS-052", "HTS-046"})) {
                return false;
            }
            const std::string number = pick.size() > 4 ? trimmed(pick.substr(4)) : std::string();
            interrogTracker.addAnswer(25, integerOf(number).value_or(0));
            return winNow();
        }
        case 29:
            if (first) {
                return any(pick, {"HTS-050", "HTS-047"});
            }
            if (contains(got, "HTS-050")) {
                return contains(pick, "HTS-047") && winNow();
            }
            return contains(got, "HTS-047") && contains(pick, "HTS-050") && winNow();
        case 30:
            if (endsWith(trimmed(pick), std::to_string(interrogTracker.getAnswer(25)))) {
                return false;  // that one has made a trip already
            }
            return any(pick, {"HTS-054", "HTS-052", "HTS-046"}) && winNow();
        default:
            return false;
    }
}

bool LogicStormRules::judge(std::string& answr) {
    const int s = selectedGameScript;
    if (s >= 0 && s <= 19) {
        return interrogation(s, answr);
    }
    switch (s) {
        case -1:
            return letterByLetter("OBSESSION", answr);
        case 20: {
            const int picks = interrogTracker.getAnswer(21);
            const std::string record =
                interrogTracker.questionNrToQuestionText(integerOf(trimmed(answr)).value_or(0));
            const std::size_t cut = record.find('\n');
            if (postToGroupChat && !record.empty()) {
                postToGroupChat(record.substr(0, cut));
                if (cut != std::string::npos && cut + 1 < record.size()) {
                    postToGroupChat(record.substr(cut + 1));
                }
            }
            interrogTracker.addAnswer(21, picks + 1);
            return picks > 3 ? winNow() : true;
        }
        case 21:
            return letterByLetter("CRUSH", answr);
        case 22:
            return letterByLetter("MIX", answr);
        case 23:
            return letterByLetter("DIVIDE", answr);
        case 24:
            return letterByLetter("05", answr);
        case 25:
            return letterByLetter("FLIP", answr);
        case 26: {
            const std::string t = trimmed(answr);
            if (t.size() != 1 || std::isdigit(static_cast<unsigned char>(t[0])) == 0) {
                return false;
            }
            const auto digit = static_cast<std::size_t>(t[0] - '0');
            const bool underscore = digit == 0 && answerBar.receivedCharacters.size() == 8;
            answr = std::string(1, underscore ? '_' : kDigitTable[digit]);
            return letterByLetter(kCipherWord, answr);
        }
        case 27:
        case 28:
        case 29:
        case 30:
        case 31:
            return trips(s, answr);
        case 32:
            return letterByLetter(kLockCode, answr);
        case 33:
            return answr == "13" && winNow();
        case 34:
            return letterByLetter("OBSESSION", answr);
        case 35: {
            std::transform(answr.begin(), answr.end(), answr.begin(), [](char c) {
                return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            });
            std::uint8_t named = 0;
            for (std::size_t i = 0; i < kSuspects.size(); ++i) {
                std::string upper = kSuspects[i];
                std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
                    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                });
                if (answr == upper) {
                    named = static_cast<std::uint8_t>(i + 1);
                }
            }
            flags_->set(kSuspectFlag, named);
            return winNow();
        }
        default:
            return false;
    }
}

bool LogicStormRules::checkAnswer(std::string& answr) {
    return judge(answr);
}

bool LogicStormRules::setAnswer(std::string pick) {
    if (!checkAnswer(pick)) {
        return false;
    }
    answerBar.accept(pick);
    return true;
}

Advance LogicStormRules::win() {
    const int won = selectedGameScript;
    Advance next;
    if (won == -1) {
        selectedGameScript = 0;
        next.delay = 0.5;
    } else if (won >= 0 && won <= 20) {
        ++selectedGameScript;
        next.runEnds = selectedGameScript > 20;
        next.delay = 0.8;
    } else if (won >= 21 && won <= 33) {
        ++selectedGameScript;
        next.runEnds = won == 23 || won == 25 || won == 26 || won == 31 || won == 33;
    } else {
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
        flags_->set(kSuspectFlag, 0);
    }
}

}  // namespace minigames
