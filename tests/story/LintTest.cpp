// The story linter: one fault a line in a fixture and what it must say of each.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Files.h"
#include "support/TempFolder.h"
#include "tools/story/StoryLint.h"

namespace {

// Lints fixture stories and the demo, and compares the printed findings and the returned counts
// with tables. The tests share the scene file and the helper expectFindings, which only proves
// that the expected findings are present; the counts checked beside it catch surplus ones. Other
// tests read the demo's scripts directly for the placing of saves, compare the command reference
// with its committed copy, and try file arguments, JSON output and warnings taken as errors. Tests
// that need files of their own make them in a temporary folder.
const std::string fixture = std::string(KELVANE_TESTS_DIR) + "/story/fixtures/lint";
const std::string scene = std::string(KELVANE_RESOURCES_DIR) + "/Scenes/Scene_01_Smartphone.xml";

// `message` is a part of the finding's text, not the whole of it, so a row can stop before details
// it does not care about.
struct Expected {
    int line;
    const char* kind;
    const char* message;
};

// Each expected finding stands in the linter's output at its file and line.
void expectFindings(const std::string& text, const std::string& file,
                    const std::vector<Expected>& table) {
    for (const Expected& e : table) {
        const std::string prefix = file + ":" + std::to_string(e.line) + ":";
        bool found = false;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            // Place, kind and message must all stand on the same output line. Surplus findings go
            // unnoticed here, which is why the callers compare the counts as well.
            found = found || (line.starts_with(prefix) &&
                              line.find(std::string(": ") + e.kind + ": ") != std::string::npos &&
                              line.find(e.message) != std::string::npos);
        }
        EXPECT_TRUE(found) << "line " << e.line << " should say " << e.kind << ": " << e.message
                           << "\n"
                           << text;
    }
}

TEST(StoryLint, ReportsEachFaultWhereItStands) {
    std::ostringstream out;
    const story::LintCounts counts = story::lintStory(fixture, scene, out);
    const std::string text = out.str();
    const std::string file = fixture + "/CommandScripts/MAIN/MainScript01.cMsg";
    const std::vector<Expected> table{
        {3, "error", "missing ';' after the argument list; the line sends nothing"},
        {4, "error", "unclosed string; the line sends nothing"},
        {5, "error", "two slashes end the line here; the line sends nothing"},
        {6, "error", "\"1-2\" is not a valid 32-bit integer; the line sends nothing"},
        {7, "warning", "the tag \"GROUPCHAT01\" reads as \"GROUPCHAT\""},
        {7, "error", "no actor bears the tag \"GROUPCHAT\""},
        {8, "error", "no actor bears the tag \"NOBODY\""},
        {9, "error",
         "VELKO does not know the command DANCE (`kelvane-story commands` lists what it knows)"},
        {10, "error",
         "VELKO:SAYS takes (text) or (text, number) or (text, text) or (text, text, number), "
         "not (integer, integer, integer): against the nearest, (text, text, number), argument "
         "1, 1, is an integer where a text goes"},
        {11, "error", "no script \"MAIN/Nowhere.cMsg\" in CommandScripts/"},
        {12, "error", "\"../outside.cMsg\" leaves CommandScripts/"},
        {13, "error",
         "JUMP_CMDLINE(500) reads on at line 502, past the end of the file (26 lines)"},
        {14, "error", "no picture \"missing.png\" in CommandScriptsImages/"},
        {15, "error", "no sound file \"Sounds/missing.ogg\" in the asset folder"},
        {16, "error", "\"HAPPY_END\" is not one of the seven endings"},
        {17, "error", "\"13/02/2021 08:00\" is not a date in the form yyyy-MM-dd HH:mm"},
        {18, "error", "a CHOICE needs a panel and at least two options"},
        {19, "error", "FLAG_IFVALUE ends with ';'"},
        {20, "error", "this '}' closes nothing"},
        {21, "error", "this '{' is never closed"},
        {22, "warning",
         "a brace on this line counts as a section brace whenever its section is skipped"},
        {25, "error", "byte 0xE9 is not UTF-8; the game reads it as U+FFFD"},
        {26, "error", "Logic Storm has no stage 36 (stages are -1 to 35)"},
    };
    expectFindings(text, file, table);
    EXPECT_EQ(counts.warnings, 2) << text;
    EXPECT_EQ(counts.errors, static_cast<int>(table.size()) - 2) << text;
    EXPECT_EQ(text.find(file + ":24:"), std::string::npos)
        << "a jump after a comment returns past itself; lint has nothing to say";
    EXPECT_EQ(text.find(fixture + "/CommandScripts/Clean.cMsg"), std::string::npos)
        << "a clean file says nothing";
    EXPECT_EQ(text.find(file + ":2:"), std::string::npos);
    EXPECT_NE(text.find("3 file(s)"), std::string::npos);
}

}  // namespace

