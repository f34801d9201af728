// Files: line terminators and byte-order mark, listing by pattern, and atomic writes that
// fail half-way.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Files.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

using namespace engine;
using testing_support::TempFolder;

namespace {

// Collects the lines through the atEnd() and readLine() pair, then checks the two ends of the
// contract: a read past the last line gives no value, and close() reports success.
std::vector<std::string> readAll(const std::string& path) {
    LineReader reader;
    EXPECT_TRUE(reader.open(path));
    std::vector<std::string> lines;
    // The result of readLine() is dereferenced unchecked, so atEnd() must already be true when no
    // line is left, even for an empty file or one holding only a byte-order mark.
    while (!reader.atEnd()) {
        lines.push_back(*reader.readLine());
    }
    EXPECT_FALSE(reader.readLine().has_value());
    EXPECT_TRUE(reader.close());
    return lines;
}

}  // namespace

// A terminator ends a line and does not open another: "a\nb\n" is two lines, while in
// "a\r\n\r\nb\n\n" the blank line after each letter is kept.
TEST(LineReader, TerminatorsAndByteOrderMark) {
    TempFolder dir;
    using Lines = std::vector<std::string>;
    struct Case {
        std::string content;
        Lines lines;
    } cases[] = {
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\n\r\nb\n\n", {"a", "", "b", ""}},
        {"\xEF\xBB\xBFGAME:SLEEP(1);\n", {"GAME:SLEEP(1);"}},
        {"\xEF\xBB\xBF", {}},
        {"", {}},
        {"caf\xC3\xA9\n", {"caf\xC3\xA9"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readAll(dir.write("s.cMsg", c.content)), c.lines) << c.content;
    }
    // A line longer than the read buffer, with its CRLF split across two reads.
    std::string longLine(64 * 1024 - 1, 'x');
    // With 65535 x's the CR is byte 65536, the last of a 64 KiB block, and the LF opens the next
    // one. Taken as two terminators they would add an empty line before "end".
    EXPECT_EQ(readAll(dir.write("long.cMsg", longLine + "\r\nend")), (Lines{longLine, "end"}));
    // A CR closing a block with no LF after it; lines that run over one, two or no block end.
    EXPECT_EQ(readAll(dir.write("cr.cMsg", longLine + "\rnext\n")), (Lines{longLine, "next"}));
    // At 71680 bytes this line crosses the 65536 boundary once. The z line starts at offset 71685
    // and ends at 204805, so it crosses both 131072 and 196608.
    const std::string over(70 * 1024, 'y');
    const std::string twice(130 * 1024, 'z');
    EXPECT_EQ(readAll(dir.write("over.cMsg", "a\n" + over + "\nb\n" + twice + "\r\nc")),
              (Lines{"a", over, "b", twice, "c"}));
}

// Lines handed out as views of the reader's buffer, cut to a length, across block ends.
TEST(LineReader, ViewsAcrossBlocksAndCutLines) {
    TempFolder dir;
    const std::string over(70 * 1024, 'y');
    // The last line has no terminator, so its cut has to work against the end of the text as well
    // as against a line feed.
    const std::string text = "short\n" + over + "\nafter\n" + over;
    const std::string path = dir.write("v.cMsg", text);
    for (const bool inMemory : {false, true}) {
        LineReader reader;
        if (inMemory) {
            reader.openText(text, path);
        } else {
            ASSERT_TRUE(reader.open(path));
        }
        std::vector<std::pair<std::string, bool>> lines;
        bool cut = false;
        // Each view is copied into a string before the next read, which may reuse the buffer under
        // it. The rest of a cut line is skipped, so "after" follows the first 1000 y's, and the
        // flag goes back to false for it.
        while (std::optional<std::string_view> line = reader.readLineView(1000, &cut)) {
            lines.emplace_back(std::string(*line), cut);
        }
        const std::vector<std::pair<std::string, bool>> expected = {{"short", false},
                                                                    {over.substr(0, 1000), true},
                                                                    {"after", false},
                                                                    {over.substr(0, 1000), true}};
        EXPECT_EQ(lines, expected) << (inMemory ? "in memory" : "from the file");
    }
}

// A file that cannot be read says why: missing, too large, or not below its folder.
TEST(Files, AnUnreadableFileSaysWhy) {
    TempFolder dir;
    const std::string missing = dir / "missing.txt";
    const Result<std::string> none = readWholeFile(missing);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().code, ENOENT);
    EXPECT_NE(none.error().message.find(missing), std::string::npos) << none.error();

    const std::string big = dir.write("big.txt", std::string(100, 'b'));
    // The limit is inclusive: 100 bytes are refused at 99 and read whole at 100.
    const Result<std::string> over = readWholeFile(big, 99);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message, big + " is larger than 99 bytes");
    EXPECT_EQ(readWholeFile(big, 100), std::string(100, 'b'));

    const Result<std::string> outside = readWholeFileBeneath(dir.path(), "../big.txt");
    ASSERT_FALSE(outside);
    EXPECT_NE(outside.error().message.find("cannot read"), std::string::npos) << outside.error();
}

