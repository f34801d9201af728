// FolderWatch, both ways: the kernel's word on each change (a writer's finish included), and
// the look at the files' stamps where the kernel cannot tell. Links that leave the folder are
// not watched; folders made later are.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "engine/core/FolderWatch.h"
#include "support/TempFolder.h"

namespace {

using engine::FolderWatch;
using Changes = std::vector<FolderWatch::Change>;
using testing_support::TempFolder;

TEST(FolderWatch, TheKernelTellsEachChangeAndWhenItsWriterHasFinished) {
    TempFolder folder;
    folder.write("root/MAIN/a.cMsg", "one\n");
    FolderWatch watch(folder / "root");
    ASSERT_EQ(watch.mode(), FolderWatch::Mode::Kernel);
    EXPECT_EQ(watch.changes(0), Changes{});

    folder.write("root/MAIN/a.cMsg", "two\n");
    EXPECT_EQ(watch.changes(0), (Changes{{"MAIN/a.cMsg", true}}));
    EXPECT_EQ(watch.changes(0), Changes{}) << "each change once";

    // Written in two halves: still being written after the first.
    const int fd = ::open((folder / "root/MAIN/a.cMsg").c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "ha", 2), 2);
    EXPECT_EQ(watch.changes(0), (Changes{{"MAIN/a.cMsg", false}}));
    ASSERT_EQ(::write(fd, "lf\n", 3), 3);
    ASSERT_EQ(::close(fd), 0);
    EXPECT_EQ(watch.changes(0), (Changes{{"MAIN/a.cMsg", true}}));

    // A finished file renamed over it, as editors save; a folder made since.
    folder.write("root/MAIN/.a.tmp", "three\n");
    std::filesystem::rename(folder / "root/MAIN/.a.tmp", folder / "root/MAIN/a.cMsg");
    std::filesystem::create_directories(folder / "root/NEW");
    (void)watch.changes(0);  // the new folder is watched from here on
    folder.write("root/NEW/b.cMsg", "b\n");
    EXPECT_EQ(watch.changes(0), (Changes{{"NEW/b.cMsg", true}}));
}

TEST(FolderWatch, ALinkLeavingTheFolderIsNotFollowed) {
    TempFolder folder;
    folder.write("outside/x.cMsg", "x\n");
    folder.write("root/a.cMsg", "a\n");
    std::filesystem::create_directory_symlink(folder / "outside", folder / "root/LINK");
    for (const FolderWatch::Mode mode : {FolderWatch::Mode::Kernel, FolderWatch::Mode::Polling}) {
        FolderWatch watch(folder / "root", mode, 0);
        (void)watch.changes(0);
        folder.write("outside/x.cMsg", "changed\n");
        EXPECT_EQ(watch.changes(1), Changes{});
        EXPECT_EQ(watch.changes(2), Changes{});
    }
}

TEST(FolderWatch, LookingAtStampsSeesAChangeAndCountsStillFilesFinished) {
    TempFolder folder;
    folder.write("root/MAIN/a.cMsg", "one\n");
    FolderWatch watch(folder / "root", FolderWatch::Mode::Polling, 0.5);
    ASSERT_EQ(watch.mode(), FolderWatch::Mode::Polling);
    EXPECT_EQ(watch.changes(0), Changes{});
    folder.write("root/MAIN/a.cMsg", "one and more\n");
    EXPECT_EQ(watch.changes(0.2), Changes{}) << "not looked at again before half a second";
    EXPECT_EQ(watch.changes(0.6), (Changes{{"MAIN/a.cMsg", false}}));
    EXPECT_EQ(watch.changes(1.2), (Changes{{"MAIN/a.cMsg", true}})) << "kept still since";
    EXPECT_EQ(watch.changes(1.8), Changes{});
    folder.write("root/b.cMsg", "new\n");
    EXPECT_EQ(watch.changes(2.4), (Changes{{"b.cMsg", false}}));
}

}  // namespace
