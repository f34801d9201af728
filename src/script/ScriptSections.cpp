// The bracketed sections of a script.
#include "script/ScriptSections.h"

#include "script/CommandScriptInterpreter.h"

namespace script {

// Each test line's section, as the game skips it when its test fails: every brace of every
// following line counts (comments, free text and quoted text too) until the depth is back
// at 0. The line where each section ends, or 0 for one that never ends.
//
// One pass over the braces, whatever the nesting: `level` counts every brace read so far.
// A section opened after a line at level L ends at the first brace that brings the level
// to L - 1; the level moves one step at a time, so the open sections wait on a stack whose
// targets never decrease from bottom to top, and a step down ends exactly those on top
// whose target it reaches.
std::map<std::size_t, std::size_t> sectionEnds(const std::vector<std::string>& lines) {
    std::map<std::size_t, std::size_t> ends;
    struct Open {
        std::size_t testLine;  // 1-based
        long long target;
    };
    std::vector<Open> open;
    long long level = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (const char c : lines[i]) {
            if (c == '{') {
                ++level;
            } else if (c == '}') {
                --level;
                while (!open.empty() && open.back().target == level) {
                    ends[open.back().testLine] = i + 1;
                    open.pop_back();
                }
            }
        }
        if (scanCommandLine(lines[i]).conditionals != 0) {
            open.push_back({i + 1, level - 1});
        }
    }
    for (const Open& o : open) {
        ends[o.testLine] = 0;
    }
    return ends;
}

}  // namespace script
