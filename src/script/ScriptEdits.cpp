// Line diffs of scripts, through dtl (the diff template library): the shortest edit script
// between two versions, as runs of replaced lines.
#include "script/ScriptEdits.h"

#include <dtl/dtl.hpp>

#include <algorithm>

namespace script {

// The views point into `text`, so the caller must keep that text alive and unchanged while it uses
// them.
std::vector<std::string_view> scriptLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\n' && c != '\r') {
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        // CR LF is one terminator; without this step the LF would add an empty line and shift
        // every later number.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
        }
        start = i + 1;
    }
    // Text that ends in a terminator gets no extra empty line: "a\n" is one line, "a\nb" is two.
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

std::string_view completeLines(std::string_view text) {
    const std::size_t last = text.find_last_of("\r\n");
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

ScriptEdit ScriptEdit::between(std::string_view before, std::string_view after) {
    const std::vector<std::string_view> a = scriptLines(before);
    const std::vector<std::string_view> b = scriptLines(after);
    // The common start and end are cut first: an author's edit is mostly a few lines, and the
    // diff then costs only what lies between.
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) {
        ++head;
    }
    std::size_t tail = 0;
    // Subtracting `head` keeps the two ends from sharing a line: going from "x" to "x x", head is
    // 1 and tail must stay 0.
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
        ++tail;
    }
    ScriptEdit edit;
    // Terminators are not compared, so a file that only went from LF to CR LF counts as unchanged.
    if (head == a.size() && head == b.size()) {
        return edit;
    }
    const std::vector<std::string_view> midA(a.begin() + static_cast<std::ptrdiff_t>(head),
                                             a.end() - static_cast<std::ptrdiff_t>(tail));
    const std::vector<std::string_view> midB(b.begin() + static_cast<std::ptrdiff_t>(head),
                                             b.end() - static_cast<std::ptrdiff_t>(tail));
    dtl::Diff<std::string_view, std::vector<std::string_view>> diff(midA, midB);
    diff.compose();
    // Counting starts at `head`, so hunks carry line numbers of the whole file although the diff
    // saw only the middle.
    auto oldAt = static_cast<std::int32_t>(head);
    auto newAt = static_cast<std::int32_t>(head);
    bool open = false;
    for (const auto& [line, info] : diff.getSes().getSequence()) {
        (void)line;
        if (info.type == dtl::SES_COMMON) {
            open = false;
            ++oldAt;
            ++newAt;
            continue;
        }
        if (!open) {
            // Adjoining deletions and additions share one hunk until a common line closes it. From
            // "a b c" to "a x y c" gives {1, 2, 1, 3}.
            edit.hunks_.push_back({oldAt, oldAt, newAt, newAt});
            open = true;
        }
        Hunk& hunk = edit.hunks_.back();
        if (info.type == dtl::SES_DELETE) {
            hunk.oldEnd = ++oldAt;
        } else {
            hunk.newEnd = ++newAt;
        }
    }
    return edit;
}

std::int32_t ScriptEdit::firstChangedLine() const {
    return hunks_.empty() ? 0 : hunks_.front().oldStart + 1;
}

// Hunks are in ascending order, so the first one decides.
bool ScriptEdit::touchesFirst(std::int32_t lines) const {
    return !hunks_.empty() && hunks_.front().oldStart < lines;
}

// With the hunk {2, 4, 2, 5}, 2 lines read stay 2, 3 become 5 because the run was begun, and 4
// become 5 through the shift of +1.
std::int32_t ScriptEdit::linesReadAfter(std::int32_t lines) const {
    std::int32_t shift = 0;
    for (const Hunk& hunk : hunks_) {
        if (hunk.oldStart >= lines) {
            break;  // this run and those after it are ahead: read as they now are
        }
        if (hunk.oldEnd > lines) {
            return hunk.newEnd;  // a run begun among the lines read: taken as read
        }
        shift += (hunk.newEnd - hunk.newStart) - (hunk.oldEnd - hunk.oldStart);
    }
    return lines + shift;
}

// presentLine 5 makes the reader discard 6 lines, so it resumes at 7.
std::int32_t ScriptEdit::resumeLine(const cmdScriptPosition& position) {
    const std::int32_t p = position.presentLine;
    return p >= 1 ? p + 2 : (p == 0 && position.lineBeforePresent == 1 ? 2 : 1);
}

cmdScriptPosition ScriptEdit::moved(const cmdScriptPosition& position) const {
    const std::int32_t resume = resumeLine(position);
    const std::int32_t before = std::max(0, position.lineBeforePresent);
    return positionResumingAt(position.cmdScriptPath, linesReadAfter(resume - 1) + 1,
                              linesReadAfter(before));
}

}  // namespace script
