// Content names stay inside their folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Paths.h"
#include "support/TempFolder.h"

using engine::resolveInside;

// Covers two separate parts of path handling. resolveInside is run against a real folder tree with
// symbolic links and gives a path only for names that stay within the folder. Paths::resolve turns
// overrides and XDG environment variables into the set of folders the program uses. Environment
// variables belong to the whole process, so tests that set one also unset it.
TEST(Paths, ContentNamesStayInsideTheirFolder) {
    testing_support::TempFolder dir;
    dir.write("data/CommandScripts/MAIN/MainScript01.cMsg", "");
    // The file exists, so the names leading to it are refused for where they lead and not because
    // nothing is there.
    dir.write("secret.txt", "");
    std::string folder = dir / "data/CommandScripts";
    // This link leads out of the folder to the temporary root, while alias below leads back into
    // it. One must be refused and the other accepted, so links are judged by their target.
    std::filesystem::create_directory_symlink(dir.path(), dir / "data/CommandScripts/escape");
    std::filesystem::create_directory_symlink(dir / "data/CommandScripts/MAIN",
                                              dir / "data/CommandScripts/alias");
    // A file that does not exist yet counts as inside, so a name can be resolved before its file
    // is written. The empty name is refused.
    struct Case {
        const char* name;
        bool inside;
    } cases[] = {
        {"MAIN/MainScript01.cMsg", true},  {"MAIN/NotYetWritten.cMsg", true},
        {"alias/MainScript01.cMsg", true}, {"../secret.txt", false},
        {"MAIN/../../secret.txt", false},  {"/etc/passwd", false},
        {"escape/secret.txt", false},      {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolveInside(folder, c.name).has_value(), c.inside) << c.name;
    }
    // A trailing slash on the folder must not end up doubled in the result.
    EXPECT_EQ(*resolveInside(folder + "/", "MAIN/MainScript01.cMsg"),
              folder + "/MAIN/MainScript01.cMsg");
}

TEST(Paths, UserFolderMovesSavesAndPreferences) {
    engine::PathOverrides overrides;
    // One override replaces the persistent, config and state folders alike, and the cache becomes
    // a subfolder of it.
    overrides.userFolder = "/tmp/kelvane-user";
    overrides.assetFolder = "/somewhere/data";
    engine::Paths paths = engine::Paths::resolve(overrides, "");
    EXPECT_EQ(paths.persistentDataFolder, "/tmp/kelvane-user");
    EXPECT_EQ(paths.configFolder, "/tmp/kelvane-user");
    EXPECT_EQ(paths.stateFolder, "/tmp/kelvane-user");
    EXPECT_EQ(paths.assetFolder, "/somewhere/data");
    EXPECT_EQ(paths.cacheFolder, "/tmp/kelvane-user/Cache");
    EXPECT_FALSE(paths.dataArchive.has_value());
}

// --data naming a file makes it the story's archive, unpacked into the cache.
TEST(Paths, ADataFileIsTheStorysArchive) {
    testing_support::TempFolder folder;
    // Two bytes are no complete archive, so resolve has to settle the paths without unpacking
    // anything.
    const std::string archive = folder.write("story.zip", "PK");
    engine::PathOverrides overrides;
    overrides.userFolder = folder / "user";
    overrides.assetFolder = archive;
    const engine::Paths paths = engine::Paths::resolve(overrides, "");
    EXPECT_EQ(paths.dataArchive, archive);
    EXPECT_EQ(paths.assetFolder, folder / "user/Cache/data");
    setenv("XDG_CACHE_HOME", "/srv/cache", 1);
    // The user folder decides the cache location when it is set. It has to be cleared before
    // XDG_CACHE_HOME has an effect.
    overrides.userFolder.reset();
    EXPECT_EQ(engine::Paths::resolve(overrides, "").assetFolder, "/srv/cache/ProjectKelvane/data");
    unsetenv("XDG_CACHE_HOME");
}

namespace {

// XDG folders: an absolute one is used, a relative one is ignored as the rule says.
TEST(Paths, RelativeXdgFoldersAreIgnored) {
    // HOME may be unset, and a std::string must not be built from a null pointer.
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : ".";
    const struct {
        const char* data;
        std::string expected;
    } cases[] = {
        {"/srv/data", "/srv/data/ProjectKelvane"},
        {"relative/data", home + "/.local/share/ProjectKelvane"},
    };
    for (const auto& c : cases) {
        setenv("XDG_DATA_HOME", c.data, 1);
        EXPECT_EQ(engine::Paths::resolve({}, "").persistentDataFolder, c.expected) << c.data;
    }
    unsetenv("XDG_DATA_HOME");
    setenv("XDG_STATE_HOME", "/srv/state", 1);
    EXPECT_EQ(engine::Paths::resolve({}, "").stateFolder, "/srv/state/ProjectKelvane");
    unsetenv("XDG_STATE_HOME");
    // With the variable gone, the folder falls back to its default place under the home folder.
    EXPECT_EQ(engine::Paths::resolve({}, "").stateFolder, home + "/.local/state/ProjectKelvane");
}

}  // namespace
