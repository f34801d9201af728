// The commands of the GAME actor: one table of tags, argument forms and handlers. Each
// handler does its work on the script thread or queues it to the frame loop, and arranges
// the release of the runner when its effect is over.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "game/Game.h"
#include "game/GameCommandTable.h"
#include "script/CommandRefusals.h"
#include "script/CommandScriptReader.h"
#include "script/CommandScript_cmdNames.h"

namespace game {

using N = script::CommandScript_cmdNames;
using script::asInteger;
using script::asNumber;
using script::asText;
using script::isText;
using script::ScriptArgs;
using script::ScriptOutput;
using I_CommandActor = script::I_CommandActor;

// The date argument of a line refused for its form.
std::string badDate(std::string_view cmd, const std::string& date) {
    // The text goes to the script output of a refused line; fadeToBlack and setCurrentTime share
    // it, so both tags word a bad date alike. For the argument "tomorrow" it ends in: "tomorrow"
    // is none.
    return std::string(cmd) + " takes a date as yyyy-MM-dd HH:mm; \"" + date + "\" is none";
}

// The handlers of the table below; friends of the director.
struct GameCommandHandlers {
    // Works wholly within the call, with nothing queued: the flag is stored before the runner is
    // released, so an IFVALUE on the next line already sees the new value.
    static bool setFlagValue(Game& g, std::string_view, const ScriptArgs& in, ScriptOutput&) {
        g.setFlag(asText(in[0]), flagValue(asInteger(in[1])));
        g.readNextLine();
        return true;
    }

    // Serves both the IFVALUE and the IFNOTVALUE tag. The answer goes to the script output, and
    // the handler itself releases nothing.
    static bool ifFlagValue(Game& g, std::string_view cmd, const ScriptArgs& in,
                            ScriptOutput& out) {
        const std::optional<std::uint8_t> value = g.getFlag(asText(in[0]));
        // A flag without a value equals no number, so IFVALUE answers false and IFNOTVALUE true.
        // The line's integer passes through flagValue just as in setFlagValue, so both sides are
        // compared in the same form. With 1 stored and 2 asked for, equal is false: IFVALUE gives
        // false, IFNOTVALUE gives true.
        const bool equal = value && *value == flagValue(asInteger(in[1]));
        out.emplace_back(cmd == N::COMMANDTAG_FLAG_IFVALUE ? equal : !equal);
        return true;
    }

    // The number is converted before queueing and captured by value, since the arguments belong to
    // the call and the lambda runs later.
    static bool newChapter(Game& g, std::string_view, const ScriptArgs& in, ScriptOutput&) {
        const std::uint8_t chapter = flagValue(asInteger(in[0]));
        g.queue(
            [&g, chapter] {
                // The running chapter and the one in the current save change in the same step,
                // before the release, so the next line cannot run while the two differ. There may
                // be no current save; then only the running chapter changes.
                g.currChapter = chapter;
                if (g.currentSave_) {
                    g.currentSave_->info.currChapter = chapter;
                }
                g.readNextLine();
            },
            "GAME:NEWCHAPTER");
        return true;
    }

    // Serves SET_ONLINE and SET_OFFLINE, for one actor or for ALL. An unknown tag refuses the line
    // here, with the reason in the output and false returned, where killOrResurrect and chatPanel
    // only warn and let the story go on.
    static bool onlineState(Game& g, std::string_view cmd, const ScriptArgs& in,
                            ScriptOutput& out) {
        const bool online = cmd == N::COMMANDTAG_SET_ONLINE;
        const std::string& tag = asText(in[0]);
        // ALL is tested before the lookup because it is a word of the command and not an actor's
        // tag.
        if (tag == "ALL") {
            for (I_CommandActor* actor : g.gameActors) {
                // The loop passes false and the single-actor call below passes true. Here the one
                // release is queued after the loop; with true for each actor, a single line could
                // release the runner once per actor.
                online ? g.setOnline(actor, false) : g.setOffline(actor, false);
            }
            g.queue([&g] { g.readNextLine(); }, "GAME:SET_ONLINE ALL release");
            return true;
        }
        I_CommandActor* actor = g.getActor(tag);
        if (actor == nullptr) {
            out.emplace_back(script::actorTagArgumentRefusal(cmd, tag, g.actorTags(),
                                                             script::TagRole::ActorOrAll));
            return false;
        }
        online ? g.setOnline(actor, true) : g.setOffline(actor, true);
        return true;
    }