namespace {

TEST(StoryLint, TheDemoStoryIsClean) {
    std::ostringstream out;
    const story::LintCounts counts =
        story::lintStory(std::string(KELVANE_SOURCE_DIR) + "/data", scene, out);
    EXPECT_EQ(counts.errors, 0) << out.str();
    EXPECT_EQ(counts.warnings, 0) << out.str();
    // Keeps a run that came across too few scripts from passing as clean.
    EXPECT_GE(counts.files, 3);
}

// Another ending is never far: the demo saves at the start of each chapter and right before
// each board, the installer, the death and the last choice (nothing but comments and the
// choice's own switch between the save and the set piece).
TEST(StoryLint, TheDemoSavesAtEachChapterAndBeforeEachSetPiece) {
    const std::string folder = std::string(KELVANE_SOURCE_DIR) + "/data/CommandScripts";
    int chapters = 0;
    int setPieces = 0;
    for (const std::string& path :
         engine::listFiles(folder, "*.cMsg", engine::ListDepth::Recursive)) {
        std::ifstream file(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) {
            const std::size_t start = line.find_first_not_of(" \t");
            // Blank lines and comments are dropped and indents cut, so that the neighbours looked
            // up below are the commands before and after, whatever is written between them.
            if (start != std::string::npos && line.compare(start, 2, "//") != 0) {
                lines.push_back(line.substr(start));
            }
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& l = lines[i];
            const bool chapter = l.starts_with("GAME:NEWCHAPTER(");
            // A choice counts as a set piece only when the command before it is the
            // IGNORE_CHOICETYPEAWAIT switch; ordinary choices need no save.
            const bool setPiece = l.starts_with("GAME:RUN_LOGIC_STORM(") ||
                                  l.starts_with("GAME:INSTALL_NPCOMPLETE_MINIGAME(") ||
                                  l.starts_with("GAME:KILL(") ||
                                  (l.starts_with("PLAYER:CHOICE(") && i > 0 &&
                                   lines[i - 1].starts_with("PLAYER:IGNORE_CHOICETYPEAWAIT"));
            if (chapter) {
                ++chapters;
                // The whole line is compared, so a save followed by a trailing comment or blank
                // would not count.
                EXPECT_TRUE(i + 1 < lines.size() && lines[i + 1] == "GAME:AUTOSAVE();")
                    << path << ": " << l;
            }
            if (setPiece) {
                ++setPieces;
                // For a choice the save stands before its switch: with the choice at index 5, the
                // switch is at 4 and the save is looked for at 3. The index is unsigned and wraps
                // when there is no such line, so the `i > 1` test below has to come before the
                // lookup.
                std::size_t before = i - 1;
                if (l.starts_with("PLAYER:CHOICE(")) {
                    --before;
                }
                EXPECT_TRUE(i > 1 && lines[before] == "GAME:AUTOSAVE();") << path << ": " << l;
            }
        }
    }
    // Exact totals, so that the loop cannot pass by matching nothing. They have to be changed
    // together with the demo when it gains or loses a chapter or set piece.
    EXPECT_EQ(chapters, 3);
    EXPECT_EQ(setPieces, 6);
}

// Where a board, a fade, a clear, a panel switch or a set piece comes before a player at the
// default reading speed has read what it covers, or while the screen is still black.
TEST(StoryLint, WarnsWhereTheStoryGoesOnBeforeItIsRead) {
    const std::string story = std::string(KELVANE_TESTS_DIR) + "/story/fixtures/pacing";
    std::ostringstream out;
    const story::LintCounts counts = story::lintStory(story, scene, out);
    const std::string text = out.str();
    const std::string file = story + "/CommandScripts/MAIN/MainScript01.cMsg";
    const std::vector<Expected> table{
        {4, "warning", "GAME:RUN_LOGIC_STORM covers the message of line 3 while 5.2 s of reading"},
        {10, "warning", "GAME:CLEAR_CHATPANEL covers the message of line 8 while 1.7 s"},
        {14, "warning", "GAME:CHANGECHATPANEL covers the message of line 13 while 1.0 s"},
        {17, "warning", "GAME:KILL starts while the screen is still black for 9.0 s"},
        {26, "warning", "GAME:GAMEOVER covers the message of line 24 while 3.4 s"},
        {33, "warning", "GAME:CLEAR_CHATPANEL covers the message of line 31 while 3.4 s"},
    };
    expectFindings(text, file, table);
    EXPECT_EQ(counts.errors, 0) << text;
    EXPECT_EQ(counts.warnings, static_cast<int>(table.size())) << text;
}

// What the game refuses or ignores at run time, lint reports where it stands.
TEST(StoryLint, ReportsWhatTheRuntimeRefusesOrIgnores) {
    const std::string story = std::string(KELVANE_TESTS_DIR) + "/story/fixtures/lint-runtime";
    std::ostringstream out;
    const story::LintCounts counts = story::lintStory(story, scene, out);
    const std::string text = out.str();
    const std::string file = story + "/CommandScripts/INTRO/INTRO.cMsg";
    // Several rows show a value changed rather than refused. `1e9` reads as 19 and `1O` as 1
    // because the letters fall out, and 300 is stored as 44, which is 300 - 256. A choice with two
    // options can only result in 0 or 1, so a test for 2 never holds.
    const std::vector<Expected> table{
        {2, "error", "GAME:SET_ONLINE takes an actor tag or ALL; \"NOBODY\" names none"},
        {3, "error",
         "GAME:CHANGECHATPANEL takes an actor tag; \"Tavik\" names none — did you mean TAVIK?"},
        {4, "error", "GAME:KILL takes an actor tag; \"\" names none"},
        {5, "error", "SAYS is not a test: the game runs it and skips the section after '{'"},
        {8, "warning", "the date counts only as the second of exactly two arguments"},
        {9, "warning", "the game reads one command a line: \"VELKO:SAYS(\"two\");\" is dropped"},
        {10, "warning", "the number \"1e9\" reads as 19"},
        {11, "warning", "the number \"1O\" reads as 1"},
        {12, "warning", "a flag holds 0 to 255: 300 is stored as 44"},
        {14, "error", "the choice on line 13 offers 2 options (0 to 1): 2 is never the result"},
        {17, "warning",
         "the flag \"metVelco\" is read here but set nowhere (did you mean \"metVelko\"?)"},
        {18, "warning", "a brace on this line ends the section above whenever it is skipped"},
        {20, "error", "this '}' closes nothing"},
        {21, "warning", "U+000B is an invisible control character"},
        {22, "error", "\"PLAYER\" has no conversation panel, so nothing could answer CHOICE"},
        {23, "error", "\"GAME\" has no conversation panel"},
        {24, "error", "\"RULE_BOT\" has no conversation panel"},
        {25, "error", "\"SOUND\" has no conversation panel"},
    };
    expectFindings(text, file, table);
    // Only the sum is compared, as the split between errors and warnings is already checked row by
    // row through each `kind`.
    EXPECT_EQ(counts.errors + counts.warnings, static_cast<int>(table.size())) << text;
}

// Sections end where the game ends them, however deep: nested, side by side, closed and
// opened on one line, and deep ones never closed (each named, in one pass).
TEST(StoryLint, NestedSectionsEndWhereTheGameEndsThem) {
    testing_support::TempFolder folder;
    // Each use of this line opens one section that needs its own closing brace.
    const std::string test = R"(GAME:FLAG_IFVALUE("deep", 1){)";
    // The flag is set first so that the tests of it below are not reported as reading a flag that
    // is set nowhere.
    std::string script = "GAME:FLAG_SETVALUE(\"deep\", 1);\n";  // line 1
    script += test + "\n" + test + "\n}\n}\n";                  // 2-5: nested, closed
    script += test + "\n} " + test + "\n}\n";                   // 6-8: "} {" on one line
    script += test + "\n" + test + "\n}\n";                     // 9-11: the outer stays open
    const int depth = 10000;
    for (int i = 0; i < depth; ++i) {
        script += test + "\n";  // 12 on: never closed
    }
    const std::string file = folder.write("CommandScripts/MAIN/MainScript01.cMsg", script);
    story::LintOptions options;
    // The script is named outright, so the lint is limited to this one file.
    options.files = {file};
    std::ostringstream out;
    const story::LintCounts counts = story::lintStory(folder / "", scene, out, options);
    const std::string text = out.str();
    expectFindings(text, file,
                   {{9, "error", "this '{' is never closed"},
                    {12, "error", "this '{' is never closed"},
                    {12 + depth - 1, "error", "this '{' is never closed"}});
    for (const int closed : {2, 3, 6, 7, 10}) {
        EXPECT_EQ(text.find(file + ":" + std::to_string(closed) + ":1: error"), std::string::npos)
            << closed << "\n"
            << text.substr(0, 2000);
    }
    EXPECT_EQ(counts.errors, depth + 1);
}

TEST(StoryLint, AMissingOrEmptyStoryFolderIsAnError) {
    testing_support::TempFolder folder;
    // The first folder does not exist at all; the second has a CommandScripts folder with nothing
    // in it. Both must give exactly one error.
    for (const std::string& dir : {folder / "nowhere", folder / "empty"}) {
        // Runs on both passes, so creating a folder that already exists has to succeed too.
        EXPECT_TRUE(engine::createFolder(folder / "empty/CommandScripts"));
        std::ostringstream out;
        const story::LintCounts counts = story::lintStory(dir, scene, out);
        EXPECT_EQ(counts.errors, 1) << out.str();
        EXPECT_NE(out.str().find("no story here"), std::string::npos) << out.str();
    }
}

// docs/commands.md is what `kelvane-story commands` prints from the actors' tables.
TEST(StoryCommands, TheReferenceInDocsIsCurrent) {
    std::ifstream file(std::string(KELVANE_SOURCE_DIR) + "/docs/commands.md");
    // Reads the file byte for byte, white space and line ends included. If it cannot be opened the
    // string is empty, and the comparison below fails.
    const std::string committed{std::istreambuf_iterator<char>(file), {}};
    EXPECT_EQ(committed, story::commandReference())
        << "run: kelvane-story commands > docs/commands.md";
}

TEST(StoryLint, SingleFilesJsonAndWarningsAsErrors) {
    const std::string file = fixture + "/CommandScripts/Clean.cMsg";
    story::LintOptions options;
    options.files = {file};
    std::ostringstream text;
    const story::LintCounts plain = story::lintStory(fixture, scene, text, options);
    EXPECT_EQ(plain.files, 1) << text.str();
    EXPECT_EQ(plain.errors, 0) << text.str();
    EXPECT_EQ(text.str().find("MainScript01"), std::string::npos) << "only the file asked for";

    // The same options object is carried on through the three runs, each changing only what it
    // needs.
    options.format = story::LintOptions::Format::Json;
    options.files = {fixture + "/CommandScripts/MAIN/MainScript01.cMsg"};
    std::ostringstream json;
    const story::LintCounts counts = story::lintStory(fixture, scene, json, options);
    // A search from the end that may only match at position 0, which makes it a test of how the
    // output begins.
    EXPECT_EQ(json.str().rfind("{\"findings\": [", 0), 0u) << json.str();
    EXPECT_NE(
        json.str().find(
            R"("line": 8, "column": 1, "severity": "error", "message": "no actor bears the tag \"NOBODY\"")"),
        std::string::npos)
        << json.str();
    // The totals printed in the JSON must be the ones returned to the caller.
    EXPECT_NE(json.str().find(
                  fmt::format("\"errors\": {}, \"warnings\": {}", counts.errors, counts.warnings)),
              std::string::npos);

    options.format = story::LintOptions::Format::Text;
    // The file list is still the one of the JSON run, so both runs see the same findings and their
    // counts can be compared.
    options.werror = true;
    std::ostringstream strict;
    const story::LintCounts werror = story::lintStory(fixture, scene, strict, options);
    EXPECT_EQ(werror.warnings, 0);
    EXPECT_EQ(werror.errors, counts.errors + counts.warnings) << "warnings count as errors";
}

}  // namespace

