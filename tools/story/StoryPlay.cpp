// The headless playthrough.
#include "tools/story/StoryPlay.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <vector>

#include "app/Boot.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/Files.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Preferences.h"
#include "engine/core/ScopeGuard.h"
#include "engine/core/Threads.h"
#include "engine/scene/SceneFile.h"
#include "engine/video/VideoSurface.h"
#include "game/Game.h"
#include "save/GameSaveFiles.h"
#include "script/CommandScriptController.h"
#include "script/CommandScriptInterpreter.h"
#include "script/CommandScript_cmdNames.h"
#include "tools/story/StoryRealScreens.h"
#include "tools/story/StoryStage.h"

namespace story {

namespace {

using N = script::CommandScript_cmdNames;

// Gives scripts the one form of name that the transcript, coverage and --until share: with a
// dataDir of "data", "data/CommandScripts/INTRO/INTRO.cMsg" becomes "INTRO/INTRO.cMsg". The match
// is on plain text, so a path spelled differently comes back unchanged.
std::string relative(const std::string& path, const std::string& dataDir) {
    const std::string root = dataDir + "/CommandScripts/";
    return path.starts_with(root) ? path.substr(root.size()) : path;
}

// Text is quoted so that the text "1" and the integer 1 stay apart in the transcript. An empty
// text still adds its two quotes, so the separator test on `text` holds from the second argument
// on.
std::string argsText(const script::ScriptArgs& args) {
    std::string text;
    for (const script::ScriptValue& v : args) {
        text += text.empty() ? "" : ", ";
        if (script::isText(v)) {
            text += "\"" + script::asText(v) + "\"";
        } else if (script::isInteger(v)) {
            text += std::to_string(script::asInteger(v));
        } else {
            text += fmt::format("{}", script::asNumber(v));
        }
    }
    return text;
}

// What the playthrough learns from the script thread.
struct Watch {
    std::mutex mutex;
    int line = 0;
    std::atomic<double> lastProgress{0};
    std::atomic<std::int64_t> linesRead{0};
    // Kept only when coverage is asked for: the command lines run, by file, and the
    // conditional lines with whether their sections ran.
    std::map<std::string, std::set<int>> run;
    std::map<std::string, std::map<int, bool>> conditions;
    // How often each line was read, by file and line number (from 1).
    std::map<std::string, std::vector<std::int64_t>> reads;
    // The script thread's file as read and below CommandScripts/, made once a file.
    std::string lastPath;
    std::string lastFile;
    std::vector<std::int64_t>* lastReads = nullptr;
    std::atomic<bool> untilReached{false};
    std::atomic<int> refusals{0};
    std::atomic<int> problems{0};
    // The scripted shutdown kills the runner before the process ends: the run ends with it.
    std::atomic<bool> shuttingDown{false};
    // The real screens: the ending whose line was read ("RUN_POSTCREDITS name", "GAMEOVER").
    std::string endingRead;
};

void observe(const script::CommandScriptReader::LineEvent& e, Watch& watch, Transcript& transcript,
             const PlayOptions& options) {
    watch.linesRead.fetch_add(1);
    watch.lastProgress.store(engine::Time::unscaledTime());
    {
        std::lock_guard lock(watch.mutex);
        if (watch.lastReads == nullptr || e.path != watch.lastPath) {
            watch.lastPath = e.path;
            watch.lastFile = relative(e.path, options.dataDir);
            watch.lastReads = &watch.reads[watch.lastFile];
        }
        watch.line = e.line;
        if (e.line > 0) {
            std::vector<std::int64_t>& counts = *watch.lastReads;
            if (counts.size() < static_cast<std::size_t>(e.line)) {
                counts.resize(static_cast<std::size_t>(e.line) * 2);
            }
            ++counts[static_cast<std::size_t>(e.line) - 1];
        }
    }
    const std::string& file = watch.lastFile;  // only this thread changes it
    if (options.until && options.until->first == file && options.until->second == e.line) {
        watch.untilReached.store(true);
    }
    if (e.skipped) {
        return;
    }
    if (!e.result.isValid && !e.result.refusal.empty()) {
        // What the game writes to its log, the author reads here too.
        watch.refusals.fetch_add(1);
        transcript.event(fmt::format("REFUSED {}:{}: {}", file, e.line, e.result.refusal));
    }
    // The interpreter's own scan of the line: it is not scanned twice.
    if (e.scanned == nullptr || (!e.scanned->sends && e.scanned->conditionals == 0)) {
        return;
    }
    const script::ScannedLine& s = *e.scanned;
    if (options.coverage) {
        std::lock_guard lock(watch.mutex);
        watch.run[file].insert(e.line);
        if (s.conditionals > 0) {
            watch.conditions[file][e.line] = e.conditionHeld;
        }
    }
    if (s.commandTag == N::COMMANDTAG_IGNORE_CHOICETYPEAWAIT) {
        transcript.event(
            "PLAYER IGNORE_CHOICETYPEAWAIT: the next choice is offered without typing");
        return;
    }
    if (e.result.isValid && s.commandTag == N::COMMANDTAG_FORCESHUTDOWN) {
        watch.shuttingDown.store(true);
    }
    if (e.result.isValid && s.actorTag == N::ACTORTAG_GAME &&
        (s.commandTag == N::COMMANDTAG_RUN_POSTCREDITS || s.commandTag == N::COMMANDTAG_GAMEOVER)) {
        std::lock_guard lock(watch.mutex);
        watch.endingRead =
            s.commandTag == N::COMMANDTAG_GAMEOVER
                ? std::string("GAMEOVER")
                : "RUN_POSTCREDITS " + (s.args.empty() ? std::string() : script::asText(s.args[0]));
    }
    if (!e.result.isValid) {
        return;
    }
    const std::string& cmd = s.commandTag;
    if (s.actorTag == "SOUND") {
        transcript.event(fmt::format("SOUND {} {}", cmd, argsText(s.args)));
    } else if (s.actorTag == N::ACTORTAG_GAME) {
        if (cmd == N::COMMANDTAG_FLAG_SETVALUE || cmd == N::COMMANDTAG_NEWCHAPTER ||
            cmd == N::COMMANDTAG_JUMPTO_SCRIPT_FILE || cmd == N::COMMANDTAG_JUMP_CMDLINE ||
            cmd == N::COMMANDTAG_SLEEP || cmd == N::COMMANDTAG_SET_CURRENTTIME ||
            cmd == N::COMMANDTAG_ENDOFSCRIPT || cmd == N::COMMANDTAG_FORCESHUTDOWN ||
            cmd == N::COMMANDTAG_KILL || cmd == N::COMMANDTAG_RESURRECT) {
            transcript.event(fmt::format("GAME {} {}", cmd, argsText(s.args)));
        }
    } else if (cmd == N::COMMANDTAG_SET_AP || cmd == N::COMMANDTAG_ADD_AP ||
               cmd == N::COMMANDTAG_SUB_AP) {
        transcript.event(fmt::format("{} {} {}", s.actorTag, cmd, argsText(s.args)));
    }
}

// Command lines of every script, for coverage.
std::map<std::string, std::set<int>> commandLines(const std::string& dataDir) {
    std::map<std::string, std::set<int>> lines;
    for (const std::string& path :
         engine::listFiles(dataDir + "/CommandScripts", "*.cMsg", engine::ListDepth::Recursive)) {
        engine::LineReader reader;
        if (!reader.open(path)) {
            continue;
        }
        int number = 0;
        // Made before any command is found, so a script without commands still gets an entry and
        // is reported as 0/0. A script that cannot be opened gets none.
        auto& set = lines[relative(path, dataDir)];
        while (auto line = reader.readLine()) {
            ++number;
            const script::ScannedLine s = script::scanCommandLine(*line);
            if (s.sends || s.conditionals > 0) {
                set.insert(number);
            }
        }
    }
    return lines;
}

// Each conversation the run ends with, exported as the game's export button writes it. A
// file that cannot be written fails the run.
void exportConversations(const PlayOptions& options, PlayResult& result, game::Game& game,
                         Transcript& transcript) {
    if (!result.finalState.dialog) {
        return;
    }
    const save::PictureSource pictures =
        save::picturesOf(options.dataDir + "/CommandScriptsImages");
    const game::NarrativeDateTime time = game.getCurrentNarrativeTime();
    for (const auto& [tag, panel] : *result.finalState.dialog) {
        script::I_CommandActor* owner = game.getActor(tag);
        if (owner == nullptr || !panel.ownerAndMessage || panel.ownerAndMessage->empty()) {
            continue;
        }
        const save::Conversation conversation = save::conversationFromSaved(
            *owner, *panel.ownerAndMessage,
            [&game](std::string_view actorTag) { return game.getActor(actorTag); }, time);
        const engine::Result<std::string> written = save::writeConversationExport(
            options.exportsDir, conversation, *options.transcriptFormat, pictures);
        if (written) {
            transcript.event("EXPORT " + tag + ": " +
                             save::exportFileName(conversation, *options.transcriptFormat));
            continue;
        }
        transcript.event("EXPORT " + tag + " FAILED: " + written.error().message);
        if (result.exitCode == 0) {
            result.exitCode = 2;
        }
    }
}
}  // namespace

// Lines of every script of the story (the line breaks are counted: no line is made).
std::int64_t storyLineCount(const std::string& dataDir) {
    std::int64_t count = 0;
    for (const std::string& path :
         engine::listFiles(dataDir + "/CommandScripts", "*.cMsg", engine::ListDepth::Recursive)) {
        // Read in blocks: the file is never held whole for a count.
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            continue;
        }
        std::array<char, 64 * 1024> block{};
        char last = '\n';
        for (std::size_t n = 0; (n = std::fread(block.data(), 1, block.size(), file)) > 0;) {
            count += std::count(block.data(), block.data() + n, '\n');
            last = block[n - 1];
        }
        count += last != '\n' ? 1 : 0;
        std::fclose(file);
    }
    return count;
}