    static bool autosave(Game& g, std::string_view, const ScriptArgs&, ScriptOutput&) {
        // Two seconds in all, also while skipping; the save runs between the sleeps.
        if (!g.sleep(1.0f, true)) {
            return true;
        }
        // The save and the release share one queued step, in that order, so the story cannot move
        // on to the next line before the autosave has been asked for.
        g.queue(
            [&g] {
                g.autosaveNow();
                g.readNextLine();
            },
            "GAME:AUTOSAVE");
        g.sleep(1.0f, true);
        return true;
    }

    static bool sleep(Game& g, std::string_view, const ScriptArgs& in, ScriptOutput&) {
        // The table accepts a text for SLEEP as well as a number, so a text reaches this handler.
        // It is answered with a warning and an immediate release: the story goes on without the
        // wait instead of stopping at the line.
        if (isText(in[0])) {
            const std::string message = "GAME:SLEEP(\"" + asText(in[0]) +
                                        "\"): a sleep takes a number of seconds; not sleeping";
            g.reportScriptProblem(engine::LogKind::Warning, message);
            g.readNextLine();
            return true;
        }
        // The false is the difference from autosave and the wait after KILL, which pass true to
        // keep their full length also while skipping.
        g.sleep(asNumber(in[0]), false);
        return true;
    }

    static bool jumpToScriptFile(Game& g, std::string_view, const ScriptArgs& in,
                                 ScriptOutput& out) {
        const std::string& name = asText(in[0]);
        // The name is resolved against the CommandScripts folder, and the jump below uses the
        // resolved path, never the raw name. A name such as "../other" leads out of the folder, so
        // it yields no path and the line is refused.
        const std::optional<std::string> path =
            engine::resolveInside(g.assetFolderPath_ + "/CommandScripts", name);
        if (!path) {
            const std::string message = "GAME:JUMPTO_SCRIPT_FILE(\"" + name +
                                        "\") refused: the name must stay inside CommandScripts/";
            g.reportScriptProblem(engine::LogKind::Error, message);
            out.emplace_back("JUMPTO_SCRIPT_FILE takes a name inside CommandScripts/; \"" + name +
                             "\" leads out of it");
            return false;
        }
        // No readNextLine follows, unlike in jumpToLine: going on in the new file is left to the
        // director's own jumpToScriptFile.
        g.jumpToScriptFile(*path);
        return true;
    }

    static bool installMiniGame(Game& g, std::string_view, const ScriptArgs&, ScriptOutput&) {
        // Armed on the frame loop; a save taken before that resumes at this line again.
        const std::uint64_t ticket = g.deliveryTicket();
        // ReadNext::Yes leaves the release of the runner to queueOnPart, which is why the lambda
        // has no readNextLine of its own. Adding one would release the same line twice.
        g.queueOnPart(g.NPCompleteMiniGame, "GAME:INSTALL_NPCOMPLETE_MINIGAME", Game::ReadNext::Yes,
                      [&g, ticket](I_MiniGame4& installer) {
                          // The ticket was drawn in the handler, while this line was the one being
                          // run, and is handed back only now that the effect really happens.
                          // Drawing it inside the lambda would tie it to the moment of the frame
                          // loop instead of to this line.
                          g.deliveredOnScreen(ticket);
                          installer.setIsWaitingToLaunchMiniGame(true);
                      });
        return true;
    }

    static bool awaitBackToMainMenuClick(Game& g, std::string_view, const ScriptArgs&,
                                         ScriptOutput&) {
        // The pause has to come before the queueing. The lambda may run at once on the frame loop
        // and unlock; a pause set after that unlock would hold the story with nothing left to lift
        // it.
        g.cmdScriptCtr->pauseScript_MAINMENU();
        g.queue(
            [&g] {
                if (g.chatApp_) {
                    g.chatApp_->triggerBackToMainMenuAwaitUIReaction();
                } else {
                    // Without a chat app there is no button to wait for, so the pause is taken
                    // back at once. The readNextLine below is needed on both paths: it finishes
                    // this line, while the MAINMENU pause is a separate hold.
                    g.cmdScriptCtr->unlockScript_MAINMENU();
                }
                g.readNextLine();
            },
            "GAME:AWAIT_BACKTOMAINMENUCLICK");
        return true;
    }

