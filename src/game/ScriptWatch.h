// ScriptWatch: the story's scripts watched for an author's edits while the game plays
// (--watch). Keeps the text of every script as last seen whole, so that each edit comes
// with what it changed, line by line.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/core/FolderWatch.h"
#include "script/ScriptEdits.h"

namespace game {

class ScriptWatch {
public:
    // Watches the scripts below the asset folder's CommandScripts/.
    explicit ScriptWatch(std::string assetFolderPath,
                         engine::FolderWatch::Mode mode = engine::FolderWatch::Mode::Kernel);

    struct Edit {
        std::string fullPath;
        std::string relative;  // below CommandScripts/
        std::string text;      // as it is now on disk
        // Its writer has finished (otherwise only its complete lines are to be read).
        bool whole = true;
        // From the text last seen whole; nothing while the script is still being written.
        script::ScriptEdit edit;
    };
    // The scripts edited since the last call; `now` in seconds of a steady clock. Frame loop.
    std::vector<Edit> edits(double now);

    engine::FolderWatch::Mode mode() const { return watch_.mode(); }

private:
    std::string scripts_;
    engine::FolderWatch watch_;
    std::map<std::string, std::string> known_;  // below CommandScripts/ -> text
};

}  // namespace game
