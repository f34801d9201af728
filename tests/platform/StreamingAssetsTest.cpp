// The packaged story: which entries of a data archive are unpacked, the unpacked folder used
// again while the archive is unchanged, and hostile or damaged archives refused without a
// file written outside the cache.
#include "platform/StreamingAssets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/Boot.h"
#include "engine/core/Files.h"
#include "game/Game.h"
#include "host/null/NullHost.h"
#include "menus/MainSplashScreen.h"
#include "support/FrameSteps.h"
#include "support/InputDriver.h"
#include "support/LogCapture.h"
#include "support/Succeeded.h"
#include "support/TempFolder.h"
#include "support/TestArchive.h"

namespace {

namespace fs = std::filesystem;
using platform::StreamingAssets;
using testing_support::Entry;
using testing_support::LogCapture;
using testing_support::TempFolder;
using testing_support::writeArchive;

// Binary mode keeps every byte as it is. A file that cannot be opened gives an empty string, not
// an error, so a comparison with expected content fails plainly.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const std::string& path, const std::string& bytes) {
    // The stream is a temporary, closed at the end of the statement, so the bytes can be read back
    // as soon as this returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Overwrites four bytes in place, lowest first, the byte order zip uses: 1000 is 0x3E8 and becomes
// E8 03 00 00. The string must already reach past `at` + 3.
void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Makes the archive claim that its first entry holds `declared` bytes, in its local header
// and in the directory alike, whatever the entry really holds.
void claimSize(const std::string& path, std::uint32_t declared) {
    std::string bytes = readBytes(path);
    // The first entry's local header has to stand at the very start of the file, because the
    // offset used next counts from there.
    ASSERT_EQ(bytes.compare(0, 4, "PK\x03\x04"), 0);
    // Offset 22 of a local header is the uncompressed size. The compressed size and the checksum
    // stay true, so the real data can still be found and read in full.
    put32(bytes, 22, declared);
    // The first directory record belongs to the first entry, and its uncompressed size is at
    // offset 24. The search takes the first match in the whole file, so the entry's data must not
    // contain this signature itself.
    const std::size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    put32(bytes, central + 24, declared);
    writeBytes(path, bytes);
}

// Every file below the folder, as paths relative to it.
std::set<std::string> filesBelow(const std::string& folder) {
    std::set<std::string> files;
    // With the error code, a folder that does not exist gives an empty set instead of an
    // exception. Folders are left out of the result, so an empty one that remains would not be
    // noticed.
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec)) {
        if (!e.is_directory()) {
            files.insert(fs::relative(e.path(), folder).string());
        }
    }
    return files;
}

const std::string script = "MSG GROUPCHAT01 <- PLAYER: hello\n";

TEST(StreamingAssets, UnpacksTheStoryEntriesOnly) {
    TempFolder root;
    const std::string archive = root / "data.zip";
    writeArchive(archive, {{"assets/", ""},
                           {"assets/CommandScripts/", ""},
                           {"assets/CommandScripts/MAIN/MainScript01.cMsg", script},
                           {"assets/CommandScriptsImages/lake.png", std::string(5000, 'p')},
                           {"assets/bin/Data/x", "engine data"},
                           {"assets/a.meta", "meta"},
                           {"other/readme.txt", "not the story"}});
    StreamingAssets assets(archive, root / "cache");
    // Asked for its folder before anything started it, it unpacks on the calling thread.
    const engine::Result<std::string> folder = assets.path();
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, root / "cache/data");
    EXPECT_EQ(filesBelow(*folder), (std::set<std::string>{"CommandScripts/MAIN/MainScript01.cMsg",
                                                          "CommandScriptsImages/lake.png"}));
    EXPECT_EQ(readBytes(*folder + "/CommandScripts/MAIN/MainScript01.cMsg"), script);
    EXPECT_EQ(readBytes(*folder + "/CommandScriptsImages/lake.png"), std::string(5000, 'p'));
    EXPECT_EQ(assets.report().files, 2);
    EXPECT_EQ(assets.report().refused, 0);
    // Nothing half-made is left beside it.
    EXPECT_EQ(filesBelow(root / "cache"),
              (std::set<std::string>{"data.stamp", "data/CommandScripts/MAIN/MainScript01.cMsg",
                                     "data/CommandScriptsImages/lake.png"}));
}

