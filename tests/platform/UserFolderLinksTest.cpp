// Links planted in the player's folder, for every kind of file the game writes there (saves,
// the temporary files of their writes, the preferences and their ".bad" copy, the log, the
// debug exports, input journals, the unpacked story in the cache): no write goes through a
// link to a file or folder outside, and nothing outside changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "engine/core/Files.h"
#include "engine/core/InputJournal.h"
#include "engine/core/Log.h"
#include "engine/core/LogFile.h"
#include "engine/core/Preferences.h"
#include "platform/StreamingAssets.h"
#include "save/GameSaveFiles.h"
#include "support/LogCapture.h"
#include "support/Succeeded.h"
#include "support/TempFolder.h"
#include "support/TestArchive.h"

namespace {

namespace fs = std::filesystem;

// Reads every byte of the file. It follows links and gives an empty string for a file that cannot
// be opened, so the cases that check what was written also ask isLink() whether the name is still
// a link.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Makes the parent folders first, then replaces what the file held. The stream follows links, so a
// plant step that uses this helper for a file in the player's folder must do so before it puts a
// link at that name.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Every file below the folder and its content: what must not change.
std::map<std::string, std::string> contentOf(const fs::path& folder) {
    // Keys are paths relative to the folder, so comparing two of these maps shows files that were
    // added, removed or altered in one check.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (e.is_regular_file()) {
            files[fs::relative(e.path(), folder).string()] = read(e.path());
        }
    }
    return files;
}

// symlink_status looks at the link itself instead of its target. With the error code nothing is
// thrown, and a path that does not exist gives false; the cases therefore read the content too
// before they call a write good.
bool isLink(const fs::path& path) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(path, ec));
}

// One kind of file and its trap. The test loop calls plant, takes its snapshot of the outside
// folder, and only then calls write, so files that plant puts outside count as already there.
struct Case {
    const char* kind;
    // Plants the links in `user`, pointing into `outside` (which holds "victim.txt" and the
    // folder "victims/").
    std::function<void(const fs::path& user, const fs::path& outside)> plant;
    // Writes as the game does; checks what the writer says and leaves in the folder.
    std::function<void(const fs::path& user)> write;
};

const std::string victim = "the player's other file\n";