    static bool awaitEndOfLogicStorm(Game& g, std::string_view, const ScriptArgs&, ScriptOutput&) {
        // Paused before queueing for the same reason as in awaitBackToMainMenuClick: the lambda
        // may unlock, and the unlock must find the pause already set.
        g.cmdScriptCtr->pauseScript_MAINMENU();
        // Where the story stands, for the log: read here, on the script thread that reads it.
        const script::CommandScriptReader& reader = g.cmdScriptCtr->reader();
        // Built as a string of its own in the form path:line and captured by value, because the
        // reader's position may have changed by the time the frame loop writes the warning.
        const std::string where =
            reader.currentPosition().cmdScriptPath + ":" + std::to_string(reader.lineInProgress());
        g.queue(
            [&g, where] {
                const LogicStormAwait::Arrival arrival = g.logicStormAwait_.awaitArrived();
                // Both conditions are needed to keep the pause. If the await should wait but there
                // is no storm game to do the locking, the else branch unlocks the script, so the
                // story does not hang.
                if (arrival == LogicStormAwait::Arrival::Waits && g.logicStormGame) {
                    g.logicStormGame->setIsLockingCommandScript(true);
                } else {
                    // A run lost before its await is an ordinary turn of the story (a trace
                    // for testers); an await with no run at all is the author's to mend.
                    const std::string notice = LogicStormAwait::noWaitNotice(arrival);
                    if (arrival == LogicStormAwait::Arrival::RunAlreadyEnded) {
                        g.writeToDebugConsole(notice);
                    } else {
                        g.reportScriptProblem(engine::LogKind::Warning, where + ": " + notice);
                    }
                    g.cmdScriptCtr->unlockScript_MAINMENU();
                }
                g.readNextLine();
            },
            "GAME:AWAIT_END_OF_LOGIC_STORM");
        return true;
    }

    // Waiting for the panel of an unknown actor could never end, so that case is reported and the
    // line released at once. With a known actor the handler releases nothing itself and hands the
    // wait to triggerAwaitSpecificPanelOpen.
    static bool awaitSpecificPanelOpen(Game& g, std::string_view cmd, const ScriptArgs& in,
                                       ScriptOutput&) {
        I_CommandActor* actor = g.getActor(asText(in[0]));
        if (actor == nullptr) {
            g.reportNoActor(cmd, asText(in[0]));
            g.readNextLine();
            return true;
        }
        g.triggerAwaitSpecificPanelOpen(actor);
        return true;
    }

    // Starts the storm without waiting for its end; a script that needs the end follows up with
    // AWAIT_END_OF_LOGIC_STORM. The number is copied into the lambda, which outlives the call.
    static bool runLogicStorm(Game& g, std::string_view, const ScriptArgs& in, ScriptOutput&) {
        const int game = asInteger(in[0]);
        g.queueOnPart(g.logicStormGame, "GAME:RUN_LOGIC_STORM", Game::ReadNext::Yes,
                      [game](I_LogicStorm& storm) { storm.loadAndRun(game); });
        return true;
    }