TEST(StreamingAssets, AnUnchangedArchiveIsNotUnpackedAgain) {
    TempFolder root;
    const std::string archive = root / "data.zip";
    writeArchive(archive, {{"assets/CommandScripts/MAIN/MainScript01.cMsg", script},
                           {"assets/CommandScripts/MAIN/Old.cMsg", "old"}});
    {
        StreamingAssets first(archive, root / "cache");
        ASSERT_TRUE(testing_support::succeeded(first.finish()));
        EXPECT_TRUE(first.report().unpacked);
    }
    {
        // The second start, in the background as beside the splash cards.
        StreamingAssets second(archive, root / "cache");
        second.extractAsync();
        ASSERT_TRUE(testing_support::succeeded(second.finish()));
        EXPECT_TRUE(second.finished());
        EXPECT_FALSE(second.report().unpacked);
    }
    // A new archive replaces the old copy entirely: a file it no longer has is gone.
    writeArchive(archive, {{"assets/CommandScripts/MAIN/MainScript01.cMsg", "MSG changed\n"}});
    StreamingAssets third(archive, root / "cache");
    ASSERT_TRUE(testing_support::succeeded(third.finish()));
    EXPECT_TRUE(third.report().unpacked);
    EXPECT_EQ(filesBelow(third.folder()),
              (std::set<std::string>{"CommandScripts/MAIN/MainScript01.cMsg"}));
    EXPECT_EQ(readBytes(third.folder() + "/CommandScripts/MAIN/MainScript01.cMsg"),
              "MSG changed\n");
}

TEST(StreamingAssets, HostileEntriesAreRefusedAndNothingLeavesTheCache) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        std::uint32_t claim;  // when not 0: what the first entry claims to hold
        platform::ExtractionLimits limits;
        const char* message;
    };
    const std::string big(300000, 'z');
    const std::vector<Case> cases = {
        {"absolute name", {{"/tmp/kelvane-escape.txt", "x"}}, 0, {}, "leads out of the folder"},
        {"parent name", {{"../escape.txt", "x"}}, 0, {}, "leads out of the folder"},
        {"climbing story name", {{"assets/../../escape.txt", "x"}}, 0, {}, "leads out of"},
        {"link", {{"assets/CommandScripts/link", "/etc/passwd", true}}, 0, {}, "it is a link"},
        {"longer than declared",
         {{"assets/CommandScripts/a.cMsg", big}},
         1000,
         {},
         "longer than the 1000 bytes it declares"},
        {"stored longer than declared",
         {{"assets/CommandScripts/a.cMsg", big, false, true}},
         1000,
         {},
         "longer than the 1000 bytes"},
        {"bomb of 1 GB declared",
         {{"assets/CommandScripts/a.cMsg", big}},
         1u << 30,
         {},
         "more than the 256 MB an entry may hold"},
        {"past the total",
         {{"assets/CommandScripts/a.cMsg", big}, {"assets/CommandScripts/b.cMsg", big}},
         0,
         {1u << 20, 400000},
         "would pass the"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder root;
        const std::string archive = root / "data.zip";
        std::vector<Entry> entries = c.entries;
        // A good entry after the hostile ones is still unpacked.
        entries.push_back({"assets/CommandScripts/MAIN/MainScript01.cMsg", script});
        writeArchive(archive, entries);
        if (c.claim != 0) {
            claimSize(archive, c.claim);
        }
        LogCapture log;
        StreamingAssets assets(archive, root / "cache/ProjectKelvane", c.limits);
        ASSERT_TRUE(testing_support::succeeded(assets.finish()));
        EXPECT_EQ(assets.report().refused, 1);
        EXPECT_TRUE(log.contains(engine::LogKind::Warning, c.message));
        // Only the good entries, and only inside the cache.
        std::set<std::string> expected = {
            "data.zip", "cache/ProjectKelvane/data.stamp",
            "cache/ProjectKelvane/data/CommandScripts/MAIN/MainScript01.cMsg"};
        if (std::string(c.what) == "past the total") {
            expected.insert("cache/ProjectKelvane/data/CommandScripts/a.cMsg");
        }
        EXPECT_EQ(filesBelow(root.path()), expected);
        EXPECT_FALSE(fs::exists("/tmp/kelvane-escape.txt"));
    }
}

