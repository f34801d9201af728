// The save writer: jobs reach the disk in the order given, a failed write says so, and
// waiting for it ends once everything given is written.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "engine/core/Files.h"
#include "save/GameSaveFiles.h"
#include "save/GameSaveXml.h"
#include "save/SaveTime.h"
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
    writer.write(path, "first", nullptr, [&](const engine::Result<void>& r) {
        firstOk = r.has_value();
        ++told;
    });
    writer.write(path, "second", nullptr, [&](const engine::Result<void>&) { ++told; });
    writer.remove(path, nullptr, [&](const engine::Result<void>&) { ++told; });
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
    writer.write(folder / "file/below/c.save", "lost", nullptr, [&](const engine::Result<void>& r) {
        failed = !r.has_value();
        why = r.error().message;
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
    engine::Result<void> told;
    {
        testing_support::FileSizeLimit full(8);
        writer.writeReplacingSlot(saves + "06032100121003101.save", std::string(64, 'n'), saves, 10,
                                  3, nullptr, [&](const engine::Result<void>& r) { told = r; });
        ASSERT_TRUE(writer.waitUntilIdle(5));
    }
    EXPECT_FALSE(told.has_value());
    EXPECT_TRUE(told.error().diskFull()) << told.error();
    EXPECT_EQ(engine::readWholeFile(old), "old") << "the failed write deleted nothing";
    EXPECT_EQ(engine::listFiles(saves, "*").size(), 2u) << "and left no half file";

    writer.writeReplacingSlot(saves + "06032100121003101.save", "new", saves, 10, 3, nullptr,
                              [&](const engine::Result<void>& r) { told = r; });
    ASSERT_TRUE(writer.waitUntilIdle(5));
    EXPECT_TRUE(told.has_value());
    EXPECT_FALSE(engine::fileExists(old)) << "gone once the new save stood";
    EXPECT_EQ(engine::readWholeFile(saves + "06032100121003101.save"), "new");
    EXPECT_EQ(engine::readWholeFile(other), "other slot");
}

// A save's text is built on the writer's thread from the record handed over, a snapshot:
// what the game does after the hand-over is not in the file, and the file reads back as the
// record. Text that cannot be built fails the job and leaves the old file.
TEST(SaveWriter, ASavesTextIsBuiltOffTheCallingThreadFromItsSnapshot) {
    testing_support::TempFolder folder;
    save::SaveWriter& writer = save::SaveWriter::instance();
    const std::string path = folder / "Saves/a.save";
    std::thread::id builtOn;
    writer.write(path,
                 [&builtOn]() -> engine::Result<std::string> {
                     builtOn = std::this_thread::get_id();
                     return std::string("built");
                 },
                 nullptr, {});
    ASSERT_TRUE(writer.waitUntilIdle(5));
    EXPECT_NE(builtOn, std::this_thread::get_id());
    EXPECT_EQ(engine::readWholeFile(path), "built");

    engine::Result<void> told;
    writer.write(
        path, []() -> engine::Result<std::string> { return engine::fail("no text"); }, nullptr,
        [&told](const engine::Result<void>& r) { told = r; });
    ASSERT_TRUE(writer.waitUntilIdle(5));
    ASSERT_FALSE(told);
    EXPECT_NE(told.error().message.find("no text"), std::string::npos) << told.error();
    EXPECT_EQ(engine::readWholeFile(path), "built") << "the old file stays";

    game::GameSave record;
    record.info =
        save::makeDisplayInfo(folder / "Saves/", save::nowWithOffset(), {2, 3}, 7, 1, false);
    record.flags.emplace();
    record.flags->push_back({"seen", 1});
    game::GameSave snapshot = record;
    ASSERT_TRUE(save::serializeGameSaveInBackground(record, nullptr, {}));
    record.flags->push_back({"after", 1});  // the game goes on after the hand-over
    ASSERT_TRUE(writer.waitUntilIdle(5));
    const engine::Result<std::string> text = engine::readWholeFile(*snapshot.info.path);
    ASSERT_TRUE(text);
    const engine::Result<game::GameSave> read = save::parseGameSaveXml(*text);
    ASSERT_TRUE(read) << read.error();
    ASSERT_TRUE(read->flags);
    EXPECT_EQ(read->flags->size(), 1u);
    EXPECT_EQ(*save::serializeGameSaveXml(*read), *save::serializeGameSaveXml(snapshot));

    game::GameSave nowhere;
    nowhere.info.path.reset();
    EXPECT_FALSE(save::serializeGameSaveInBackground(nowhere, nullptr, {}))
        << "a record with no file to go to is refused at once";
}

}  // namespace