    // Serves the plain and the glitch fade. The date is parsed before anything is queued, so a bad
    // one refuses the line with neither the fade begun nor the story's clock moved.
    static bool fadeToBlack(Game& g, std::string_view cmd, const ScriptArgs& in,
                            ScriptOutput& out) {
        const bool withGlitch = cmd == N::COMMANDTAG_FADE_TO_BLACK_GLITCH;
        const float blackScreenTime = asNumber(in[0]);
        // The date counts only as the second of exactly two arguments, and only as a text.
        std::optional<NarrativeDateTime> to;
        // Examples: (3) fades without a date; (3, "2020-05-01 08:30") fades and moves the clock;
        // (3, "2020-05-01 08:30", 1) has three arguments, so its date is not even parsed and it
        // fades like the first.
        if (in.size() == 2 && isText(in[1])) {
            to = parseNarrativeTime(asText(in[1]));
            if (!to) {
                const std::string message = "GAME:" + std::string(cmd) + "(..., \"" +
                                            asText(in[1]) +
                                            "\") refused: the date must read yyyy-MM-dd HH:mm";
                g.reportScriptProblem(engine::LogKind::Error, message);
                out.emplace_back(badDate(cmd, asText(in[1])));
                return false;
            }
        }
        g.queue(
            [&g, withGlitch, blackScreenTime, to] {
                I_MainScreenFX* fx = g.screenShaderFX.get();
                if (to) {
                    // Read before setCurrentNarrativeTime below, since afterwards both ends of the
                    // span would be the same. It is read on the frame loop, so a time change
                    // queued earlier and already run is counted.
                    const NarrativeDateTime from = g.getCurrentNarrativeTime();
                    if (fx != nullptr) {
                        withGlitch ? fx->fadeToBlackWithGlitch(blackScreenTime, from, *to)
                                   : fx->fadeToBlack(blackScreenTime, from, *to);
                    }
                    // Set also when there is no screen effect: the story's clock must reach the
                    // new date whether or not the fade can be shown.
                    g.setCurrentNarrativeTime(*to);
                } else if (fx != nullptr) {
                    withGlitch ? fx->fadeToBlackWithGlitch(blackScreenTime)
                               : fx->fadeToBlack(blackScreenTime);
                }
                // The fade releases the runner once the screen is black; without the effect
                // the story goes on at once. The glitch fade also releases right after its start.
                if (fx == nullptr || withGlitch) {
                    g.readNextLine();
                }
            },
            withGlitch ? "GAME:FADE_TO_BLACK_GLITCH" : "GAME:FADE_TO_BLACK");
        return true;
    }

    static bool glitch(Game& g, std::string_view, const ScriptArgs& in, ScriptOutput&) {
        // Ten iterations a unit of strength, kept to what a glitch can play (a huge or
        // negative number would not fit an int).
        const float raw = asNumber(in[0]);
        // The finite test comes first because clamp would let a NaN through, and converting a NaN
        // to int is undefined. An infinite number also becomes 0 and not 100. Examples: 2.5 stays
        // and plays 25 iterations, 250 becomes 100 and plays 1000, -3 becomes 0.
        const float strength = std::isfinite(raw) ? std::clamp(raw, 0.0f, 100.0f) : 0.0f;
        // A NaN differs from every number, so it is reported too, like the numbers that were out
        // of range.
        if (strength != raw) {
            g.reportScriptProblem(engine::LogKind::Warning,
                                  fmt::format("GAME:GLITCH({}): the strength is kept to 0..100; "
                                              "{} is played",
                                              raw, strength));
        }
        g.queueOnPart(g.screenShaderFX, "GAME:GLITCH", Game::ReadNext::Yes,
                      [strength](I_MainScreenFX& fx) {
                          // Strength 30, and the story's number in tenths as the iterations.
                          // NOLINTNEXTLINE(bugprone-swapped-arguments)
                          fx.playShortCurruptedVramGlitch(30, static_cast<int>(strength * 10));
                      });
        return true;
    }

    // An unknown tag is reported but does not end the handler: the step is still queued with an
    // empty actor, clears nothing, and the runner gets its release the usual way.
    static bool clearChatPanel(Game& g, std::string_view cmd, const ScriptArgs& in, ScriptOutput&) {
        const std::string& tag = asText(in[0]);
        I_CommandActor* actor = tag == "ALL" ? nullptr : g.getActor(tag);
        if (tag != "ALL" && actor == nullptr) {
            g.reportNoActor(cmd, tag);
        }
        // Kept apart from the actor pointer, which is null both for ALL and for an unknown tag.
        // Deciding by the pointer alone would make a mistyped tag clear all the panels.
        const bool all = tag == "ALL";
        g.queueOnPart(g.chatApp_, "GAME:CLEAR_CHATPANEL", Game::ReadNext::Yes,
                      [all, owner = ActorRef(actor)](I_ChatApp& app) {
                          if (all) {
                              app.clearAllPanels();
                          } else if (I_CommandActor* a = owner.get()) {
                              app.clearPanel(a);
                          }
                      });
        return true;
    }

