// Lint of command scripts.
#include "tools/story/StoryLint.h"

#include <fmt/format.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <vector>

#include "audio/SoundManager.h"
#include "engine/core/Files.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Paths.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneFile.h"
#include "engine/scene/UiComponents.h"
#include "game/ChatActors.h"
#include "game/GameCommandTable.h"
#include "game/NarrativeTime.h"
#include "script/CommandScriptInterpreter.h"
#include "script/CommandScript_cmdNames.h"
#include "script/Utf8.h"

namespace story {

namespace {

using N = script::CommandScript_cmdNames;
using script::ScannedLine;

enum class ActorKind { Game, Character, Player, GroupChat, Sound };

// A stand-in the linter reads the scene with: the actor's tag and kind, nothing that runs.
struct ActorMark final : engine::Cloneable<ActorMark> {
    ActorKind kind = ActorKind::Character;
    std::string tag;
};

std::map<std::string, ActorKind> actorsOfScene(const std::string& sceneFile) {
    // A registry of its own: the linter reads the scene and runs nothing of it.
    engine::ComponentRegistry registry;
    const auto mark = [](ActorKind kind, const char* tagProperty, std::string fixed) {
        return [kind, tagProperty, fixed](const engine::PropertyReader& p) {
            auto m = std::make_unique<ActorMark>();
            m->kind = kind;
            m->tag = fixed;
            if (tagProperty != nullptr) {
                p.read(tagProperty, m->tag);
            }
            return m;
        };
    };
    registry.add("NPC", mark(ActorKind::Character, "cmdNames_actorTag", ""));
    registry.add("Player", mark(ActorKind::Player, nullptr, "PLAYER"));
    registry.add("GroupChat", mark(ActorKind::GroupChat, "cmdNames_actorTag", ""));
    registry.add("SoundManager", mark(ActorKind::Sound, "cmdNameTag", "SOUND"));
    registry.add("Game", mark(ActorKind::Game, nullptr, "GAME"));
    engine::registerUiComponents(&registry);
    engine::FrameLoop loop(engine::ClockMode::Virtual);
    engine::loadSceneFile(sceneFile, loop.activeScene(), registry);
    std::map<std::string, ActorKind> actors{{"GAME", ActorKind::Game}};
    engine::GameObject* container = loop.findObject("CommandScriptActors");
    for (std::size_t i = 0; container != nullptr && i < container->childCount(); ++i) {
        if (const auto* m = container->child(i).getComponent<ActorMark>()) {
            actors.try_emplace(m->tag, m->kind);  // the first actor of a tag is the one found
        }
    }
    return actors;
}

std::span<const script::CommandSignature> tableOf(ActorKind kind) {
    switch (kind) {
        case ActorKind::Game:
            return game::gameCommandSignatures();
        case ActorKind::Character:
            return game::NPC::commandSignatures();
        case ActorKind::Player:
            return game::Player::commandSignatures();
        case ActorKind::Sound:
            return audio::SoundManager::commandSignatures();
        case ActorKind::GroupChat:
            break;
    }
    return {};
}

std::string formsText(const script::CommandSignature& signature) {
    std::string text;
    for (const auto& form : signature.forms) {
        if (!text.empty()) {
            text += " or ";
        }
        text += script::describeForm(form);
    }
    return text;
}

class Linter {
public:
    Linter(std::string dataDir, std::map<std::string, ActorKind> actors, std::ostream& out)
        : data_(std::move(dataDir)), actors_(std::move(actors)), out_(out) {}

    void lintFile(const std::string& path) {
        ++counts.files;
        std::vector<std::string> lines;
        engine::LineReader reader;
        if (!reader.open(path)) {
            report(path, 1, 1, true, "the file cannot be read");
            return;
        }
        while (auto line = reader.readLine()) {
            lines.push_back(std::move(*line));
        }
        std::vector<int> open;  // lines of the sections not closed yet
        for (std::size_t i = 0; i < lines.size(); ++i) {
            lintLine(path, static_cast<int>(i + 1), lines[i], lines.size(), open);
        }
        for (int line : open) {
            report(path, line, 1, true, "this '{' is never closed");
        }
    }

    LintCounts counts;

private:
    void report(const std::string& path, int line, std::size_t column, bool error,
                const std::string& message) {
        (error ? counts.errors : counts.warnings)++;
        out_ << path << ":" << line << ":" << column << ": " << (error ? "error: " : "warning: ")
             << message << "\n";
    }

