// The pace of a story as a player at the default reading speed lives it: which messages are
// still being read when a board, a fade, a clear, a panel switch or another set piece covers
// them, and which set pieces start while the screen is still black. The linter feeds it the
// lines of one script file in order and reports what it finds.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "script/CommandScriptInterpreter.h"

namespace story {

class StoryPacing {
public:
    enum class Speaker { Game, Character, Player, Other };

    // A new file: nothing unread, the open panel unknown.
    void startFile();
    // A test line opens a section (call before its line) and a section's last line closes it
    // (call after it). Sections one after another are taken as alternatives of which one
    // runs: the pace after them is the slowest of them.
    // `runs` is false for a section the game always skips (its line is no test).
    void sectionOpens(bool runs);
    void sectionCloses();
    // One accepted line; what a player would miss because of it, for warnings.
    std::vector<std::string> line(int number, Speaker speaker, const script::ScannedLine& s);

private:
    struct Unread {
        float seconds = 0;  // reading left
        int line = 0;       // the latest message in it
    };
    struct Pace {
        std::map<std::string, Unread> unread;  // by panel
        std::string open;                      // empty while unknown
        std::string lastPanel;                 // where the latest message went
        float covered = 0;                     // seconds the screen stays black
    };
    struct Section {
        Pace before;
        Pace slowest;
        bool taken = false;  // whether slowest holds one of them yet
    };

    std::string visiblePanel() const;
    void pass(float seconds);
    void message(const std::string& panel, const std::string& text, int number);
    void playerActs(const std::string& panel);
    void cover(const std::string& what, const std::string& panel, std::vector<std::string>& out);
    void setPiece(const std::string& what, std::vector<std::string>& out) const;
    static Pace slower(const Pace& a, const Pace& b);

    Pace pace_;
    std::vector<Section> sections_;
    // The section that closed last, while no line has run after it.
    bool afterSection_ = false;
    Section lastClosed_;
    // How deep inside sections that never run.
    int skipped_ = 0;
};

}  // namespace story
