// The line scanner: tags, strings and escapes, the two-slash rule, numbers, and lines that
// send nothing.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "script/Utf8.h"

#include "script/CommandScriptInterpreter.h"
#include "support/CaseName.h"

namespace {

using script::scanCommandLine;
using script::ScannedLine;
using script::ScriptArgs;

// Runs single script lines through scanCommandLine and checks the ScannedLine that comes back,
// then checks the UTF-8 helpers on their own. Each ScanCase row holds a line and what the scanner
// should make of it, and the parameterised test reads one row per run. The defaults let a row stop
// after `sends` when it opens no section and holds no bad number. The tests after the table cover
// the wording of problems and what may interrupt a long text, and the last three cover letter
// case, encoding and the repair of bad bytes. No test leaves state behind for another.
struct ScanCase {
    const char* line;
    const char* actor;
    const char* command;
    ScriptArgs args;
    bool sends;
    int conditionals = 0;
    bool badNumber = false;
};

// Shown as its line where a case fails, not as its bytes.
void PrintTo(const ScanCase& c, std::ostream* out) {
    *out << c.line;
}

// Empty because the rows need no set-up; it only gives TEST_P its parameter type.
class ScannerCases : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScannerCases, ScansLikeTheInterpreter) {
    const ScanCase& c = GetParam();
    const ScannedLine s = scanCommandLine(c.line);
    EXPECT_EQ(s.badNumber, c.badNumber) << c.line;
    EXPECT_EQ(s.sends, c.sends) << c.line;
    EXPECT_EQ(s.conditionals, c.conditionals) << c.line;
    // Tags and arguments are compared only for a line that sends or opens a section. In the other
    // rows the empty strings are fillers, so nothing is claimed about what the scanner leaves in
    // those fields.
    if (c.sends || c.conditionals > 0) {
        EXPECT_EQ(s.actorTag, c.actor) << c.line;
        EXPECT_EQ(s.commandTag, c.command) << c.line;
        EXPECT_EQ(s.args, c.args) << c.line;
    }
}

using std::int32_t;
using S = std::string;

// Arguments compare by type as well as value: 2 must come back as an int32_t and 1.5 as a float.
// Blanks inside a number vanish, so `1 2, - 3` gives 12 and -3. A tag keeps its upper-case letters
// alone, which turns `Tavik 2` into `T`. Two slashes cut the line even inside quotes, and `/\/` is
// how a text holds them. The lowest integer is written as -2147483647 - 1 because 2147483648 does
// not fit an int32_t before the minus is applied.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScannerCases,
    ::testing::Values(
        ScanCase{R"(VELKO:SAYS("Hello, world");)", "VELKO", "SAYS", {S("Hello, world")}, true},
        ScanCase{"GAME:SLEEP(1.5);", "GAME", "SLEEP", {1.5f}, true},
        ScanCase{"GAME:SLEEP(2);", "GAME", "SLEEP", {int32_t{2}}, true},
        ScanCase{"GAME:JUMP_CMDLINE(-3);", "GAME", "JUMP_CMDLINE", {int32_t{-3}}, true},
        ScanCase{R"(GAME:FLAG_SETVALUE("seenIntro", 1);)",
                 "GAME",
                 "FLAG_SETVALUE",
                 {S("seenIntro"), int32_t{1}},
                 true},
        ScanCase{R"(  Tavik 2:SAYS("x");  )", "T", "SAYS", {S("x")}, true},
        ScanCase{R"(GROUPCHAT01:SAYS("x");)", "GROUPCHAT", "SAYS", {S("x")}, true},
        ScanCase{R"(ÉLAN:SAYS("x");)", "ÉLAN", "SAYS", {S("x")}, true},
        ScanCase{
            R"(TAVIK:SAYS("say \"hi\" \\ ok");)", "TAVIK", "SAYS", {S(R"(say "hi" \ ok)")}, true},
        ScanCase{R"(TAVIK:SAYS("see a//b");)", "", "", {}, false},
        ScanCase{R"(TAVIK:SAYS("see a/\/b");)", "TAVIK", "SAYS", {S("see a//b")}, true},
        ScanCase{R"(TAVIK:SAYS("x")// note;)", "", "", {}, false},
        ScanCase{"GAME:SLEEP(1 2, - 3);", "GAME", "SLEEP", {int32_t{12}, int32_t{-3}}, true},
        ScanCase{"GAME:X(1,2.5,\"t\");", "GAME", "X", {int32_t{1}, 2.5f, S("t")}, true},
        ScanCase{"GAME:X();", "GAME", "X", {}, true},
        ScanCase{R"(GAME:X("a"); PLAYER:SAYS("b");)", "GAME", "X", {S("a")}, true},
        ScanCase{R"(GAME:FLAG_IFVALUE("a", 1){)",
                 "GAME",
                 "FLAG_IFVALUE",
                 {S("a"), int32_t{1}},
                 false,
                 1},
        ScanCase{R"(GAME:X("a"))", "", "", {}, false},
        ScanCase{R"(GAME:X("a);)", "", "", {}, false},
        ScanCase{R"(GAME:X("a";)", "", "", {}, false},
        ScanCase{"just some free text", "", "", {}, false}, ScanCase{"   ", "", "", {}, false},
        ScanCase{"// GAME:SLEEP(1);", "", "", {}, false},
        ScanCase{"GAME:SLEEP(-);", "", "", {}, false, 0, true},
        ScanCase{"GAME:SLEEP(1-2);", "", "", {}, false, 0, true},
        ScanCase{"GAME:SLEEP(2147483648);", "", "", {}, false, 0, true},
        ScanCase{"GAME:SLEEP(-2147483648);", "GAME", "SLEEP", {int32_t{-2147483647 - 1}}, true},
        ScanCase{"GAME:SLEEP(1.2.3);", "", "", {}, false, 0, true}),
    testing_support::CaseNamedBy<&ScanCase::line>());

