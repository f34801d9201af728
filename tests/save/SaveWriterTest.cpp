// The save writer: jobs reach the disk in the order given, a failed write says so, and
// waiting for it ends once everything given is written.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>

#include "engine/core/Files.h"
#include "save/GameSaveFiles.h"
#include "save/SaveWriter.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

namespace {

TEST(SaveWriter, WritesInOrderAndTellsOfFailures) {
    testing_support::TempFolder folder;
    save::SaveWriter& writer = save::SaveWriter::instance();
    const std::string path = folder / "Saves/a.save";
    std::atomic<int> told{0};
    std::atomic<bool> firstOk{false};
    writer.write(path, "first", nullptr, [&](const engine::IoResult& r) {
        firstOk = r.ok;
        ++told;
    });
    writer.write(path, "second", nullptr, [&](const engine::IoResult&) { ++told; });
    writer.remove(path, nullptr, [&](const engine::IoResult&) { ++told; });
    writer.write(folder / "Saves/b.save", "kept", nullptr, {});
    ASSERT_TRUE(writer.waitUntilIdle(5));
    EXPECT_EQ(told.load(), 3);
    EXPECT_TRUE(firstOk.load());
    EXPECT_FALSE(engine::fileExists(path)) << "the delete came after both writes";
    EXPECT_EQ(engine::readWholeFile(folder / "Saves/b.save"), "kept");

    // A folder that cannot be made: the job fails and says why.
    std::ofstream(folder / "file") << "x";
    std::atomic<bool> failed{false};
    std::string why;
    writer.write(folder / "file/below/c.save", "lost", nullptr, [&](const engine::IoResult& r) {
        failed = !r.ok;
        why = r.error;
    });
    ASSERT_TRUE(writer.waitUntilIdle(5));
    EXPECT_TRUE(failed.load());
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(writer.pending(), 0u);
}

// A slot's new save is written before its old one goes: when the disk has no room for it,
// the old save stays and the failure says the disk is full.
TEST(SaveWriter, ASlotKeepsItsOldSaveUntilTheNewOneStands) {
    testing_support::TempFolder folder;
    save::SaveWriter& writer = save::SaveWriter::instance();
    const std::string saves = folder / "Saves/";
    const std::string old = folder.write("Saves/05032100091003101.save", "old");
    const std::string other = folder.write("Saves/05032100091004101.save", "other slot");
    engine::IoResult told;
    {
        testing_support::FileSizeLimit full(8);
        writer.writeReplacingSlot(saves + "06032100121003101.save", std::string(64, 'n'), saves, 10,
                                  3, nullptr, [&](const engine::IoResult& r) { told = r; });
        ASSERT_TRUE(writer.waitUntilIdle(5));
    }
    EXPECT_FALSE(told.ok);
    EXPECT_TRUE(told.diskFull()) << told.error;
    EXPECT_EQ(engine::readWholeFile(old), "old") << "the failed write deleted nothing";
    EXPECT_EQ(engine::listFiles(saves, "*").size(), 2u) << "and left no half file";

    writer.writeReplacingSlot(saves + "06032100121003101.save", "new", saves, 10, 3, nullptr,
                              [&](const engine::IoResult& r) { told = r; });
    ASSERT_TRUE(writer.waitUntilIdle(5));
    EXPECT_TRUE(told.ok);
    EXPECT_FALSE(engine::fileExists(old)) << "gone once the new save stood";
    EXPECT_EQ(engine::readWholeFile(saves + "06032100121003101.save"), "new");
    EXPECT_EQ(engine::readWholeFile(other), "other slot");
}

}  // namespace