// What must stand before a story can be played; the reason it cannot, or none.
std::optional<std::string> cannotPlay(const PlayOptions& options, int& exitCode) {
    const std::string scripts = options.dataDir + "/CommandScripts";
    if (engine::listFiles(scripts, "*.cMsg", engine::ListDepth::Recursive).empty()) {
        exitCode = 1;
        return "no story in " + options.dataDir + ": CommandScripts/ holds no .cMsg file";
    }
    for (const char* first : {"INTRO/INTRO.cMsg", "MAIN/MainScript01.cMsg"}) {
        if (!engine::fileExists(scripts + "/" + first)) {
            exitCode = 1;
            return std::string("new game: ") + first + " not found";
        }
    }
    if (options.until && !engine::fileExists(scripts + "/" + options.until->first)) {
        exitCode = 1;
        return "--until: no script \"" + options.until->first + "\" in CommandScripts/";
    }
    if (options.screens == Screens::Real && options.logicStorm == "random") {
        // The stage's random picks come from the seed in its own order; the real board's
        // pieces enter in theirs, so the two would not be the same run.
        exitCode = 1;
        return "--screens real plays Logic Storm's runs solved or failed, not at random";
    }
    const std::string scene = options.resourcesDir + "/Scenes/Scene_01_Smartphone.xml";
    if (!engine::fileExists(scene)) {
        exitCode = 2;
        return "no scene to play in: " + scene + " not found";
    }
    return std::nullopt;
}

