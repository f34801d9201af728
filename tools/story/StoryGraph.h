// The story graph: every script of a story as a cluster of its turning points — the
// bracketed sections with their tests, the choices with their options, the jumps (to a file
// or a line) and the endings — joined the way the game reads on. Sections whose test can
// never hold, and scripts nothing jumps to, are marked unreachable; a `play --coverage`
// report can be laid over it. Written as Graphviz DOT.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace story {

struct GraphOptions {
    std::string dataDir;  // holds CommandScripts/
    // The text `play --coverage` printed: lines it ran are drawn filled, lines it did not
    // run greyed.
    std::optional<std::string> coverage;
};

// The DOT text of the story's graph.
std::string storyGraphDot(const GraphOptions& options);

// Draws DOT text as "svg" or "png" with Graphviz's `dot`, into `outputPath` (none: the
// standard output). The reason when it cannot (no `dot` installed, a failed drawing).
std::optional<std::string> renderDot(const std::string& dot, const std::string& format,
                                     const std::optional<std::string>& outputPath);

}  // namespace story