TEST(Files, ListByPatternSortedByName) {
    TempFolder dir;
    // Written out of order, so that the listing has to sort, with a ".save.bak" that a pattern
    // matched against only part of the name would let in.
    dir.write("Saves/b.save", "");
    dir.write("Saves/a.save", "");
    dir.write("Saves/a.save.bak", "");
    dir.write("Saves/sub/c.save", "");
    dir.write("Saves/x1.txt", "");
    // Strips the temporary folder and the slash after it, which leaves paths that are the same on
    // every run.
    auto names = [&](std::vector<std::string> paths) {
        for (auto& p : paths) {
            p = p.substr(dir.path().size() + 1);
        }
        return paths;
    };
    using Paths = std::vector<std::string>;
    EXPECT_EQ(names(listFiles(dir / "Saves", "*.save")), (Paths{"Saves/a.save", "Saves/b.save"}));
    EXPECT_EQ(names(listFiles(dir / "Saves", "*.save", ListDepth::Recursive)),
              (Paths{"Saves/a.save", "Saves/b.save", "Saves/sub/c.save"}));
    EXPECT_EQ(names(listFiles(dir / "Saves", "x?.txt")), (Paths{"Saves/x1.txt"}));
    EXPECT_TRUE(listFiles(dir / "Missing", "*").empty());
}

TEST(Files, AtomicWriteThatFailsHalfWayLeavesTheOldFile) {
    TempFolder dir;
    std::string path = dir / "12022101250307002.save";
    ASSERT_TRUE(atomicWrite(path, "previous save"));

    // Declared outside the block so that the outcome outlives the limit, which ends with its scope
    // before the checks below.
    Result<void> result;
    {
        // 4096 bytes are far fewer than the 100000 to be written, so the write starts and then
        // fails.
        testing_support::FileSizeLimit limit(4096);
        result = atomicWrite(path, std::string(100000, 'n'));
    }

    EXPECT_FALSE(result);
    EXPECT_NE(result.error().message.find(path), std::string::npos);
    EXPECT_EQ(*readWholeFile(path), "previous save");
    EXPECT_EQ(listFiles(dir.path(), "*").size(), 1u) << "the temporary file is removed";

    ASSERT_TRUE(atomicWrite(path, "new save"));
    EXPECT_EQ(*readWholeFile(path), "new save");
}

// What killed writes left behind goes at start-up; every other file stays.
TEST(Files, StaleTemporaryFilesOfKilledWritesAreRemoved) {
    TempFolder dir;
    // Both names have the form of a leading dot, the target's name, another dot and six letters or
    // digits.
    for (const char* name : {".prefs.xml.a1B2c3", ".12022101250307002.save.XyZ123"}) {
        dir.write(name, "half");
    }
    // Near misses: two have no leading dot, ".hidden" has six letters but no name before them, and
    // the tail of ".x.toolong1" is eight characters long.
    for (const char* name : {"prefs.xml", ".hidden", "12022101250307002.save", ".x.toolong1"}) {
        dir.write(name, "keep");
    }
    EXPECT_EQ(engine::removeStaleTemporaryFiles(dir / ""), 2);
    EXPECT_FALSE(engine::fileExists(dir / ".prefs.xml.a1B2c3"));
    for (const char* name : {"prefs.xml", ".hidden", "12022101250307002.save", ".x.toolong1"}) {
        EXPECT_TRUE(engine::fileExists(dir / name)) << name;
    }
    EXPECT_EQ(engine::removeStaleTemporaryFiles(dir / "missing"), 0);
}