    static bool jumpToLine(Game& g, std::string_view, const ScriptArgs& in, ScriptOutput&) {
        // The jump is made before the release, so the next line read is already the one at the
        // target.
        g.cmdScriptCtr->jumpScript(asInteger(in[0]));
        g.readNextLine();
        return true;
    }

    // The line's integer is accepted by the table but not used here. What holds the story is the
    // AWAITCMD pause, set before queueing so that the unlock in the lambda cannot come first; the
    // line itself is released at once, outside the lambda.
    static bool credits(Game& g, std::string_view, const ScriptArgs&, ScriptOutput&) {
        g.cmdScriptCtr->pauseScript_AWAITCMD();
        g.queue(
            [&g] {
                if (g.credits) {
                    g.credits->creditsScript_MAIN();
                } else {
                    // With no credits part to play, the pause is lifted straight away and the
                    // story goes on.
                    g.cmdScriptCtr->unlockScript_AWAITCMD();
                }
            },
            "GAME:CREDITS");
        g.readNextLine();
        return true;
    }

    // Serves both light tags. The arguments are ignored, which is why the table gives these tags
    // the form that takes anything.
    static bool lights(Game& g, std::string_view cmd, const ScriptArgs&, ScriptOutput&) {
        const bool off = cmd == N::COMMANDTAG_TURNOFFLIGHTS;
        // The lights change on the frame loop, and the story reads on once they have begun
        // to: a save never stands past a switch whose new state it does not hold.
        const std::uint64_t ticket = g.deliveryTicket();
        g.queueOnPart(g.screenShaderFX, off ? "GAME:TURNOFFLIGHTS" : "GAME:TURNONLIGHTS",
                      Game::ReadNext::Yes, [&g, off, ticket](I_MainScreenFX& fx) {
                          g.deliveredOnScreen(ticket);
                          off ? fx.turnOffTheLights() : fx.turnOnTheLights();
                      });
        return true;
    }

    // Serves KILL and RESURRECT. For an unknown actor the line is reported and released early,
    // which also skips the wait that follows a death.
    static bool killOrResurrect(Game& g, std::string_view cmd, const ScriptArgs& in,
                                ScriptOutput&) {
        const bool kill = cmd == N::COMMANDTAG_KILL;
        I_CommandActor* actor = g.getActor(asText(in[0]));
        if (actor == nullptr) {
            g.reportNoActor(cmd, asText(in[0]));
            g.readNextLine();
            return true;
        }
        // A death is on screen from its first step: a save taken during the wait after it
        // resumes past it.
        const std::uint64_t ticket = kill ? g.deliveryTicket() : 0;
        g.queueOnPart(g.playerDeathEffects, kill ? "GAME:KILL" : "GAME:RESURRECT",
                      Game::ReadNext::Yes,
                      [&g, kill, ticket, target = ActorRef(actor)](I_PlayerDeathEffects& effects) {
                          if (kill) {
                              g.deliveredOnScreen(ticket);
                          }
                          // The actor is held through an ActorRef and asked for again on the frame
                          // loop, because it may be gone by the time the step runs; then no effect
                          // is played.
                          if (I_CommandActor* a = target.get()) {
                              kill ? effects.playerDeath(a) : effects.resurrectPlayer(a);
                          }
                      });
        if (kill) {
            // Ten seconds for the death to play out, kept also while skipping. It stands after the
            // queueing, since the effect runs on the frame loop while this call waits. RESURRECT
            // has no such wait.
            g.sleep(10.0f, true);
        }
        return true;
    }

    static bool gameOver(Game& g, std::string_view, const ScriptArgs& in, ScriptOutput&) {
        std::optional<std::string> title;
        // GAMEOVER has two forms. Without an argument the title stays unset, which playGameOver
        // can tell apart from an empty text.
        if (!in.empty()) {
            title = asText(in[0]);
        }
        g.cmdScriptCtr->pauseScript_AWAITCMD();
        g.queue(
            [&g, title] {
                if (g.screenShaderFX) {
                    // On this path nothing unlocks the script or releases the line: the story
                    // stays held behind the game-over screen.
                    g.screenShaderFX->playGameOver(title);
                } else {
                    // Without the game-over screen nothing would ever reload the game.
                    g.cmdScriptCtr->unlockScript_AWAITCMD();
                    g.readNextLine();
                }
            },
            "GAME:GAMEOVER");
        return true;
    }