TEST(Scanner, NamesWhatKeepsALineFromSending) {
    EXPECT_EQ(scanCommandLine(R"(GAME:X("a"))").problem, "missing ';' after the argument list");
    EXPECT_EQ(scanCommandLine(R"(GAME:X("a);)").problem, "unclosed string");
    EXPECT_EQ(scanCommandLine(R"(GAME:X(1;)").problem, "unclosed argument list");
    // A cut by two slashes is told by its own flag, here even though the slashes stand inside a
    // quoted text.
    EXPECT_TRUE(scanCommandLine(R"(TAVIK:SAYS("a//b");)").cutByComment);
    EXPECT_EQ(scanCommandLine("GAME:SLEEP(-);").problem, R"("-" is not a valid 32-bit integer)");
}

// A long text is taken in runs of plain bytes: whatever ends a run (a quote, an escape, two
// slashes, a character beyond ASCII) is seen wherever it stands in the text.
TEST(Scanner, WhatEndsARunOfTextIsSeenAtEveryPlace) {
    struct Stop {
        const char* written;  // as it stands in the line
        const char* read;     // what the text holds for it
        bool cutsTheLine;
    };
    const std::vector<Stop> stops{
        {"\\\"", "\"", false},           {"\\\\", "\\", false}, {"/", "/", false},
        {"\xc3\xa9", "\xc3\xa9", false}, {"//", "", true},
    };
    for (const Stop& stop : stops) {
        // The filler adds up to 20 bytes, so the stop is tried at 21 places, from right after the
        // opening quote to right before the closing one.
        for (std::size_t at = 0; at <= 20; ++at) {
            const std::string before(at, 'a');
            const std::string after(20 - at, 'b');
            const std::string line = "VELKO:SAYS(\"" + before + stop.written + after + "\");";
            const ScannedLine s = scanCommandLine(line);
            if (stop.cutsTheLine) {
                EXPECT_TRUE(s.cutByComment) << line;
                // `VELKO:SAYS("` is 12 bytes long, so the first slash has offset 12 + at, and the
                // expected column is one more: 13 when at is 0.
                EXPECT_EQ(s.endColumn, 12 + at + 1) << line;
                continue;
            }
            EXPECT_TRUE(s.sends) << line;
            // Must stop the test on failure, since the next line reads args[0].
            ASSERT_EQ(s.args.size(), 1U) << line;
            EXPECT_EQ(std::get<std::string>(s.args[0]), before + stop.read + after) << line;
        }
    }
}

TEST(Utf8, UpperCaseIsUnicodesOwnCategory) {
    // The last entry, 0x110000, is one past the highest Unicode code point and must be answered
    // with false.
    const std::pair<char32_t, bool> cases[] = {
        {U'A', true},          {U'a', false},     {U'1', false},      {U'\u00C4', true},
        {U'\u00E4', false},    {U'\u03A3', true}, {U'\u01C5', false},  // titlecase, not upper
        {U'\u2160', false},  // Roman numeral one: a number, though it has a lower case
        {U'\u24B6', false},  // circled A: a symbol
        {U'\U0001D400', true}, {0x110000, false},
    };
    for (const auto& [c, upper] : cases) {
        EXPECT_EQ(script::isUpperCaseLetter(c), upper) << std::hex << static_cast<unsigned>(c);
    }
}

// Every length of sequence, at its edges, reads back as the code point it was made from.
TEST(Utf8, EncodedCodePointsDecodeToThemselves) {
    // The values sit on both sides of each change in length: 0x7F and 0x80 for one and two bytes,
    // 0x7FF and 0x800 for two and three, 0xFFFF and 0x10000 for three and four.
    for (const char32_t c : {U'\0', U'\x7F', U'\x80', U'\x7FF', U'\x800', U'\xFFFD', U'\xFFFF',
                             U'\U00010000', U'\U0001F600', U'\U0010FFFF'}) {
        std::string bytes;
        script::appendUtf8(bytes, c);
        const script::CodePoint read = script::decodeAt(bytes, 0);
        EXPECT_EQ(read.value, c) << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(read.length, bytes.size()) << std::hex << static_cast<unsigned>(c);
    }
}

TEST(Utf8, BytesThatAreNoUtf8BecomeTheReplacementCharacter) {
    // Each bad byte becomes its own U+FFFD (EF BF BD), so the three bytes of a surrogate give
    // three of them. `firstBad` is a byte offset, or npos for valid text. Some literals are split
    // because a hex escape takes in every hex digit after it: `\xE9` followed directly by
    // `89abcdef` would be read as one escape.
    const struct {
        std::string in;
        std::size_t firstBad;
        std::string out;
    } cases[] = {
        {"plain", std::string::npos, "plain"},
        {"caf\xC3\xA9", std::string::npos, "caf\xC3\xA9"},
        {"caf\xE9!", 3, "caf\xEF\xBF\xBD!"},
        {"\xC0\x80", 0, "\xEF\xBF\xBD\xEF\xBF\xBD"},                    // an over-long NUL
        {"a\xED\xA0\x80", 1, "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"end\xE2\x82", 3, "end\xEF\xBF\xBD\xEF\xBF\xBD"},              // cut short
        // Past the runs of eight plain bytes taken at once: the bad byte at each place of a run.
        {"12345678\xE9", 8, "12345678\xEF\xBF\xBD"},
        {"1234567\xE9"
         "89abcdef",
         7,
         "1234567\xEF\xBF\xBD"
         "89abcdef"},
        {"123456789abcdef\xE9"
         "0",
         15,
         "123456789abcdef\xEF\xBF\xBD"
         "0"},
        {"12345678caf\xC3\xA9 12345678\xFF", 22, "12345678caf\xC3\xA9 12345678\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(script::firstInvalidUtf8(c.in), c.firstBad) << c.in;
        const std::string out = script::validUtf8(c.in);
        EXPECT_EQ(out, c.out) << c.in;
        // The repaired text must itself pass the check, whether or not anything was replaced.
        EXPECT_EQ(script::firstInvalidUtf8(out), std::string::npos);
    }
}

}  // namespace
