// The pace of a story at the default reading speed.
#include "tools/story/StoryPacing.h"

#include <fmt/format.h>

#include <algorithm>

#include "game/Pacing.h"
#include "script/CommandScript_cmdNames.h"
#include "script/ScriptValues.h"

namespace story {

namespace {

using N = script::CommandScript_cmdNames;

// Less than this left to read is not worth a warning.
constexpr float slack = 0.05f;

// The fade of the screen effects: 4 s to black, the clock's race over the black screen when a
// date is given (1 s, its 2 s fade-in, 1 s of race, 1 s, 2 s, its 1 s fade-out), the black
// time, then 2 s back to the chat, of which the first one is still too dark to read.
constexpr float darkening = 4;
constexpr float clockRace = 8;
constexpr float clearing = 1;
// The glitch that precedes the glitch fade, which lets the story go on at once.
constexpr float fadeGlitch = 2;
// A death's effect holds the story for this long (and ignores skipping).
constexpr float deathHold = 10;
// The player's automatic and typed messages are typed for this long at each step.
constexpr float playerTypingStep = 0.5f;

float readingTime(const std::string& text) {
    return game::readingDelay(text, game::defaultReadTimeSpeed);
}

}  // namespace

void StoryPacing::startFile() {
    pace_ = {};
    sections_.clear();
    skipped_ = 0;
    afterSection_ = false;
}

void StoryPacing::sectionOpens(bool runs) {
    if (!runs || skipped_ > 0) {
        // Never run: the pace after it is the pace before it.
        ++skipped_;
        return;
    }
    // A section right after another is its alternative: both start from the same pace.
    Section section = afterSection_ ? lastClosed_ : Section{pace_, {}, false};
    pace_ = section.before;
    sections_.push_back(std::move(section));
    afterSection_ = false;
}

void StoryPacing::sectionCloses() {
    if (skipped_ > 0) {
        --skipped_;
        return;
    }
    if (sections_.empty()) {
        return;
    }
    Section section = std::move(sections_.back());
    sections_.pop_back();
    section.slowest = section.taken ? slower(section.slowest, pace_) : pace_;
    section.taken = true;
    pace_ = section.slowest;
    lastClosed_ = std::move(section);
    afterSection_ = true;
}

StoryPacing::Pace StoryPacing::slower(const Pace& a, const Pace& b) {
    Pace out = a;
    for (const auto& [panel, unread] : b.unread) {
        Unread& kept = out.unread[panel];
        if (unread.seconds > kept.seconds) {
            kept = unread;
        }
    }
    if (out.open != b.open) {
        out.open.clear();
    }
    if (out.lastPanel.empty()) {
        out.lastPanel = b.lastPanel;
    }
    out.covered = std::max(a.covered, b.covered);
    return out;
}

// The panel the player looks at: the one last shown, or, while that is unknown, the one the
// story last wrote in.
std::string StoryPacing::visiblePanel() const {
    return pace_.open.empty() ? pace_.lastPanel : pace_.open;
}

void StoryPacing::pass(float seconds) {
    seconds = std::max(0.0f, seconds);
    // Nothing is read while the screen is black.
    const float dark = std::min(pace_.covered, seconds);
    pace_.covered -= dark;
    seconds -= dark;
    auto it = pace_.unread.find(visiblePanel());
    if (it != pace_.unread.end()) {
        it->second.seconds = std::max(0.0f, it->second.seconds - seconds);
    }
}

void StoryPacing::message(const std::string& panel, const std::string& text, int number) {
    Unread& unread = pace_.unread[panel];
    // Read after what came before it; on a black screen, once the screen is back (the time
    // passes without reading).
    unread.seconds += readingTime(text);
    unread.line = number;
    pace_.lastPanel = panel;
}

void StoryPacing::playerActs(const std::string& panel) {
    // The player takes the time they need: what they leave, and where they act, is read.
    pace_.unread.erase(visiblePanel());
    pace_.unread.erase(panel);
    pace_.open = panel;
    pace_.covered = 0;
}

void StoryPacing::cover(const std::string& what, const std::string& panel,
                        std::vector<std::string>& out) {
    auto it = pace_.unread.find(panel);
    if (it == pace_.unread.end()) {
        return;
    }
    if (it->second.seconds > slack) {
        out.push_back(fmt::format(
            "{} covers the message of line {} while {:.1f} s of reading are left at the default "
            "speed: give it time (a wait after the message, or GAME:SLEEP)",
            what, it->second.line, it->second.seconds));
    }
    pace_.unread.erase(it);
}

void StoryPacing::setPiece(const std::string& what, std::vector<std::string>& out) const {
    if (pace_.covered > slack) {
        out.push_back(fmt::format(
            "{} starts while the screen is still black for {:.1f} s: nobody sees it begin "
            "(wait with GAME:SLEEP)",
            what, pace_.covered));
    }
}

std::vector<std::string> StoryPacing::line(int number, Speaker speaker,
                                           const script::ScannedLine& s) {
    std::vector<std::string> out;
    if (s.conditionals > 0 || !s.sends || skipped_ > 0) {
        return out;
    }
    afterSection_ = false;
    const std::string& cmd = s.commandTag;
    const auto text = [&s](std::size_t i) {
        return i < s.args.size() && script::isText(s.args[i]) ? script::asText(s.args[i])
                                                              : std::string();
    };
    const auto seconds = [&s](std::size_t i) {
        return i < s.args.size() && !script::isText(s.args[i]) ? script::asNumber(s.args[i]) : 0.0f;
    };
    const std::string what = s.actorTag + ":" + cmd;
    if (speaker == Speaker::Game) {
        const std::string visible = visiblePanel();
        if (cmd == N::COMMANDTAG_SLEEP) {
            pass(seconds(0));
        } else if (cmd == N::COMMANDTAG_CHANGECHATPANEL) {
            if (text(0) != visible && pace_.covered <= slack) {
                cover(what, visible, out);
            }
            pace_.open = text(0);
        } else if (cmd == N::COMMANDTAG_AWAIT_SPECIFIC_PANEL_OPEN) {
            // The player opens it when they like; what it holds is read from then on.
            pace_.unread.erase(visible);
            pace_.open = text(0);
            pace_.covered = 0;
        } else if (cmd == N::COMMANDTAG_JUMPTO_SCRIPT_FILE) {
            // The other file's pace is its own: this one goes on after it, from what is not
            // known here.
            pace_ = {};
        } else if (cmd == N::COMMANDTAG_AWAIT_END_OF_LOGIC_STORM) {
            // The board covered the screen for as long as the player played it.
            pace_.covered = 0;
        } else if (cmd == N::COMMANDTAG_AWAIT_BACKTOMAINMENUCLICK) {
            playerActs(visible);
        } else if (cmd == N::COMMANDTAG_CLEAR_CHATPANEL) {
            if (pace_.covered <= slack && (text(0) == "ALL" || text(0) == visible)) {
                cover(what, visible, out);
            }
            if (text(0) == "ALL") {
                pace_.unread.clear();
            } else {
                pace_.unread.erase(text(0));
            }
        } else if (cmd == N::COMMANDTAG_FADE_TO_BLACK ||
                   cmd == N::COMMANDTAG_FADE_TO_BLACK_GLITCH) {
            const bool glitch = cmd == N::COMMANDTAG_FADE_TO_BLACK_GLITCH;
            const bool clock = s.args.size() == 2 && script::isText(s.args[1]);
            setPiece(what, out);
            cover(what, visible, out);
            // The plain fade lets the story go on once the screen is black, the glitch fade
            // at its start.
            pace_.covered = seconds(0) + clearing +
                            (glitch ? fadeGlitch + darkening + (clock ? clockRace : 0.0f) : 0.0f);
        } else if (cmd == N::COMMANDTAG_RUN_LOGIC_STORM || cmd == N::COMMANDTAG_KILL ||
                   cmd == N::COMMANDTAG_RESURRECT || cmd == N::COMMANDTAG_GAMEOVER ||
                   cmd == N::COMMANDTAG_FORCESHUTDOWN || cmd == N::COMMANDTAG_CREDITS ||
                   cmd == N::COMMANDTAG_TURNOFFLIGHTS || cmd == N::COMMANDTAG_RUN_POSTCREDITS ||
                   cmd == N::COMMANDTAG_INSTALL_NPCOMPLETE_MINIGAME) {
            setPiece(what, out);
            if (cmd != N::COMMANDTAG_RESURRECT &&
                cmd != N::COMMANDTAG_INSTALL_NPCOMPLETE_MINIGAME) {
                cover(what, visible, out);
            }
            if (cmd == N::COMMANDTAG_KILL) {
                pass(deathHold);
            }
        }
        return out;
    }
    if (speaker == Speaker::Character) {
        // The forms whose first text is not the message name the panel.
        const bool owner = (cmd == N::COMMANDTAG_TYPING && s.args.size() == 2) ||
                           ((cmd == N::COMMANDTAG_SAYS || cmd == N::COMMANDTAG_SAYS_AUTO) &&
                            s.args.size() >= 2 && script::isText(s.args[1])) ||
                           (cmd == N::COMMANDTAG_IMAGE && s.args.size() == 3);
        const std::string panel = owner ? text(0) : s.actorTag;
        const std::size_t at = owner ? 1 : 0;
        if (cmd == N::COMMANDTAG_TYPING) {
            pass(seconds(at));
        } else if (cmd == N::COMMANDTAG_SAYS) {
            message(panel, text(at), number);
            pass(seconds(at + 1));
        } else if (cmd == N::COMMANDTAG_IMAGE) {
            message(panel, "", number);
        } else if (cmd == N::COMMANDTAG_SAYS_AUTO) {
            const std::string said = text(at);
            pass(game::typingDelay(said, game::defaultReadTimeSpeed));
            message(panel, said, number);
            const float extra = seconds(at + 1);
            pass(std::max(readingTime(said) + extra, owner ? 0.2f : 0.0f));
            // The await switch is on unless written as the integer 0.
            const bool awaits = !(s.args.size() > 2 && script::isInteger(s.args[2]) &&
                                  script::asInteger(s.args[2]) == 0);
            if (awaits) {
                pace_.unread.erase(visiblePanel());
                pace_.open = panel;
            }
        }
        return out;
    }
    if (speaker == Speaker::Player) {
        if (cmd == N::COMMANDTAG_SAYS) {
            pass(seconds(2));
        } else if (cmd == N::COMMANDTAG_TYPING) {
            pass(playerTypingStep);
        } else if (cmd == N::COMMANDTAG_AWAIT_TYPECOMMAND ||
                   cmd == N::COMMANDTAG_AWAIT_SENDCOMMAND || cmd == N::COMMANDTAG_CHOICE) {
            playerActs(text(0));
        } else if (cmd == N::COMMANDTAG_SAYS_AUTO) {
            playerActs(text(0));
            pass(3 * playerTypingStep);
        }
    }
    return out;
}

}  // namespace story
