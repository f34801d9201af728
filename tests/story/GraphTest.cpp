// The story graph of a small story, with the coverage of a playthrough laid over it: the
// DOT text compared whole, and drawn by Graphviz where it is installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "PlayOptionsFor.h"
#include "engine/core/Files.h"
#include "support/TempFolder.h"
#include "tools/story/StoryGraph.h"
#include "tools/story/StoryPlay.h"

namespace {

const std::string fixture = std::string(KELVANE_TESTS_DIR) + "/story/fixtures/graph";

// Sections, choices, jumps to a file and to a line, endings; a test that can never hold (a
// flag value set nowhere, a result the choice never gives) and what it holds marked
// unreachable, as is a script nothing jumps to; the playthrough's lines filled.
std::string graphOfAPlaythrough() {
    testing_support::TempFolder folder;
    story::PlayOptions options = testing_support::playOptionsFor(fixture, folder);
    options.coverage = true;
    options.choices = {1};
    std::ostringstream played;
    story::playStory(options, played);
    return story::storyGraphDot({fixture, played.str()});
}

TEST(StoryGraph, DrawsTheStoryWithItsCoverage) {
    EXPECT_EQ(graphOfAPlaythrough(), engine::readWholeFile(fixture + "/story.dot").value_or(""));
}

TEST(StoryGraph, GraphvizDrawsItAsSvg) {
    if (std::system("command -v dot >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "Graphviz's dot is not installed (scripts/install-deps installs it)";
    }
    testing_support::TempFolder folder;
    const std::string svg = folder / "story.svg";
    EXPECT_EQ(story::renderDot(graphOfAPlaythrough(), "svg", svg), std::nullopt);
    const std::string drawn = engine::readWholeFile(svg).value_or("");
    EXPECT_NE(drawn.find("<svg"), std::string::npos);
    EXPECT_NE(drawn.find("RUN_POSTCREDITS DEMO_END"), std::string::npos);
}

}  // namespace