TEST(UserFolderLinks, NoWriteFollowsALinkOutOfTheFolder) {
    // The element says int but holds "no", which makes the file damaged for the preferences. The
    // .bad case expects exactly these bytes in the copy.
    const std::string prefsDamaged = "<preferences><int name=\"x\">no</int></preferences>";
    const Case cases[] = {
        {"a save, its folder a link",
         [](const fs::path& user, const fs::path& outside) {
             // The whole folder is the link here: a writer that checked only the last part of the
             // path would drop the save into victims/.
             fs::create_directory_symlink(outside / "victims", user / "Saves");
         },
         [](const fs::path& user) {
             // A link in a folder's place makes the write fail; it is not replaced. The message is
             // checked as well, so a failure for some other reason does not pass.
             const engine::Result<void> r =
                 save::writeSaveFileText(user / "Saves/05032100090000001.save", "<GameSave/>");
             EXPECT_FALSE(r);
             EXPECT_NE(r.error().message.find("a link in the way is not followed"),
                       std::string::npos)
                 << r.error().message;
         }},
        {"a save, the file a link",
         [](const fs::path& user, const fs::path& outside) {
             // The folder is real this time and only the file's own name is a link. That write
             // must succeed, with the link giving way to a plain file.
             fs::create_directories(user / "Saves");
             fs::create_symlink(outside / "victim.txt", user / "Saves/05032100090000001.save");
         },
         [](const fs::path& user) {
             const fs::path save = user / "Saves/05032100090000001.save";
             EXPECT_TRUE(save::writeSaveFileText(save, "<GameSave/>"));
             // Reading the text back would not be enough, since read() would find the same text
             // through a link that was still there.
             EXPECT_FALSE(isLink(save)) << "the link is replaced by the save";
             EXPECT_EQ(read(save), "<GameSave/>");
         }},
        {"temporary files, their folder a link",
         [](const fs::path& user, const fs::path& outside) {
             // This file has the name of a temporary file but lives outside. If the sweep went
             // through the linked folder it would delete it, and the snapshot would no longer
             // match.
             write(outside / "victims/.05032100090000001.save.AbC123", "not ours");
             fs::create_directory_symlink(outside / "victims", user / "Saves");
         },
         [](const fs::path& user) {
             EXPECT_EQ(engine::removeStaleTemporaryFiles(user / "Saves"), 0);
         }},
        {"temporary files, one a link",
         [](const fs::path& user, const fs::path& outside) {
             fs::create_directories(user / "Saves");
             fs::create_symlink(outside / "victim.txt", user / "Saves/.prefs.xml.AbC123");
         },
         [](const fs::path& user) {
             // The name fits a temporary file, yet the entry is a link: it is neither counted nor
             // removed.
             EXPECT_EQ(engine::removeStaleTemporaryFiles(user / "Saves"), 0);
             EXPECT_TRUE(isLink(user / "Saves/.prefs.xml.AbC123")) << "links are left alone";
         }},
        {"the preferences, a link",
         [](const fs::path& user, const fs::path& outside) {
             fs::create_symlink(outside / "victim.txt", user / "prefs.xml");
         },
         [](const fs::path& user) {
             engine::PreferencesStore store((user / "prefs.xml").string());
             EXPECT_FALSE(store.hasKey("x")) << "nothing is read through the link";
             store.setInt("x", 1);
             // The flush succeeds by putting a real file where the link was, just as a save does.
             EXPECT_TRUE(store.flush());
             EXPECT_FALSE(isLink(user / "prefs.xml"));
             // A second store has nothing in memory from the first, so the value 1 can only come
             // from the file on disk.
             EXPECT_EQ(engine::PreferencesStore((user / "prefs.xml").string()).getInt("x"), 1);
         }},
        {"the damaged preferences' .bad copy, a link",
         [prefsDamaged](const fs::path& user, const fs::path& outside) {
             // The damaged file must be real and in place before the store opens it; only the name
             // of its copy is a link.
             write(user / "prefs.xml", prefsDamaged);
             fs::create_symlink(outside / "victim.txt", user / "prefs.xml.bad");
         },
         [prefsDamaged](const fs::path& user) {
             engine::PreferencesStore store((user / "prefs.xml").string());
             store.setInt("y", 2);
             EXPECT_TRUE(store.flush());
             EXPECT_FALSE(isLink(user / "prefs.xml.bad"));
             // The copy must equal the damaged text byte for byte, so the player loses nothing
             // when the flush writes a new prefs.xml.
             EXPECT_EQ(read(user / "prefs.xml.bad"), prefsDamaged);
         }},
        {"the log, a link",
         [](const fs::path& user, const fs::path& outside) {
             fs::create_symlink(outside / "victim.txt", user / "kelvane.log");
         },
         [](const fs::path& user) {
             engine::LogFile log(user.string());
             // The log opens in spite of the link, because a plain file takes the name. The line
             // logged next must then be found in that file.
             EXPECT_TRUE(log.isOpen());
             engine::EngineLog::log("into the log file");
             EXPECT_FALSE(isLink(user / "kelvane.log"));
             EXPECT_NE(read(user / "kelvane.log").find("into the log file"), std::string::npos);
         }},
        {"the log, a link that a racer puts back after the old logs are turned",
         [](const fs::path& user, const fs::path& outside) {
             fs::create_symlink(outside / "victim.txt", user / "kelvane.log");
         },
         [](const fs::path& user) {
             // Calls the creating step directly while a link already stands at the name, which is
             // the state left by someone who puts it back at the last moment. The step must still
             // return a descriptor for a new file.
             const int fd = engine::createFileBeneath(user.string(), "kelvane.log");
             // An ASSERT leaves only this lambda, so the loop still makes its checks of the
             // outside folder.
             ASSERT_GE(fd, 0);
             EXPECT_EQ(::write(fd, "mine", 4), 4);
             ::close(fd);
             EXPECT_EQ(read(user / "kelvane.log"), "mine");
         }},
        {"a debug export, its folder a link",
         [](const fs::path& user, const fs::path& outside) {
             fs::create_directory_symlink(outside / "victims", user / "Logs");
         },
         [](const fs::path& user) {
             EXPECT_FALSE(
                 engine::atomicWrite(user / "Logs/fullDebugLog_20270102120000.txt", "log"));
         }},
        {"an input journal, a link",
         [](const fs::path& user, const fs::path& outside) {
             fs::create_symlink(outside / "victim.txt", user / "run.journal");
         },
         [](const fs::path& user) {
             // Unlike the log, the journal does not replace a link at its name: opening is
             // refused.
             EXPECT_FALSE(engine::InputJournalWriter::open(user / "run.journal"));
         }},
        {"the unpacked story and its stamp in the cache, links",
         [](const fs::path& user, const fs::path& outside) {
             fs::create_directories(user / "Cache");
             fs::create_directory_symlink(outside / "victims", user / "Cache/data");
             fs::create_symlink(outside / "victim.txt", user / "Cache/data.stamp");
             // The name of the partial folder ends in the process id, so the link is planted under
             // the id of the test itself, the one that unpacking in this process would use.
             fs::create_directory_symlink(
                 outside / "victims", user / ("Cache/data.partial-" + std::to_string(::getpid())));
         },
         [](const fs::path& user) {
             // The entry's leading "assets/" is dropped on unpacking:
             // assets/CommandScripts/MAIN/MainScript01.cMsg is expected at
             // Cache/data/CommandScripts/MAIN/MainScript01.cMsg.
             testing_support::writeArchive(
                 user / "story.zip",
                 {{"assets/CommandScripts/MAIN/MainScript01.cMsg", "VELKO:SAYS(\"hi\");\n"}});
             platform::StreamingAssets assets(user / "story.zip", user / "Cache");
             ASSERT_TRUE(testing_support::succeeded(assets.path()));
             // Unpacking must put a real folder and a real stamp in place of the links; the
             // snapshot shows that victims/ received nothing.
             EXPECT_FALSE(isLink(user / "Cache/data"));
             EXPECT_FALSE(isLink(user / "Cache/data.stamp"));
             EXPECT_EQ(read(user / "Cache/data/CommandScripts/MAIN/MainScript01.cMsg"),
                       "VELKO:SAYS(\"hi\");\n");
         }},
    };
    testing_support::LogCapture quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each case gets its own folder, so no link or file of one case can affect the next.
        testing_support::TempFolder folder;
        const fs::path user = folder / "user";
        const fs::path outside = folder / "outside";
        fs::create_directories(user);
        write(outside / "victim.txt", victim);
        fs::create_directories(outside / "victims");
        // Both folders are registered before any link exists. The cache folder itself is not there
        // yet; the plant step of the last case makes it.
        engine::trustUserFolder(user.string());
        engine::trustUserFolder((user / "Cache").string());
        c.plant(user, outside);
        // Taken after planting, because a case may add its own file outside, as the one with the
        // temporary file does.
        const auto before = contentOf(outside);
        c.write(user);
        EXPECT_EQ(contentOf(outside), before) << "nothing outside the folder changed";
        // The snapshot only compares before with after. This compares with the constant, so a
        // plant step that spoiled the file would be noticed too.
        EXPECT_EQ(read(outside / "victim.txt"), victim);
    }
}

}  // namespace
