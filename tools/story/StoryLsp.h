// The story language server: the Language Server Protocol over a pair of streams (stdio for
// editors). Diagnostics are the linter's, as the author types; completion offers actor tags
// and commands with their argument forms; hover gives a command's forms; go to definition
// follows jumps to their file and line; document symbols list the bracketed sections and
// choices; a "play from here" lens on each line the story passes outside any section starts
// the warp there.
#pragma once

#include <iosfwd>
#include <string>

namespace story {

struct LspOptions {
    std::string dataDir;  // holds CommandScripts/
    std::string sceneFile;
};

// Serves until the client's "exit" (0 after a "shutdown", else 1) or the end of the input.
int serveLanguage(const LspOptions& options, std::istream& in, std::ostream& out);

}  // namespace story