// Files opened below a folder stay below it: no "..", no absolute path, no link that leads
// out, even one swapped in between a check and the open. A thread flips a link between a
// file of the folder and one outside while the reads go on: none may ever see the outside.
TEST(Files, ReadingBeneathAFolderNeverLeavesIt) {
    TempFolder folder;
    const std::string data = folder / "data";
    std::filesystem::create_directories(data + "/sub");
    std::ofstream(data + "/sub/inside.txt") << "inside";
    std::ofstream(folder / "secret.txt") << "secret";
    EXPECT_EQ(readWholeFileBeneath(data, "sub/inside.txt"), "inside");
    // Climbing out at once, climbing out after going down, an absolute path, and two that name a
    // folder instead of a file.
    for (const char* hostile :
         {"../secret.txt", "sub/../../secret.txt", "/etc/passwd", "", "sub/"}) {
        EXPECT_FALSE(readWholeFileBeneath(data, hostile)) << hostile;
    }
    std::filesystem::create_symlink(folder / "secret.txt", data + "/out.txt");
    EXPECT_FALSE(readWholeFileBeneath(data, "out.txt")) << "a link out of the folder";
    // Opening a pipe for reading normally blocks until a writer comes, and none does here, so a
    // plain open would hang the test.
    ASSERT_EQ(mkfifo((data + "/pipe.txt").c_str(), 0600), 0);
    EXPECT_FALSE(readWholeFileBeneath(data, "pipe.txt")) << "a pipe is refused, not waited on";
    LineReader reader;
    // The same reader is used again below: a refused open must not spoil the next one.
    EXPECT_FALSE(reader.openBeneath(data, "out.txt"));
    EXPECT_TRUE(reader.openBeneath(data, "sub/inside.txt"));
    EXPECT_EQ(reader.readLine(), "inside");

    const std::string swapped = data + "/swap.txt";
    std::atomic<bool> stop{false};
    std::thread flipper([&] {
        const std::string temp = data + "/swap.tmp";
        for (bool out = false; !stop.load(); out = !out) {
            // Failures go into the error code because an exception leaving the thread's function
            // would end the whole program.
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            std::filesystem::create_symlink(out ? std::filesystem::path(folder / "secret.txt")
                                                : std::filesystem::path("sub/inside.txt"),
                                            temp, ec);
            // The link is made under a temporary name and renamed over the old one. Rename
            // replaces in one step, so once swap.txt exists the reads never find it absent between
            // two flips.
            std::filesystem::rename(temp, swapped, ec);
        }
    });
    int outside = 0;
    int inside = 0;
    for (int i = 0; i < 20000; ++i) {
        const engine::Result<std::string> text = readWholeFileBeneath(data, "swap.txt");
        // A read that fails, for instance before the first flip, counts on neither side.
        outside += text == "secret";
        inside += text == "inside";
    }
    // The flag must be set before the join, since the thread's loop has no other end. No ASSERT
    // stands between start and join: its early return would destroy a running thread and terminate
    // the program.
    stop.store(true);
    flipper.join();
    EXPECT_EQ(outside, 0);
    (void)inside;  // a link inside may be followed where the kernel resolves beneath
}

TEST(Files, PathBelowAFolder) {
    EXPECT_EQ(pathBelow("/data", "/data/a/b.cMsg"), "a/b.cMsg");
    EXPECT_EQ(pathBelow("/data/", "/data//a"), "a");
    // A shared prefix is not enough: "/data" must be followed by a separator, and by something
    // after it, since the folder is not below itself.
    EXPECT_FALSE(pathBelow("/data", "/data-other/a"));
    EXPECT_FALSE(pathBelow("/data", "/data"));
    EXPECT_FALSE(pathBelow("/data", "/elsewhere/a"));
}