TEST(StreamingAssets, ADamagedArchiveStopsTheStartWithoutAHalfMadeFolder) {
    TempFolder root;
    const std::string good = root / "good.zip";
    writeArchive(
        good, {{"assets/CommandScripts/MAIN/MainScript01.cMsg", script},
               {"assets/CommandScripts/MAIN/Second.cMsg", std::string(20000, 's'), false, true}});
    const std::string bytes = readBytes(good);
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    std::string corrupt = bytes;
    // A byte in the middle of the second, stored entry's data: its CRC-32 no longer matches.
    const std::size_t second = bytes.find("Second.cMsg") + std::string("Second.cMsg").size();
    corrupt[second + 10000] ^= 0x55;
    const std::vector<Case> cases = {
        {"truncated", bytes.substr(0, bytes.size() / 2), "cannot be read"},
        {"not an archive", "MSG GROUPCHAT01 <- PLAYER: hi\n", "cannot be read"},
        {"corrupt data", corrupt, "is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder start;
        const std::string archive = start / "data.zip";
        writeBytes(archive, c.bytes);
        LogCapture log;
        StreamingAssets assets(archive, start / "cache");
        const engine::Result<void> unpacked = assets.finish();
        ASSERT_FALSE(unpacked);
        const std::string& error = unpacked.error().message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find(archive), std::string::npos) << "names the archive: " << error;
        EXPECT_FALSE(assets.path().has_value());
        EXPECT_TRUE(log.contains(engine::LogKind::Error, c.message));
        EXPECT_EQ(filesBelow(start.path()), (std::set<std::string>{"data.zip"}));
    }
}

// Quitting while a large archive unpacks stops the unpacking at the next entry: nothing
// half-made stays (before, the quit waited for the whole archive). The story of an earlier
// start stays whole, and without its stamp the next start unpacks again.
TEST(StreamingAssets, AQuitStopsTheUnpackingWithoutAHalfMadeFolder) {
    TempFolder root;
    const std::string archive = root / "data.zip";
    writeArchive(archive, {{"assets/CommandScripts/MAIN/MainScript01.cMsg", script}});
    ASSERT_TRUE(StreamingAssets(archive, root / "cache").path());
    std::vector<Entry> large;
    for (int i = 0; i < 2000; ++i) {
        large.push_back({fmt::format("assets/CommandScriptsImages/{}.png", i),
                         std::string(64 * 1024, static_cast<char>('a' + i % 26)), false, true});
    }
    writeArchive(archive, large);
    {
        LogCapture log;
        StreamingAssets assets(archive, root / "cache");
        assets.cancel();
        const engine::Result<std::string> folder = assets.path();
        ASSERT_FALSE(folder);
        EXPECT_NE(folder.error().message.find("stopped: the game is quitting"), std::string::npos);
        EXPECT_FALSE(log.contains(engine::LogKind::Error, "stopped")) << "a quit is no error";
    }
    EXPECT_EQ(filesBelow(root / "cache"),
              (std::set<std::string>{"data/CommandScripts/MAIN/MainScript01.cMsg"}))
        << "the earlier story whole, no stamp, nothing half-made";
    // Gone while the thread unpacks: whatever it had done is either whole or not there.
    {
        LogCapture log;
        StreamingAssets assets(archive, root / "cache");
        assets.extractAsync();
    }
    for (const std::string& file : filesBelow(root / "cache")) {
        EXPECT_EQ(file.find("partial"), std::string::npos) << file;
    }
}

