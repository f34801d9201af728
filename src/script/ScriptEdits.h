// ScriptEdits: what an author's edit of a script changed, line by line, and where the
// places of the story in that script (the line being read, a save's position, a choice
// kept to go back to) stand in the new text. A line counts as the reader counts it: it ends
// at LF, CR or CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/CommandScriptReader.h"

namespace script {

// The lines of `text` as the reader counts them, without their terminators; a last line
// without a terminator counts too.
std::vector<std::string_view> scriptLines(std::string_view text);

// `text` up to and including its last line terminator: what of a file still being written
// can be read, a line being complete once its terminator is there.
std::string_view completeLines(std::string_view text);

class ScriptEdit {
public:
    // A run of old lines replaced by a run of new ones (either may be empty), counted from 0.
    struct Hunk {
        std::int32_t oldStart = 0;
        std::int32_t oldEnd = 0;
        std::int32_t newStart = 0;
        std::int32_t newEnd = 0;
    };

    // The edit that turns `before` into `after` (the shortest, found by a line diff).
    static ScriptEdit between(std::string_view before, std::string_view after);

    bool changesNothing() const { return hunks_.empty(); }
    // The first old line (from 1) the edit touches, or 0 when it changes nothing; a line
    // inserted after old line n touches n + 1.
    std::int32_t firstChangedLine() const;
    // Whether the edit touches any of the first `lines` old lines: an edit that inserts
    // right after them, or changes only later lines, does not.
    bool touchesFirst(std::int32_t lines) const;
    // Where reading goes on in the new text after the first `lines` old lines have been
    // read: after their counterparts, new lines inserted right after them included. A run
    // the edit replaced that began among the lines read is taken as read, whole: nothing of
    // it runs again.
    std::int32_t linesReadAfter(std::int32_t lines) const;
    // A position in the old text (present line, line before it) in the new one; the line it
    // resumes at keeps its place by linesReadAfter.
    cmdScriptPosition moved(const cmdScriptPosition& position) const;

    // The line a position resumes reading at, as the reader opens it (see
    // positionResumingAt).
    static std::int32_t resumeLine(const cmdScriptPosition& position);

    const std::vector<Hunk>& hunks() const { return hunks_; }

private:
    std::vector<Hunk> hunks_;
};

}  // namespace script
