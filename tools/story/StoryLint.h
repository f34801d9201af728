// The story linter: reads every command script of an asset folder and reports, in the form
// compilers use, each line the game would skip or refuse, using the game's own scanner
// and the command tables its actors check arguments against.
#pragma once

#include <iosfwd>
#include <string>

namespace story {

struct LintCounts {
    int errors = 0;
    int warnings = 0;
    int files = 0;
};

// `dataDir` holds CommandScripts/; `sceneFile` names the actors. Prints the findings and a
// summary line.
LintCounts lintStory(const std::string& dataDir, const std::string& sceneFile, std::ostream& out);

}  // namespace story