    void lintLine(const std::string& path, int number, const std::string& raw,
                  std::size_t lineCount, std::vector<int>& open) {
        if (const std::size_t bad = script::firstInvalidUtf8(raw); bad != std::string::npos) {
            report(path, number, bad + 1, true,
                   fmt::format("byte 0x{:02X} is not UTF-8; the game reads it as U+FFFD",
                               static_cast<unsigned char>(raw[bad])));
        }
        std::size_t leading = 0;
        const std::string_view line = script::trimWhiteSpace(raw, &leading);
        if (line.empty() || line.starts_with("//")) {
            return;
        }
        const ScannedLine s = script::scanCommandLine(raw);
        const std::size_t column = s.endColumn + 1;
        if (!s.sends && s.conditionals == 0) {
            if (line.front() == '}') {
                for (const char c : line) {
                    if (c != '}') {
                        break;
                    }
                    if (open.empty()) {
                        report(path, number, leading + 1, true, "this '}' closes nothing");
                    } else {
                        open.pop_back();
                    }
                }
                return;
            }
            if (s.badNumber || (s.phase != script::ScanPhase::Actor && !s.problem.empty())) {
                report(path, number, column, true, s.problem + "; the line sends nothing");
            } else if (s.phase == script::ScanPhase::Command &&
                       line.find('(') != std::string_view::npos) {
                report(path, number, leading + 1, true,
                       "no command tag before '(': the line sends nothing");
            }
            return;
        }
        if (s.conditionals > 0) {
            open.push_back(number);
        }
        if (!open.empty() && s.sends && line.find_first_of("{}") != std::string_view::npos) {
            report(
                path, number, leading + 1, false,
                "a brace on this line counts as a section brace whenever its section is skipped");
        }
        lintCommand(path, number, line, leading, s, lineCount);
    }

    void lintCommand(const std::string& path, int number, std::string_view line,
                     std::size_t leading, const ScannedLine& s, std::size_t lineCount) {
        const std::size_t colon = line.find(':');
        const std::string written(script::trimWhiteSpace(line.substr(0, colon)));
        if (written != s.actorTag) {
            report(path, number, leading + 1, false,
                   "the tag \"" + written + "\" reads as \"" + s.actorTag +
                       "\": digits, lower-case letters and spaces never reach a tag");
        }
        auto actor = actors_.find(s.actorTag);
        if (actor == actors_.end()) {
            report(path, number, leading + 1, true,
                   "no actor bears the tag \"" + s.actorTag + "\"");
            return;
        }
        if (actor->second == ActorKind::GroupChat) {
            report(path, number, leading + 1, true, "group chats accept no commands");
            return;
        }
        const script::CommandSignature* signature =
            script::findSignature(tableOf(actor->second), s.commandTag);
        const std::size_t commandColumn = leading + colon + 2;
        if (signature == nullptr) {
            report(path, number, commandColumn, true,
                   s.actorTag + " does not know the command " + s.commandTag);
            return;
        }
        if (!script::argsMatchAny(signature->forms, s.args)) {
            std::string given = "(";
            for (std::size_t i = 0; i < s.args.size(); ++i) {
                if (i > 0) {
                    given += ", ";
                }
                given += script::kindName(s.args[i]);
            }
            given += ")";
            const bool choice = s.commandTag == N::COMMANDTAG_CHOICE;
            report(path, number, commandColumn, true,
                   choice && s.args.size() < 3
                       ? std::string("a CHOICE needs a panel and at least two options")
                       : s.actorTag + ":" + s.commandTag + " takes " + formsText(*signature) +
                             ", not " + given);
            return;
        }
        if (s.sends && (s.commandTag == N::COMMANDTAG_FLAG_IFVALUE ||
                        s.commandTag == N::COMMANDTAG_FLAG_IFNOTVALUE ||
                        s.commandTag == N::COMMANDTAG_CHOICE_IFRESULT)) {
            report(path, number, commandColumn, true,
                   s.commandTag +
                       " ends with ';': a test opens a section with '{', and sent alone it holds "
                       "the story for ever");
        }
        lintArguments(path, number, commandColumn, s, actor->second, lineCount);
    }

    bool textArg(const ScannedLine& s, std::size_t i) const {
        return i < s.args.size() && script::isText(s.args[i]);
    }

