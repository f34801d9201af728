// The story's scripts, watched.
#include "game/ScriptWatch.h"

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "script/CommandScriptReader.h"

namespace game {

namespace {

// Turns file changes below the scripts' folder into edits that carry the new text and what changed
// in it. The constructor reads the scripts as a baseline; edits() then reads each changed script
// again and compares it with that baseline. Only a finished file is compared and becomes the new
// baseline, while an unfinished one is passed on with an empty edit.
constexpr std::string_view scriptExtension = ".cMsg";

}  // namespace

// scripts_ is declared before watch_ in the class, so it is ready when watch_ is built from it.
ScriptWatch::ScriptWatch(std::string assetFolderPath, engine::FolderWatch::Mode mode)
    : scripts_(std::move(assetFolderPath) + "/CommandScripts"), watch_(scripts_, mode) {
    for (const std::string& path :
         engine::listFiles(scripts_, "*.cMsg", engine::ListDepth::Recursive)) {
        const std::optional<std::string> below = engine::pathBelow(scripts_, path);
        if (!below) {
            continue;
        }
        if (engine::Result<std::string> text = engine::readWholeFileBeneath(
                scripts_, *below, script::CommandScriptReader::maxScriptBytes)) {
            known_[*below] = std::move(*text);
        }
    }
}

std::vector<ScriptWatch::Edit> ScriptWatch::edits(double now) {
    std::vector<Edit> out;
    for (const engine::FolderWatch::Change& change : watch_.changes(now)) {
        if (!change.path.ends_with(scriptExtension)) {
            continue;  // an editor's temporary files, pictures, notes
        }
        // Read below the scripts' folder, so a link swapped in never leads the game out.
        engine::Result<std::string> text = engine::readWholeFileBeneath(
            scripts_, change.path, script::CommandScriptReader::maxScriptBytes);
        if (!text) {
            engine::EngineLog::warning("Live reload: " + text.error().message);
            continue;
        }
        Edit edit{scripts_ + "/" + change.path, change.path, std::move(*text), change.finished, {}};
        if (edit.whole) {
            // A script not seen before gets an empty entry here, so its whole text is compared
            // with nothing.
            std::string& known = known_[change.path];
            edit.edit = script::ScriptEdit::between(known, edit.text);
            if (edit.edit.changesNothing() && known == edit.text) {
                continue;  // written again as it was
            }
            // known refers into the map, so this moves the baseline and has to follow the
            // comparison.
            known = edit.text;
        }
        out.push_back(std::move(edit));
    }
    return out;
}

}  // namespace game