// The line read most often, and how often: where a looping story goes round.
std::pair<std::pair<std::string, int>, std::int64_t> mostRead(const Watch& watch) {
    std::pair<std::pair<std::string, int>, std::int64_t> best{{"", 0}, 0};
    for (const auto& [file, counts] : watch.reads) {
        for (std::size_t i = 0; i < counts.size(); ++i) {
            if (counts[i] > best.second) {
                best = {{file, static_cast<int>(i) + 1}, counts[i]};
            }
        }
    }
    return best;
}

PlayResult playStory(const PlayOptions& options, std::ostream& out) {
    const auto realStart = std::chrono::steady_clock::now();
    PlayResult result;
    if (std::optional<std::string> problem = cannotPlay(options, result.exitCode)) {
        result.ending = *problem;
        result.stuck = result.exitCode == 2;
        out << "kelvane-story: " << *problem << "\n";
        return result;
    }
    const std::int64_t maxLines = options.maxLines.value_or(
        std::max<std::int64_t>(1000, 10 * storyLineCount(options.dataDir)));
    Transcript transcript(out, !options.immediateTranscript);
    // The engine's log goes beside the transcript, never into the middle of one of its lines.
    std::ostream& log = options.log != nullptr ? *options.log : std::cerr;
    engine::EngineLog::setEchoToStderr(false);
    const engine::EngineLog::SubscriptionId logLines =
        engine::EngineLog::subscribe([&](const engine::LogEntry& entry) {
            transcript.aside(log,
                             fmt::format("[{}] {}\n", engine::logKindName(entry.kind), entry.text));
        });
    const engine::ScopeGuard logBack([logLines] {
        engine::EngineLog::unsubscribe(logLines);
        engine::EngineLog::setEchoToStderr(true);
    });
    StageShared shared;
    shared.transcript = &transcript;
    shared.choices = options.choices;
    shared.askChoice = options.askChoice;
    shared.random = options.randomSeed.has_value();
    shared.generator.seed(options.randomSeed.value_or(0));
    shared.logicStorm = options.logicStorm == "fail"     ? LogicStormPlay::Fail
                        : options.logicStorm == "random" ? LogicStormPlay::Random
                                                         : LogicStormPlay::Solve;
    Watch watch;
    shared.where = [&watch] {
        std::lock_guard lock(watch.mutex);
        return fmt::format("{}:{}", watch.lastFile, watch.line);
    };

    // Every run starts from the game's default settings.
    engine::Result<void> fresh = engine::createFolder(options.userDir);
    if (fresh) {
        fresh = engine::deleteFile(options.userDir + "/prefs.xml");
    }
    if (fresh && (options.resumeFrom || options.openingSeen)) {
        engine::PreferencesStore prefs(options.userDir + "/prefs.xml");
        if (options.resumeFrom) {
            // As the game does after a load: the director takes the latest save at start.
            prefs.setString("latestSavePath", *options.resumeFrom);
        }
        if (options.openingSeen) {
            prefs.setInt("shouldRunIntroOnStartUp", 0);
        }
        fresh = prefs.flush();
    }
    if (!fresh) {
        // A run on whatever settings were left would not be the run asked for.
        result.exitCode = 2;
        result.ending = "the player's folder cannot be prepared: " + fresh.error().message;
        out << "kelvane-story: " << result.ending << "\n";
        return result;
    }
    app::BootOptions bootOptions;
    bootOptions.paths.assetFolder = options.dataDir;
    bootOptions.paths.resourcesFolder = options.resourcesDir;
    for (std::string* folder :
         {&bootOptions.paths.persistentDataFolder, &bootOptions.paths.configFolder,
          &bootOptions.paths.stateFolder, &bootOptions.paths.cacheFolder}) {
        *folder = options.userDir;
    }
    const bool real = options.screens == Screens::Real;
    bootOptions.headlessFont = real;  // the text stage draws nothing and measures no text
    bootOptions.enterStoryAtStart = real;
    bootOptions.warpSave = options.startFrom;
    // Nobody goes back to a choice on the text stage: the choices' moments go unkept.
    bootOptions.keepsChoiceSaves = real;
    engine::Result<std::unique_ptr<app::Booted>> started = app::boot(bootOptions);
    if (!started) {
        const std::string& bootError = started.error().message;
        out << "kelvane-story: " << bootError << "\n";
        result.ending = "not started: " + bootError;
        result.stuck = true;
        result.exitCode = 2;
        return result;
    }
    std::unique_ptr<app::Booted> booted = std::move(*started);
    game::Game::setScriptControllerHook([&](script::CommandScriptController& ctrl) {
        if (options.skip) {
            game::Game::Instance()->settings()->isSkipping.store(true);
        }
        ctrl.reader().setLineObserver([&](const script::CommandScriptReader::LineEvent& e) {
            observe(e, watch, transcript, options);
        });
    });

    game::Game::setScriptProblemHook([&](engine::LogKind, const std::string& message) {
        watch.problems.fetch_add(1);
        transcript.event("PROBLEM " + message);
    });

    engine::FrameLoop& loop = *booted->loop;
    // Nothing is heard: voices move on and end in time, but no sample is mixed.
    if (engine::AudioEngine* audio = engine::AudioEngine::current()) {
        audio->setHeard(false);
    }
    std::optional<RealScreensPlayer> player;
    // On the text stage the script reader runs as a fiber of this thread: each hand-over
    // between the story and its frame is a switch of stacks, and the run keeps to one core.
    // The real screens keep the game's own script thread.
    engine::ParkingLot::instance().setFiberThreadNames(
        real ? std::vector<std::string>{}
             : std::vector<std::string>{script::CommandScriptController::threadName});
    const engine::ScopeGuard noFibers(
        [] { engine::ParkingLot::instance().setFiberThreadNames({}); });
    if (real) {
        // The game's own scene; its screens lay out what they show, for the keys' focus.
        player.emplace(loop, shared);
        loop.loadSceneImmediate(app::gameScene);
    } else {
        // Nothing is drawn on the text stage: no layout pass each frame, no video decoded.
        loop.setPreRenderPhase({});
        engine::VideoSurface::setVideosShown(false);
        const std::string sceneFile = options.resourcesDir + "/Scenes/Scene_01_Smartphone.xml";
        loop.registerScene(app::gameScene, [&](engine::Scene& scene) {
            engine::GameObject& stage = scene.createRoot("Stage");
            // Every part but the sound manager, which is the game's own.
            std::vector<std::string> names = game::Game().screenPartObjectNames();
            names.pop_back();
            for (const std::string& name : names) {
                stage.createChild(name).addComponent<StoryStage>(&shared);
            }
            // Of the game's scene, the actors and the director, and for an export the
            // conversations' titles that head it (their texts cost the start-up about 6 ms):
            // the screens the stage stands in for are not built, and none of their pictures
            // is decoded.
            std::vector<std::string> subtrees{"Phone/CommandScriptActors", "Game"};
            if (options.transcriptFormat) {
                subtrees.emplace_back("Phone/ChatApp/TopBar_menu/Titles");
            }
            engine::loadSceneSubtrees(sceneFile, scene, subtrees);
        });
        loop.loadSceneImmediate(app::gameScene);
    }

    std::size_t savesTaken = 0;
    for (;;) {
        if (player) {
            player->act();
        }
        loop.runFrame();
        ++result.frames;
        if (options.afterFrame) {
            options.afterFrame(loop.clock().unscaledTime());
        }
        if (player) {
            std::lock_guard lock(watch.mutex);
            game::Game* director = game::Game::Instance();
            // The ending is reached once the screens show it: the post-credits screen up, or
            // the game-over line taken.
            if (!watch.endingRead.empty() &&
                (!watch.endingRead.starts_with("RUN_POSTCREDITS") ||
                 (director != nullptr && director->postCreditsObject() != nullptr &&
                  director->postCreditsObject()->activeInHierarchy()))) {
                shared.ending = watch.endingRead;
            }
        }
        game::Game* game = game::Game::Instance();
        while (game != nullptr && savesTaken < options.saveAtFrames.size() &&
               result.frames >= options.saveAtFrames[savesTaken]) {
            game::GameSave record =
                save::newGameSave(*game, false, 1, static_cast<int>(savesTaken));
            game->updateSaveFile(record);
            save::serializeGameSave(record, game->settings());
            ++savesTaken;
        }
        const double now = loop.clock().unscaledTime();
        if (!shared.ending.empty()) {
            result.ending = shared.ending;
            if (!shared.failure.empty()) {
                result.ending = shared.failure;
                result.exitCode = 1;
            }
            break;
        }
        if (watch.linesRead.load() > maxLines) {
            std::lock_guard lock(watch.mutex);
            const auto [where, count] = mostRead(watch);
            result.stuck = true;
            result.ending =
                fmt::format("looping at {}:{} (read {} times)", where.first, where.second, count);
            break;
        }
        if (now > options.maxStorySeconds) {
            std::lock_guard lock(watch.mutex);
            result.stuck = true;
            result.ending = fmt::format("the story time limit of {:.0f} s passed at {}:{}",
                                        options.maxStorySeconds, watch.lastFile, watch.line);
            break;
        }
        if (loop.quitRequested()) {
            result.ending = "FORCESHUTDOWN";
            break;
        }
        if (shared.setPiecesRunning > 0 || (player && player->setPieceRunning())) {
            watch.lastProgress.store(now);  // the story waits for the set piece, as it should
        }
        if (watch.untilReached.load()) {
            result.ending = "reached the --until line";
            break;
        }
        if (game != nullptr && game->scriptController() && game->scriptController()->hasEnded() &&
            !watch.shuttingDown.load()) {
            if (const auto missing = game->scriptController()->reader().missingScript()) {
                // What the game does next: a new game from the start, or nothing at all.
                result.ending = fmt::format(
                    "{}: the script {} does not exist; {}", missing->place,
                    relative(missing->path, options.dataDir),
                    missing->startsNewGame ? "the game starts a new game" : "the story ends");
                result.exitCode = 1;
            } else {
                result.ending = "end of the script";
            }
            break;
        }
        if (now - watch.lastProgress.load() > options.stuckAfterSeconds) {
            std::lock_guard lock(watch.mutex);
            const std::string flags = game != nullptr && game->scriptController()
                                          ? game->scriptController()->masterLock().flagLine(
                                                "next line|main menu|await = ")
                                          : "no runner";
            // A command still running (a long sleep) is where the story stands.
            const std::int32_t running = game != nullptr && game->scriptController()
                                             ? game->scriptController()->reader().lineInProgress()
                                             : 0;
            result.stuck = true;
            result.ending = fmt::format("stuck at {}:{} ({})", watch.lastFile,
                                        running > 0 ? running : watch.line, flags);
            break;
        }
    }
    result.storySeconds = loop.clock().unscaledTime();
    result.linesRead = watch.linesRead.load();
    if (game::Game* game = game::Game::Instance()) {
        game->updateSaveFile(result.finalState);
        if (options.transcriptFormat) {
            exportConversations(options, result, *game, transcript);
        }
    }
    transcript.event("END: " + result.ending);
    transcript.flush();  // the report below comes after every line
    if (options.coverage) {
        std::lock_guard lock(watch.mutex);
        for (const auto& [file, lines] : commandLines(options.dataDir)) {
            const std::set<int>& run = watch.run[file];
            int covered = 0;
            for (int line : lines) {
                covered += run.contains(line) ? 1 : 0;
            }
            result.commandLines += static_cast<int>(lines.size());
            result.commandLinesRun += covered;
            out << fmt::format(
                "coverage {}: {}/{} command lines ({:.0f}%)\n", file, covered, lines.size(),
                lines.empty() ? 100.0 : 100.0 * covered / static_cast<double>(lines.size()));
            for (int line : lines) {
                if (!run.contains(line)) {
                    out << fmt::format("  not run: {}:{}\n", file, line);
                    result.notRun[file].insert(line);
                }
            }
            result.sections[file] = watch.conditions[file];
            for (const auto& [line, held] : watch.conditions[file]) {
                out << fmt::format("  section at {}:{} {}\n", file, line,
                                   held ? "ran" : "was skipped");
            }
        }
    }
    game::Game::setScriptControllerHook({});
    game::Game::setScriptProblemHook({});
    result.refusals = watch.refusals.load();
    result.problems = watch.problems.load();
    if (result.stuck && result.exitCode == 0) {
        result.exitCode = 2;
    }
    if (options.werror && result.exitCode == 0 && result.refusals + result.problems > 0) {
        result.exitCode = 1;
    }
    result.realSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
    return result;
}

}  // namespace story