    void lintArguments(const std::string& path, int number, std::size_t column,
                       const ScannedLine& s, ActorKind kind, std::size_t lineCount) {
        const std::string& cmd = s.commandTag;
        const auto textAt = [&s](std::size_t i) {
            return script::asText(s.args[i]);
        };
        if (kind == ActorKind::Game) {
            if (cmd == N::COMMANDTAG_JUMPTO_SCRIPT_FILE) {
                const auto target = engine::resolveInside(data_ + "/CommandScripts", textAt(0));
                if (!target) {
                    report(path, number, column, true,
                           "\"" + textAt(0) + "\" leaves CommandScripts/");
                } else if (!engine::fileExists(*target)) {
                    report(path, number, column, true,
                           "no script \"" + textAt(0) + "\" in CommandScripts/");
                }
            } else if (cmd == N::COMMANDTAG_JUMP_CMDLINE) {
                const auto target = static_cast<std::int64_t>(script::asInteger(s.args[0])) + 2;
                if (target > static_cast<std::int64_t>(lineCount)) {
                    report(path, number, column, true,
                           "JUMP_CMDLINE(" + std::to_string(target - 2) + ") reads on at line " +
                               std::to_string(target) + ", past the end of the file (" +
                               std::to_string(lineCount) + " lines)");
                }
            } else if (cmd == N::COMMANDTAG_RUN_POSTCREDITS) {
                const auto endings = game::postCreditsEndingNames();
                if (std::find(endings.begin(), endings.end(), textAt(0)) == endings.end()) {
                    report(path, number, column, true,
                           "\"" + textAt(0) + "\" is not one of the seven endings");
                }
            } else if (cmd == N::COMMANDTAG_SET_CURRENTTIME ||
                       ((cmd == N::COMMANDTAG_FADE_TO_BLACK ||
                         cmd == N::COMMANDTAG_FADE_TO_BLACK_GLITCH) &&
                        s.args.size() == 2 && textArg(s, 1))) {
                const std::string date = textAt(cmd == N::COMMANDTAG_SET_CURRENTTIME ? 0 : 1);
                if (!game::parseNarrativeTime(date)) {
                    report(path, number, column, true,
                           "\"" + date + "\" is not a date in the form yyyy-MM-dd HH:mm");
                }
            }
            return;
        }
        if (kind == ActorKind::Sound) {
            if (cmd == N::COMMANDTAG_SOUND_PLAY) {
                const auto file = engine::resolveInside(data_, textAt(0));
                if (!file || !engine::fileExists(*file)) {
                    report(path, number, column, true,
                           "no sound file \"" + textAt(0) + "\" in the asset folder");
                }
                if (textAt(2) != "SFX" && textAt(2) != "OST" && textAt(2) != "UI") {
                    report(path, number, column, false,
                           "the channel type \"" + textAt(2) + "\" plays nothing (SFX, OST or UI)");
                }
            }
            return;
        }
        if (cmd == N::COMMANDTAG_IMAGE) {
            const std::string file = textAt(s.args.size() - 1);
            const auto picture = engine::resolveInside(data_ + "/CommandScriptsImages", file);
            if (!picture || !engine::fileExists(*picture)) {
                report(path, number, column, true,
                       "no picture \"" + file + "\" in CommandScriptsImages/");
            }
        }
        // The chat owner named first must be an actor.
        const bool ownerFirst =
            kind == ActorKind::Player
                ? cmd != N::COMMANDTAG_CHOICE_IFRESULT &&
                      cmd != N::COMMANDTAG_CHOICE_IGNORERESULT && !s.args.empty() && textArg(s, 0)
                : (cmd == N::COMMANDTAG_TYPING && s.args.size() == 2) ||
                      ((cmd == N::COMMANDTAG_SAYS || cmd == N::COMMANDTAG_SAYS_AUTO) &&
                       textArg(s, 1)) ||
                      (cmd == N::COMMANDTAG_IMAGE && s.args.size() == 3);
        if (ownerFirst && cmd != N::COMMANDTAG_IGNORE_CHOICETYPEAWAIT &&
            !actors_.contains(textAt(0))) {
            report(path, number, column, true,
                   "no actor bears the panel tag \"" + textAt(0) + "\"");
        }
    }

    std::string data_;
    std::map<std::string, ActorKind> actors_;
    std::ostream& out_;
};

}  // namespace

LintCounts lintStory(const std::string& dataDir, const std::string& sceneFile, std::ostream& out) {
    Linter linter(dataDir, actorsOfScene(sceneFile), out);
    const std::string folder = dataDir + "/CommandScripts";
    const std::vector<std::string> files =
        engine::listFiles(folder, "*.cMsg", engine::ListDepth::Recursive);
    if (files.empty()) {
        out << folder << ": error: no story here: the folder holds no .cMsg file\n";
        ++linter.counts.errors;
    }
    for (const std::string& file : files) {
        linter.lintFile(file);
    }
    out << linter.counts.errors << " error(s), " << linter.counts.warnings << " warning(s) in "
        << linter.counts.files << " file(s)\n";
    return linter.counts;
}

}  // namespace story
