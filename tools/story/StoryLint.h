// The story linter: reads every command script of an asset folder and reports, in the form
// compilers use, each line the game would skip or refuse, using the game's own scanner
// and the command tables its actors check arguments against.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Result.h"

namespace story {

struct LintCounts {
    int errors = 0;
    int warnings = 0;
    int files = 0;
};

struct LintOptions {
    // Only these script files (all of the story's when empty); jumps, pictures and the flags
    // set are still looked up in the whole story.
    std::vector<std::string> files;
    enum class Format { Text, Json };
    Format format = Format::Text;
    // Warnings count as errors.
    bool werror = false;
};

// `dataDir` holds CommandScripts/; `sceneFile` names the actors. Prints the findings and a
// summary line (text), or one JSON object with both.
LintCounts lintStory(const std::string& dataDir, const std::string& sceneFile, std::ostream& out,
                     const LintOptions& options = {});

// The script a file argument names: the path as typed when it is a file, else the path
// below `scriptsFolder` (CommandScripts/, as warp's FILE:LINE takes it) when it stays inside
// and is a file. The error names what was tried.
engine::Result<std::string> scriptArgument(const std::string& scriptsFolder,
                                           const std::string& file);

// Flags the game itself sets, by name or by the prefix the actor tag follows.
bool setByTheGame(std::string_view flag);

// One command of one kind of actor, its argument forms as an author reads them.
struct CommandForms {
    std::string who;  // "GAME", "a character", "PLAYER", "SOUND"
    std::string tag;
    std::string forms;
    bool test = false;
};
std::vector<CommandForms> commandForms();

// The tags of the actors of a scene file.
std::vector<std::string> sceneActorTags(const std::string& sceneFile);

// The reference of every actor kind, its commands and their argument forms, from the tables
// the actors run lines through (Markdown).
std::string commandReference();

}  // namespace story
