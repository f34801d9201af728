// Paths: where the game finds its content and keeps the player's files, and the rule that
// content names stay inside their folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct PathOverrides {
    std::optional<std::string> assetFolder;      // --data: a folder, or a data archive
    std::optional<std::string> resourcesFolder;  // --resources
    std::optional<std::string> userFolder;       // --user-dir: saves, logs and preferences
};

struct Paths {
    std::string assetFolder;           // scripts, script pictures, soundtrack
    std::string resourcesFolder;       // packaged resources
    std::string persistentDataFolder;  // Saves/ and Logs/
    std::string configFolder;          // preferences
    std::string stateFolder;           // the log files of the last runs
    std::string cacheFolder = {};      // what can be made again: the unpacked data archive
    // A packaged game's story comes in a zip archive, unpacked into the cache; the asset
    // folder is then where it is unpacked to (cacheFolder/data).
    std::optional<std::string> dataArchive = {};

    // Folders from the options, else: the asset and resources folders of an installed
    // game (share/kelvane beside bin/), else those of the source tree it was built from;
    // $XDG_DATA_HOME/ProjectKelvane, $XDG_CONFIG_HOME/ProjectKelvane,
    // $XDG_STATE_HOME/ProjectKelvane and $XDG_CACHE_HOME/ProjectKelvane for the player's
    // files (with --user-dir, that folder and its Cache/). The story is a data archive when
    // --data names a file, or when there is no asset folder but a data.zip beside the
    // program.
    static Paths resolve(const PathOverrides& overrides, const std::string& executablePath);
};

// The path of `relative` inside `folder`, or none when it would leave the folder: an
// absolute name, a ".." part, or a link that points outside. The folder itself need not
// exist; links are followed as far as the file system has them.
std::optional<std::string> resolveInside(const std::string& folder, std::string_view relative);

}  // namespace engine
