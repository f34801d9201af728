// Paths: folder resolution and containment of content names.
#include "engine/core/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace engine {

namespace fs = std::filesystem;

#ifndef KELVANE_SOURCE_DIR
// Works out the folders a run uses and checks that content names stay inside one. An override wins
// if given; otherwise content is looked for in an installed layout and then under the source
// folder, and the player's files go to the XDG folders. The cache folder has to be settled before
// a data archive is handled, because an archive moves the asset folder into it. Folders are only
// looked up here, not created.
#define KELVANE_SOURCE_DIR "."
#endif

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string xdgFolder(const char* variable, const char* fallbackBelowHome) {
    std::string base = environment(variable);
    // The base-directory rule: a relative path is invalid and is ignored, so the player's
    // files never land below whatever folder the game was started from.
    if (base.empty() || !fs::path(base).is_absolute()) {
        std::string home = environment("HOME");
        base = (fs::path(home.empty() ? "." : home) / fallbackBelowHome).string();
    }
    // XDG_DATA_HOME=/d gives /d/ProjectKelvane; unset, with HOME=/h, the result is
    // /h/.local/share/ProjectKelvane.
    return (fs::path(base) / "ProjectKelvane").string();
}

// The program's own file, not the name it was started by: started from the PATH as
// "kelvane", that name has no folder at all.
fs::path programFile(const std::string& exe) {
    fs::path program = exe;
    if (!exe.empty()) {
        std::error_code ec;
        const fs::path self = fs::read_symlink("/proc/self/exe", ec);
        // If the link cannot be read, the name the program was started by is used.
        if (!ec && !self.empty()) {
            program = self;
        }
    }
    return program;
}

std::string contentFolder(const std::optional<std::string>& option, const std::string& exe,
                          const char* name) {
    // An override is taken as given, even if nothing exists there.
    if (option) {
        return *option;
    }
    std::error_code ec;
    // For /opt/g/bin/kelvane and "data" this is /opt/g/bin/../share/kelvane/data, which
    // weakly_canonical below shortens to /opt/g/share/kelvane/data.
    fs::path installed = programFile(exe).parent_path() / ".." / "share" / "kelvane" / name;
    if (!exe.empty() && fs::is_directory(installed, ec)) {
        return fs::weakly_canonical(installed, ec).string();
    }
    return (fs::path(KELVANE_SOURCE_DIR) / name).string();
}

}  // namespace

Paths Paths::resolve(const PathOverrides& overrides, const std::string& executablePath) {
    Paths paths;
    paths.assetFolder = contentFolder(overrides.assetFolder, executablePath, "data");
    paths.resourcesFolder = contentFolder(overrides.resourcesFolder, executablePath, "resources");
    if (overrides.userFolder) {
        paths.persistentDataFolder = *overrides.userFolder;
        paths.configFolder = *overrides.userFolder;
        paths.stateFolder = *overrides.userFolder;
        paths.cacheFolder = (fs::path(*overrides.userFolder) / "Cache").string();
    } else {
        paths.persistentDataFolder = xdgFolder("XDG_DATA_HOME", ".local/share");
        paths.configFolder = xdgFolder("XDG_CONFIG_HOME", ".config");
        paths.stateFolder = xdgFolder("XDG_STATE_HOME", ".local/state");
        paths.cacheFolder = xdgFolder("XDG_CACHE_HOME", ".cache");
    }
    std::error_code ec;
    if (overrides.assetFolder) {
        // An override naming a folder leaves dataArchive empty, and a data.zip beside the program
        // is then not considered.
        if (fs::is_regular_file(*overrides.assetFolder, ec)) {
            paths.dataArchive = *overrides.assetFolder;
        }
    } else if (!fs::is_directory(paths.assetFolder, ec) && !executablePath.empty()) {
        const fs::path beside = programFile(executablePath).parent_path() / "data.zip";
        if (fs::is_regular_file(beside, ec)) {
            paths.dataArchive = beside.string();
        }
    }
    if (paths.dataArchive) {
        paths.assetFolder = (fs::path(paths.cacheFolder) / "data").string();
    }
    return paths;
}

std::optional<std::string> resolveInside(const std::string& folder, std::string_view relative) {
    fs::path rel{std::string(relative)};
    if (relative.empty() || rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) {
        return std::nullopt;
    }
    for (const fs::path& part : rel) {
        // Refused even where the path would stay inside, as in "a/../b".
        if (part == "..") {
            return std::nullopt;
        }
    }
    std::error_code ec;
    fs::path base = fs::weakly_canonical(fs::path(folder), ec);
    if (ec) {
        return std::nullopt;
    }
    fs::path joined = fs::path(folder) / rel;
    // Links are resolved on both sides so that the parts can be compared: if /data links to
    // /srv/d, "pics/a.png" becomes /srv/d/pics/a.png, whose leading parts match the resolved base.
    fs::path real = fs::weakly_canonical(joined, ec);
    if (ec) {
        return std::nullopt;
    }
    // Containment by whole path parts, so "/data-other" is not inside "/data".
    auto b = base.begin();
    auto r = real.begin();
    for (; b != base.end(); ++b, ++r) {
        if (r == real.end() || *b != *r) {
            return std::nullopt;
        }
    }
    // The joined path is returned with its links unresolved, so it still begins with the folder as
    // the caller wrote it.
    return joined.string();
}

}  // namespace engine
