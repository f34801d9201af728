// The story at a terminal, its answers fed through a stream as a pipe feeds them: the chat,
// the numbered prompt, answers it does not take, and :flags, :save, :skip, :load, :quit.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "PlayOptionsFor.h"
#include "engine/core/Files.h"
#include "support/TempFolder.h"
#include "tools/story/StoryInteractive.h"

namespace {

TEST(StoryInteractive, PlaysAChatWithAPromptAndThePlayersCommands) {
    testing_support::TempFolder folder;
    story::PlayOptions options = testing_support::playOptionsFor(
        std::string(KELVANE_TESTS_DIR) + "/story/fixtures/interactive", folder);
    options.skip = false;
    std::istringstream in("3\nx\n:flags\n:save a\n1\n:flags\n:skip\n:load a\n2\n:quit\n");
    std::ostringstream out;
    story::InteractiveOptions terminal;
    terminal.in = &in;
    terminal.out = &out;
    terminal.echo = true;
    terminal.savesDir = folder / "saves";
    EXPECT_EQ(story::playInteractive(options, terminal), 0);
    std::string text = out.str();
    // The save's file name holds the day it was taken.
    const std::string saved = terminal.savesDir + "/a/";
    const std::size_t at = text.find(saved);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at + saved.size(), 17, "NAME");
    // The stage has no cover bars: its record leaves their list out (the loader then takes
    // them from the members' online states) rather than an empty list the screens find short.
    const std::vector<std::string> saves = engine::listFiles(terminal.savesDir + "/a", "*.save");
    ASSERT_EQ(saves.size(), 1u);
    const engine::Result<std::string> record = engine::readWholeFile(saves.front());
    ASSERT_TRUE(record) << record.error().message;
    EXPECT_NE(record->find("<ownerAndMessage"), std::string::npos) << *record;
    EXPECT_EQ(record->find("charCoverBars_activeBars"), std::string::npos) << *record;
    EXPECT_EQ(text,
              "-- VELKO --\n"
              "  VELKO: Are you there?\n"
              "  choose, in VELKO:\n"
              "    1) Yes\n"
              "    2) No\n"
              "> 3\n"
              "  pick 1 to 2, or :save NAME, :load NAME, :flags, :skip, :quit\n"
              "> x\n"
              "  pick 1 to 2, or :save NAME, :load NAME, :flags, :skip, :quit\n"
              "> :flags\n"
              "  no story flag is set (:flags all shows the game's own)\n"
              "> :save a\n"
              "  saved \"a\"\n"
              "> 1\n"
              "  (you chose: Yes)\n"
              "  you: Yes.\n"
              "  VELKO: Good.\n"
              "  choose, in VELKO:\n"
              "    1) Stay\n"
              "    2) Go\n"
              "> :flags\n"
              "  answered = 1\n"
              "> :skip\n"
              "  skipping: no typing, no reading time\n"
              "> :load a\n"
              "(playing on from " +
                  saved +
                  "NAME.save)\n"
                  "  choose, in VELKO:\n"
                  "    1) Yes\n"
                  "    2) No\n"
                  "> 2\n"
                  "  (you chose: No)\n"
                  "  you: No.\n"
                  "  VELKO: Good.\n"
                  "  choose, in VELKO:\n"
                  "    1) Stay\n"
                  "    2) Go\n"
                  "> :quit\n"
                  "== the end: stopped by the player ==\n");
}

TEST(StoryInteractive, SaveNamesStayInTheirFolder) {
    for (const char* good : {"a", "chapter-2_before"}) {
        EXPECT_TRUE(story::isSaveName(good)) << good;
    }
    for (const char* bad : {"", "../x", "a/b", "a b", ".hidden"}) {
        EXPECT_FALSE(story::isSaveName(bad)) << bad;
    }
    EXPECT_FALSE(story::isSaveName(std::string(65, 'a')));
}

}  // namespace
