// The story benchmark: one long generated chat (N message lines, a two-way choice every 50
// lines whose answer picks one of two replies and sets a flag) played headless in skip mode
// as kelvane-story plays it, at N = 2 000, 20 000 and 200 000, beside the interpreter alone
// on the same lines. Wall-clock figures, one table row each: figure | budget | measured |
// ratio. Then the linter on 20 000 and 200 000 nested sections, closed and unclosed.
//   bench_story            the table
//   bench_story N FOLDER   only writes the story of N lines into FOLDER
//   bench_story --interpreter SCRIPT
//                          only prints the interpreter alone's microseconds a line of SCRIPT
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/script/EagerHost.h"
#include "engine/core/Files.h"
#include "script/CommandScriptInterpreter.h"
#include "tools/story/StoryLint.h"
#include "tools/story/StoryPlay.h"

namespace {

namespace fs = std::filesystem;

// The story folder: its intro jumps to the chat, which ends the game after its last line.
void writeLongChat(int n, const fs::path& folder) {
    fs::create_directories(folder / "CommandScripts/INTRO");
    fs::create_directories(folder / "CommandScripts/MAIN");
    std::ofstream(folder / "CommandScripts/INTRO/INTRO.cMsg")
        << "GAME:JUMPTO_SCRIPT_FILE(\"MAIN/MainScript01.cMsg\");\n";
    std::ofstream out(folder / "CommandScripts/MAIN/MainScript01.cMsg");
    out << "GAME:SET_CURRENTTIME(\"2021-02-12 09:03\");\nGAME:CHANGECHATPANEL(\"VELKO\");\n";
    for (int i = 1; i <= n; ++i) {
        if (i % 2 == 0) {
            out << "PLAYER:SAYS(\"VELKO\", \"Line " << i << ": I read you, go on.\", 0.5);\n";
        } else {
            out << "VELKO:SAYS(\"Line " << i
                << ": the water was still when the lights came on.\");\n";
        }
        if (i % 50 == 0) {
            out << "PLAYER:CHOICE(\"VELKO\", \"Ask about the lights\", \"Ask about Ren\");\n"
                << "PLAYER:CHOICE_IFRESULT(0){\n"
                << "    PLAYER:SAYS(\"VELKO\", \"What lights?\", 0.5);\n"
                << "    GAME:FLAG_SETVALUE(\"askedLights" << i << "\", 1);\n}\n"
                << "PLAYER:CHOICE_IFRESULT(1){\n"
                << "    PLAYER:SAYS(\"VELKO\", \"Where is Ren?\", 0.5);\n"
                << "    GAME:FLAG_SETVALUE(\"askedLights" << i << "\", 0);\n}\n";
        }
    }
    out << "GAME:GAMEOVER(\"The long chat is over\");\n";
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A script of `depth` test lines each opening a section inside the one before, closed at the
// end or never: the shape whose lint was quadratic.
fs::path writeNestedSections(int depth, bool closed, const fs::path& folder) {
    fs::create_directories(folder / "CommandScripts/MAIN");
    const fs::path script = folder / "CommandScripts/MAIN/MainScript01.cMsg";
    std::ofstream out(script);
    for (int i = 0; i < depth; ++i) {
        out << "GAME:FLAG_IFVALUE(\"deep\", 1){\n";
    }
    for (int i = 0; closed && i < depth; ++i) {
        out << "}\n";
    }
    return script;
}

// Microseconds a line for the interpreter alone, over the same lines, repeated to last at
// least a fifth of a second.
double interpreterMicros(const fs::path& script) {
    std::vector<std::string> lines;
    engine::LineReader reader;
    if (!reader.open(script.string())) {
        return 0;
    }
    while (auto line = reader.readLine()) {
        lines.push_back(*line);
    }
    bench::BenchHost host;
    std::size_t done = 0;
    const auto start = std::chrono::steady_clock::now();
    do {
        script::CommandScriptInterpreter interpreter(host);
        for (const std::string& line : lines) {
            (void)interpreter.processTextLine(line);
        }
        done += lines.size();
    } while (secondsSince(start) < 0.2);
    return secondsSince(start) * 1e6 / static_cast<double>(done);
}

// One row; without a budget (0) the ratio is left empty.
void row(const std::string& figure, const std::string& budget, double measured, const char* unit,
         double budgetValue) {
    if (budgetValue > 0) {
        std::printf("| %s | %s | %.3g %s | %.1f× |\n", figure.c_str(), budget.c_str(), measured,
                    unit, measured / budgetValue);
    } else {
        std::printf("| %s | — | %.3g %s | — |\n", figure.c_str(), measured, unit);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--interpreter") {
        std::printf("%.3f\n", interpreterMicros(argv[2]));
        return 0;
    }
    if (argc == 3) {
        writeLongChat(std::atoi(argv[1]), argv[2]);
        return 0;
    }
    const fs::path root =
        fs::temp_directory_path() / ("kelvane-story-bench-" + std::to_string(::getpid()));
    std::printf("| figure | budget | measured | ratio |\n|---|---|---|---|\n");
    for (const int n : {2000, 20000, 200000}) {
        const fs::path story = root / std::to_string(n);
        writeLongChat(n, story);
        story::PlayOptions options;
        options.dataDir = story.string();
        options.resourcesDir = KELVANE_PROJECT_DIR "/resources";
        options.userDir = (root / ("user-" + std::to_string(n))).string();
        options.skip = true;
        std::ostringstream transcript;
        const auto start = std::chrono::steady_clock::now();
        const story::PlayResult result = story::playStory(options, transcript);
        const double wall = secondsSince(start);
        if (result.exitCode != 0 || result.linesRead == 0) {
            std::fprintf(stderr, "bench_story: the story of %d lines did not play through (%s)\n",
                         n, result.ending.c_str());
            return 1;
        }
        const double perLine = wall * 1e6 / static_cast<double>(result.linesRead);
        const double alone = interpreterMicros(story / "CommandScripts/MAIN/MainScript01.cMsg");
        const std::string lines = std::to_string(n);
        row("story line, headless skip, " + lines + " lines", "1 µs", perLine, "µs", 1.0);
        row("interpreter alone, " + lines + " lines", "", alone, "µs", 0);
        row("story line / interpreter alone, " + lines + " lines", "3×", perLine / alone, "x", 3.0);
    }
    for (const bool closed : {true, false}) {
        for (const int depth : {20000, 200000}) {
            const fs::path story = root / ("nested-" + std::to_string(depth));
            const fs::path script = writeNestedSections(depth, closed, story);
            story::LintOptions options;
            options.files = {script.string()};
            std::ostringstream findings;
            const auto start = std::chrono::steady_clock::now();
            story::lintStory(story.string(),
                             KELVANE_PROJECT_DIR "/resources/Scenes/Scene_01_Smartphone.xml",
                             findings, options);
            row(fmt::format("lint, {} sections nested {}", depth,
                            closed ? "and closed" : "unclosed"),
                "1 s", secondsSince(start), "s", 1.0);
            fs::remove_all(story);
        }
    }
    fs::remove_all(root);
    return 0;
}