    static bool rightChatBar(Game& g, std::string_view cmd, const ScriptArgs&, ScriptOutput&) {
        const bool open = cmd == N::COMMANDTAG_OPEN_RIGHTCHATBAR;
        g.queueOnPart(g.chatApp_, "GAME:RIGHTCHATBAR", Game::ReadNext::Yes,
                      [open](I_ChatApp& app) { open ? app.openRightBar() : app.closeRightBar(); });
        return true;
    }

    // Serves CHANGECHATPANEL and the two separator tags. After the early return for an unknown
    // actor, the lambda ends in one readNextLine that runs on each of its paths, also when the
    // actor or the chat app is gone.
    static bool chatPanel(Game& g, std::string_view cmd, const ScriptArgs& in, ScriptOutput&) {
        I_CommandActor* actor = g.getActor(asText(in[0]));
        if (actor == nullptr) {
            g.reportNoActor(cmd, asText(in[0]));
            g.queue([&g] { g.readNextLine(); }, "GAME:panel release");
            return true;
        }
        // The command name arrives as a view, whose text need not outlive the call, so the lambda
        // gets a string of its own.
        const std::string tag(cmd);
        g.queue(
            [&g, owner = ActorRef(actor), tag] {
                I_CommandActor* a = owner.get();
                if (a != nullptr && tag == N::COMMANDTAG_CHANGECHATPANEL) {
                    if (g.chatApp_) {
                        g.chatApp_->showChatPanel(a);
                    }
                } else if (a != nullptr) {
                    // Done for the separators only, before the separator is added and whether or
                    // not there is a chat app. CHANGECHATPANEL does not need it, since it shows
                    // the panel itself.
                    g.autoChangePanelOnSkip(a);
                    if (g.chatApp_ && tag == N::COMMANDTAG_SEPARATOR_NEWMSG) {
                        g.chatApp_->addChatNewMsgSeparator(a);
                    } else if (g.chatApp_) {
                        g.chatApp_->addChatLoadOldMsgSeparator(a);
                    }
                }
                g.readNextLine();
            },
            "GAME:" + tag);
        return true;
    }

    // Parsing happens within the call, so a bad date can still refuse the line through the return
    // value; a queued lambda would be too late for that. The parsed time is then copied into the
    // lambda and set before the release.
    static bool setCurrentTime(Game& g, std::string_view cmd, const ScriptArgs& in,
                               ScriptOutput& out) {
        const std::optional<NarrativeDateTime> to = parseNarrativeTime(asText(in[0]));
        if (!to) {
            const std::string message = "GAME:SET_CURRENTTIME(\"" + asText(in[0]) +
                                        "\") refused: the date must read yyyy-MM-dd HH:mm";
            g.reportScriptProblem(engine::LogKind::Error, message);
            out.emplace_back(badDate(cmd, asText(in[0])));
            return false;
        }
        g.queue(
            [&g, dt = *to] {
                g.setCurrentNarrativeTime(dt);
                g.readNextLine();
            },
            "GAME:SET_CURRENTTIME");
        return true;
    }

    // Pauses the script first and then starts the shutdown as a routine from the frame loop. The
    // handler sends no release, so no further line is asked for from here.
    static bool forceShutdown(Game& g, std::string_view, const ScriptArgs&, ScriptOutput&) {
        g.cmdScriptCtr->pauseScript_AWAITCMD();
        g.queue([&g] { g.startRoutine(Game::IE_forceShutdown(&g), "Game.forceShutdown"); },
                "GAME:FORCESHUTDOWN");
        return true;
    }

