// The save writer: jobs reach the disk in the order given, a failed write says so, and
// waiting for it ends once everything given is written.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>

#include "engine/core/Files.h"
#include "save/SaveWriter.h"
#include "support/TempFolder.h"

namespace {

TEST(SaveWriter, WritesInOrderAndTellsOfFailures) {
    testing_support::TempFolder folder;
    save::SaveWriter& writer = save::SaveWriter::instance();
    const std::string path = folder / "Saves/a.save";
    std::atomic<int> told{0};
    std::atomic<bool> firstOk{false};
    writer.write(path, "first", nullptr, [&](bool ok, const std::string&) {
        firstOk = ok;
        ++told;
    });
    writer.write(path, "second", nullptr, [&](bool, const std::string&) { ++told; });
    writer.remove(path, nullptr, [&](bool, const std::string&) { ++told; });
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
    writer.write(folder / "file/below/c.save", "lost", nullptr, [&](bool ok, const std::string& e) {
        failed = !ok;
        why = e;
    });
    ASSERT_TRUE(writer.waitUntilIdle(5));
    EXPECT_TRUE(failed.load());
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(writer.pending(), 0u);
}

}  // namespace