namespace {

// A file argument is a path as typed or the path below CommandScripts/ (as warp's FILE:LINE
// takes it); one that is neither, or leads out of the folder, is refused saying what was tried.
TEST(StoryLint, TakesAFileBelowCommandScriptsOrAsTyped) {
    const std::string scripts = fixture + "/CommandScripts";
    const std::string main = scripts + "/MAIN/MainScript01.cMsg";
    struct Case {
        std::string argument;
        std::string lints;    // the file linted, or empty when refused
        std::string refusal;  // a part of the refusal
    };
    // A path below CommandScripts/ and a full path lead to the same script. The fourth argument
    // climbs out of the folder and comes back to a file the fixture does have, and is still
    // refused: leading out is enough, wherever the path ends.
    const std::vector<Case> cases{
        {"MAIN/MainScript01.cMsg", main, ""},
        {main, main, ""},
        {"MAIN/Nothing.cMsg", "",
         "tried \"MAIN/Nothing.cMsg\" and \"" + scripts + "/MAIN/Nothing.cMsg\""},
        {"../../lint/CommandScripts/Clean.cMsg", "", "would lead out of that folder"},
        {"/no/such/file.cMsg", "", "would lead out of that folder"},
    };
    for (const Case& c : cases) {
        const engine::Result<std::string> path = story::scriptArgument(scripts, c.argument);
        // An empty `lints` marks a refusal; such a case ends here, without a lint run.
        if (c.lints.empty()) {
            ASSERT_FALSE(path) << c.argument;
            EXPECT_NE(path.error().message.find(c.refusal), std::string::npos)
                << c.argument << ": " << path.error().message;
            continue;
        }
        ASSERT_TRUE(path) << c.argument << ": " << path.error().message;
        // Asks whether both paths name the same file on disk, so the spelling of the returned path
        // may differ from the expected one.
        EXPECT_TRUE(std::filesystem::equivalent(*path, c.lints)) << c.argument;
        // Through lint itself: the file's findings, and no refusal of the argument.
        story::LintOptions options;
        // Passes the argument as typed, not the resolved path, so that lintStory has to resolve it
        // by itself.
        options.files = {c.argument};
        std::ostringstream out;
        const story::LintCounts counts = story::lintStory(fixture, scene, out, options);
        EXPECT_EQ(out.str().find("no such script"), std::string::npos) << out.str();
        EXPECT_EQ(counts.files, 1) << c.argument << "\n" << out.str();
        // The accepted cases both name the script full of faults, so at least one finding shows
        // that its content was really read.
        EXPECT_GT(counts.errors + counts.warnings, 0) << "the fixture's faults are reported";
    }
}

}  // namespace