    static bool postCredits(Game& g, std::string_view, const ScriptArgs& in, ScriptOutput&) {
        const std::string ending = asText(in[0]);
        g.queue(
            [&g, ending] {
                if (g.postCredits) {
                    // The object is made active before the run starts on it. The runner is
                    // released here only when there are no post-credits to run; otherwise the
                    // handler leaves the line unreleased.
                    g.postCredits.object()->setActive(true);
                    g.postCredits->run(ending);
                } else {
                    g.readNextLine();
                }
            },
            "GAME:RUN_POSTCREDITS");
        return true;
    }

    // Kills the script instead of releasing the line; runnerKilled reads the killed state from the
    // same controller.
    static bool endOfScript(Game& g, std::string_view, const ScriptArgs&, ScriptOutput&) {
        g.cmdScriptCtr->killScript();
        return true;
    }
};

namespace {

using script::ArgForm;
using script::ArgKind;

// An empty list without the trailing true: the command takes no arguments at all.
const ArgForm none{{}};
const ArgForm text{{ArgKind::Text}};
const ArgForm integer{{ArgKind::Integer}};
const ArgForm number{{ArgKind::Number}};
// One form of two arguments, in this order. It differs from a row that lists two forms, such as
// {number, text} for SLEEP, where one argument may be of either kind.
const ArgForm textInteger{{ArgKind::Text, ArgKind::Integer}};
// The trailing true lets further arguments through after the listed ones; with nothing listed, any
// arguments are accepted.
const ArgForm anything{{}, true};
// A black-screen time, then optionally a date text; further arguments are ignored.
const ArgForm fade{{ArgKind::Number}, true};

}  // namespace

// Built on the first call and shared from then on by the director's command and by
// gameCommandSignatures, so the linter checks against the same forms that the game runs with.
const script::CommandTable<Game>& gameCommandTable() {
    using H = GameCommandHandlers;
    // A row holds the tag, its accepted forms and the handler. The handlers read in[0] and in[1]
    // without checking the count or, mostly, the kind, so they depend on these forms: loosening a
    // form means checking its handler too. Tags that share a handler are told apart there by the
    // command name.
    static const script::CommandTable<Game> table{
        {{N::COMMANDTAG_FLAG_SETVALUE, {{textInteger}}}, &H::setFlagValue},
        {{N::COMMANDTAG_FLAG_IFVALUE, {{textInteger}}}, &H::ifFlagValue},
        {{N::COMMANDTAG_FLAG_IFNOTVALUE, {{textInteger}}}, &H::ifFlagValue},
        {{N::COMMANDTAG_NEWCHAPTER, {{integer}}}, &H::newChapter},
        {{N::COMMANDTAG_SET_ONLINE, {{text}}}, &H::onlineState},
        {{N::COMMANDTAG_SET_OFFLINE, {{text}}}, &H::onlineState},
        {{N::COMMANDTAG_AUTOSAVE, {{none}}}, &H::autosave},
        {{N::COMMANDTAG_SLEEP, {{number, text}}}, &H::sleep},
        {{N::COMMANDTAG_JUMPTO_SCRIPT_FILE, {{text}}}, &H::jumpToScriptFile},
        {{N::COMMANDTAG_INSTALL_NPCOMPLETE_MINIGAME, {{none}}}, &H::installMiniGame},
        {{N::COMMANDTAG_AWAIT_BACKTOMAINMENUCLICK, {{none}}}, &H::awaitBackToMainMenuClick},
        {{N::COMMANDTAG_AWAIT_END_OF_LOGIC_STORM, {{none}}}, &H::awaitEndOfLogicStorm},
        {{N::COMMANDTAG_AWAIT_SPECIFIC_PANEL_OPEN, {{text}}}, &H::awaitSpecificPanelOpen},
        {{N::COMMANDTAG_RUN_LOGIC_STORM, {{integer}}}, &H::runLogicStorm},
        {{N::COMMANDTAG_FADE_TO_BLACK, {{fade}}}, &H::fadeToBlack},
        {{N::COMMANDTAG_FADE_TO_BLACK_GLITCH, {{fade}}}, &H::fadeToBlack},
        {{N::COMMANDTAG_GLITCH, {{number}}}, &H::glitch},
        {{N::COMMANDTAG_CLEAR_CHATPANEL, {{text}}}, &H::clearChatPanel},
        {{N::COMMANDTAG_JUMP_CMDLINE, {{integer}}}, &H::jumpToLine},
        {{N::COMMANDTAG_CREDITS, {{integer}}}, &H::credits},
        {{N::COMMANDTAG_TURNOFFLIGHTS, {{anything}}}, &H::lights},
        {{N::COMMANDTAG_TURNONLIGHTS, {{anything}}}, &H::lights},
        {{N::COMMANDTAG_KILL, {{text}}}, &H::killOrResurrect},
        {{N::COMMANDTAG_RESURRECT, {{text}}}, &H::killOrResurrect},
        {{N::COMMANDTAG_GAMEOVER, {{none, text}}}, &H::gameOver},
        {{N::COMMANDTAG_OPEN_RIGHTCHATBAR, {{none}}}, &H::rightChatBar},
        {{N::COMMANDTAG_CLOSE_RIGHTCHATBAR, {{none}}}, &H::rightChatBar},
        {{N::COMMANDTAG_CHANGECHATPANEL, {{text}}}, &H::chatPanel},
        {{N::COMMANDTAG_SET_CURRENTTIME, {{text}}}, &H::setCurrentTime},
        {{N::COMMANDTAG_FORCESHUTDOWN, {{none}}}, &H::forceShutdown},
        {{N::COMMANDTAG_SEPARATOR_NEWMSG, {{text}}}, &H::chatPanel},
        {{N::COMMANDTAG_SEPARATOR_OLDMSG, {{text}}}, &H::chatPanel},
        {{N::COMMANDTAG_RUN_POSTCREDITS, {{text}}}, &H::postCredits},
        {{N::COMMANDTAG_ENDOFSCRIPT, {{none}}}, &H::endOfScript},
    };
    return table;
}

// Without a script controller no command is run and the answer is false. The handlers use
// cmdScriptCtr without testing it and rely on this check.
bool Game::command(std::string_view cmdName, const ScriptArgs& input, ScriptOutput& output) {
    return cmdScriptCtr && gameCommandTable().run(*this, cmdName, input, output);
}

// A missing controller counts as killed, so callers need no null test of their own.
bool Game::runnerKilled() const {
    return !cmdScriptCtr || cmdScriptCtr->isKilled();
}

// For handlers that warn about an unknown actor and let the story go on. It only writes the
// report; the release of the runner stays with the caller.
void Game::reportNoActor(std::string_view cmd, std::string_view tag) {
    // CLEAR_CHATPANEL is the one tag reported through here that also takes ALL, so its message is
    // worded for that role. onlineState takes ALL as well but builds its refusal itself.
    const script::TagRole role =
        cmd == N::COMMANDTAG_CLEAR_CHATPANEL ? script::TagRole::ActorOrAll : script::TagRole::Actor;
    const std::string why = script::actorTagArgumentRefusal(cmd, tag, actorTags(), role);
    // The reason may end in a question, and then a new sentence follows it; otherwise the closing
    // words are joined on with a semicolon. This avoids a "?;" in the middle of the message.
    reportScriptProblem(
        engine::LogKind::Warning,
        "GAME:" + why +
            (why.ends_with('?') ? " The line has no effect." : "; the line has no effect"));
}

// The GAME tag is put in first by hand and the tags of gameActors follow in their order, so the
// list has one entry more than there are actors and is never empty.
std::vector<std::string> Game::actorTags() const {
    std::vector<std::string> tags{std::string(N::ACTORTAG_GAME)};
    for (const I_CommandActor* actor : gameActors) {
        tags.push_back(actor->getCmdNameTag());
    }
    return tags;
}

// Called from the frame-loop step that the AUTOSAVE command queues. The console, the save menu and
// the chat app are each tested on their own, so a scene that lacks one still gets the work of the
// others.
void Game::autosaveNow() {
    if (MyDebugConsole) {
        MyDebugConsole->type("(Autosaving...)");
    }
    if (loadAndSaveMenu) {
        loadAndSaveMenu->Autosave();
    } else {
        engine::EngineLog::warning(
            "Game: no LoadAndSaveMenu in the scene; the autosave is skipped");
    }
    if (chatApp_) {
        chatApp_->blinkAutosaveIcon();
    }
}

}  // namespace game