// A packaged game: the splash cards play while the story is unpacked beside them, and the
// game scene comes once it is there; an archive that cannot be unpacked ends the game with
// a message instead of a story with no files.
TEST(StreamingAssets, TheSplashCardsPlayWhileTheStoryIsUnpacked) {
    const std::string project = std::string(KELVANE_TESTS_DIR) + "/..";
    std::vector<Entry> story;
    for (const std::string& file :
         engine::listFiles(project + "/data", "*", engine::ListDepth::Recursive)) {
        story.push_back(
            {"assets/" + fs::relative(file, project + "/data").string(), readBytes(file)});
    }
    ASSERT_FALSE(story.empty());
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged archive" : "good archive");
        TempFolder root;
        const std::string archive = root / "data.zip";
        writeArchive(archive, story);
        if (damaged) {
            const std::string bytes = readBytes(archive);
            writeBytes(archive, bytes.substr(0, bytes.size() - 30));
        }
        LogCapture log;
        StreamingAssets assets(archive, root / "user/Cache");
        assets.extractAsync();
        app::BootOptions options;
        options.paths.assetFolder = assets.folder();
        options.paths.resourcesFolder = project + "/resources";
        for (std::string* folder : {&options.paths.persistentDataFolder,
                                    &options.paths.configFolder, &options.paths.stateFolder}) {
            *folder = root / "user";
        }
        options.pendingAssets = &assets;
        auto booted = app::boot(options);
        ASSERT_TRUE(booted) << booted.error();
        std::unique_ptr<app::Booted> run = std::move(booted).value_or(nullptr);
        engine::FrameLoop& loop = *run->loop;
        loop.loadSceneImmediate(app::splashScene);
        for (int card = 0; card < 3; ++card) {
            auto* splash = loop.findObject("Splash")->getComponent<menus::MainSplashScreen>();
            ASSERT_TRUE(testing_support::runUntil(
                loop, [&] { return !splash->skipTrigger; }, 10));
            testing_support::press(loop, engine::Key::Enter);
        }
        // The cards' frames run in virtual time, the unpacking in real time: the game scene
        // never comes before the story is there, and comes once it is.
        bool early = false;
        const auto arrived = [&] {
            const bool there = loop.activeScene().name() == app::gameScene;
            early = early || (there && !assets.finished());
            return loop.quitRequested() || there;
        };
        testing_support::runUntil(loop, arrived, 5);
        (void)assets.finish();  // a damaged archive's reason is what the screen says
        ASSERT_TRUE(testing_support::runUntil(loop, arrived, 5));
        EXPECT_FALSE(early);
        const auto& host = static_cast<const host::NullHost&>(*run->host);
        if (damaged) {
            EXPECT_TRUE(loop.quitRequested());
            EXPECT_EQ(loop.run(1), 1) << "the game ends with an error";
            ASSERT_EQ(host.fatalErrors().size(), 1u);
            EXPECT_NE(host.fatalErrors()[0].find("could not be unpacked"), std::string::npos);
            EXPECT_FALSE(fs::exists(assets.folder()));
        } else {
            EXPECT_FALSE(loop.quitRequested());
            EXPECT_TRUE(host.fatalErrors().empty());
            EXPECT_TRUE(fs::exists(assets.folder() + "/CommandScripts/MAIN/MainScript01.cMsg"));
            testing_support::runFrames(loop, 30);
            ASSERT_NE(game::Game::Instance(), nullptr);
            EXPECT_FALSE(log.contains(engine::LogKind::Error, "")) << "the story's files are found";
        }
    }
}

}  // namespace
