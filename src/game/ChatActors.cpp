// Characters, the player and group chats: their commands, points and heart rates, and how
// they take their state back at start-up.
#include "game/ChatActors.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/AwaitRules.h"
#include "game/StoryFlags.h"
#include "script/CommandRefusals.h"
#include "script/CommandScript_cmdNames.h"

namespace game {

using N = script::CommandScript_cmdNames;
using script::ArgForm;
using script::ArgKind;
using script::asInteger;
using script::asNumber;
using script::asText;
using script::isInteger;
using script::isText;
using script::ScriptArgs;
using script::ScriptOutput;

namespace {

constexpr ArgKind T = ArgKind::Text;
constexpr ArgKind Num = ArgKind::Number;
constexpr ArgKind Int = ArgKind::Integer;

// The points a stat command leaves, from the present ones.
// A stat is saved as a story flag, a byte: what a command sets is kept to 0..255 (logged),
// so it comes back from a save as it was.
int keptStat(std::int64_t value, std::string_view actor, std::string_view cmd) {
    // For example, 300 is kept as 255 and -5 as 0; a value within the range passes without a log
    // line.
    const std::int64_t kept = std::clamp<std::int64_t>(value, 0, 255);
    if (kept != value) {
        engine::EngineLog::warning(
            fmt::format("{}:{}: {} is outside 0 to 255; {} is kept", actor, cmd, value, kept));
    }
    return static_cast<int>(kept);
}

// The points a stat command leaves, from the present ones: ADD stops at 100, SUB at 0, in
// 64 bits so that no value overflows.
int newPoints(std::string_view cmd, int present, int value, std::string_view actor) {
    const std::int64_t p = present;
    const std::int64_t v = value;
    // SET_AP uses the value as given, so it is bound by keptStat() alone and may go beyond 100,
    // where ADD_AP stops. From 98, adding 5 gives 100; from 3, subtracting 10 gives 0. Adding a
    // negative value can still fall below 0, which keptStat() then raises to 0.
    std::int64_t points = v;
    if (cmd == N::COMMANDTAG_ADD_AP) {
        points = std::min<std::int64_t>(p + v, 100);
    } else if (cmd == N::COMMANDTAG_SUB_AP) {
        points = std::max<std::int64_t>(p - v, 0);
    }
    return keptStat(points, actor, cmd);
}

}  // namespace

namespace {

// Looks the widget up by its object's path on every call and keeps nothing. Null comes back for an
// empty path, no current frame loop, no such object or an object without that widget.
template <typename Widget>
Widget* widgetAt(const std::string& path) {
    engine::FrameLoop* loop = engine::FrameLoop::current();
    engine::GameObject* object =
        loop != nullptr && !path.empty() ? loop->findObject(path) : nullptr;
    return object != nullptr ? object->getComponent<Widget>() : nullptr;
}

}  // namespace

engine::Text* ChatActorBase::getChatPanelTitle() const {
    return widgetAt<engine::Text>(chatOwnerTitleName);
}

engine::Image* ChatActorBase::getChatPanelBackground() const {
    return widgetAt<engine::Image>(chatBackground);
}

bool ChatActorBase::panelObjectsExist() const {
    return getChatPanelTitle() != nullptr && getChatPanelBackground() != nullptr;
}

// Resolves the tag that names a chat owner. For an unknown tag the reason goes into out and null
// comes back; the callers then return false without doing anything in the chat.
I_CommandActor* ChatActorBase::ownerOf(const script::ScriptValue& tag, std::string_view cmd,
                                       ScriptOutput& out) const {
    Game& game = director();
    I_CommandActor* owner = game.getActor(asText(tag));
    if (owner == nullptr) {
        out.emplace_back(script::actorTagArgumentRefusal(cmd, asText(tag), game.actorTags(),
                                                         script::TagRole::Panel));
    }
    return owner;
}

void queueStatChange(std::string_view cmd, int value,
                     std::function<void(std::string_view, int)> apply) {
    Game& game = *Game::Instance();
    // The command is copied into a string because the view may not outlive this call. The next
    // line is read only after the change is applied, in the same piece of work, so a command that
    // follows sees the new points. It is read even when apply finds its actor gone, so the story
    // does not stall on a destroyed character.
    game.queue(
        [&game, cmd = std::string(cmd), value, apply = std::move(apply)] {
            apply(cmd, value);
            game.readNextLine();
        },
        "actor " + std::string(cmd));
}

// ---- characters ----

const script::CommandTable<NPC>& NPC::commandTable() {
    using Args = const ScriptArgs&;
    // The handlers index their arguments without checking the count, relying on the forms listed
    // in the table. A new form therefore needs a look at the handler that takes it. The table is
    // static and built on the first call, shared by all characters.
    const auto line = [](NPC& a, std::string_view cmd, Args in, ScriptOutput& out) {
        return a.chatLine(cmd, in, out);
    };
    const auto stat = [](NPC& a, std::string_view cmd, Args in, ScriptOutput&) {
        return a.stat(cmd, in);
    };
    static const script::CommandTable<NPC> table{
        {{N::COMMANDTAG_TYPING, {ArgForm{{Num}}, ArgForm{{T, Num}}}}, line},
        {{N::COMMANDTAG_SAYS,
          {ArgForm{{T}}, ArgForm{{T, Num}}, ArgForm{{T, T}}, ArgForm{{T, T, Num}}}},
         line},
        {{N::COMMANDTAG_SAYS_AUTO,
          {ArgForm{{T}}, ArgForm{{T, Num}}, ArgForm{{T, Num, Int}}, ArgForm{{T, T}},
           ArgForm{{T, T, Num}}}},
         [](NPC& a, std::string_view, Args in, ScriptOutput& out) {
             return a.autoSays(in, out);
         }},
        {{N::COMMANDTAG_IMAGE, {ArgForm{{T, T}}, ArgForm{{T, T, T}}}}, line},
        {{N::COMMANDTAG_SET_AP, {ArgForm{{Int}}}}, stat},
        {{N::COMMANDTAG_ADD_AP, {ArgForm{{Int}}}}, stat},
        {{N::COMMANDTAG_SUB_AP, {ArgForm{{Int}}}}, stat},
        {{N::COMMANDTAG_SET_HEARTRATE, {ArgForm{{Int}}}}, stat},
    };
    return table;
}

std::span<const script::CommandSignature> NPC::commandSignatures() {
    return commandTable().signatures();
}

// Only a character with a conversation needs the title and background objects; one without may
// leave their paths empty.
bool NPC::startUpReadinessCheck() const {
    return !firstName.empty() && !lastName.empty() && !cmdNames_actorTag.empty() &&
           (!hasConversation || panelObjectsExist());
}

bool NPC::command(std::string_view cmd, const ScriptArgs& in, ScriptOutput& out) {
    return commandTable().run(*this, cmd, in, out);
}

bool NPC::stat(std::string_view cmd, const ScriptArgs& in) {
    // The change runs later from the queue, so it holds a handle; a character destroyed in the
    // meantime is left out. The cast back is sound because the handle was made from an NPC.
    engine::Handle<engine::Component> self(this);
    queueStatChange(cmd, asInteger(in[0]), [self](std::string_view c, int value) {
        if (auto* npc = static_cast<NPC*>(self.get())) {
            const std::string tag = npc->getCmdNameTag();
            // A heart rate is set outright and needs only the byte range, while points also depend
            // on the present value. That value is read here, when the work runs, so several queued
            // changes add up.
            c == N::COMMANDTAG_SET_HEARTRATE
                ? npc->setHeartRate(static_cast<float>(keptStat(value, tag, c)))
                : npc->setAPPoints(newPoints(c, npc->APPoints, value, tag));
        }
    });
    return true;
}

bool NPC::chatLine(std::string_view cmd, const ScriptArgs& in, ScriptOutput& out) {
    Game& game = director();
    // The forms whose first argument is a text that is not the message name the chat owner.
    const bool withOwner = (cmd == N::COMMANDTAG_TYPING && in.size() == 2) ||
                           (cmd == N::COMMANDTAG_SAYS && in.size() >= 2 && isText(in[1])) ||
                           (cmd == N::COMMANDTAG_IMAGE && in.size() == 3);
    // Without a named owner the character speaks in their own chat. SAYS with a text and a number
    // has no owner, since its second argument is not a text.
    I_CommandActor* owner = withOwner ? ownerOf(in[0], cmd, out) : this;
    if (owner == nullptr) {
        return false;
    }
    // Index of the first argument after the owner. For SAYS with a panel, "Hi" and 2, it is 1, so
    // the message is in[1] and the pause in[2]; for "Hi" and 2 alone it is 0, and they are in[0]
    // and in[1].
    const std::size_t at = withOwner ? 1 : 0;
    if (cmd == N::COMMANDTAG_TYPING) {
        game.typeToChatApp(owner, this, true);
        game.sleepCmdScriptThread(asNumber(in[at]), false);
    } else if (cmd == N::COMMANDTAG_SAYS) {
        game.sendMsgToChatApp(owner, this, asText(in[at]), true);
        if (in.size() > at + 1) {
            game.sleepCmdScriptThread(asNumber(in[at + 1]), false);
        }
    } else {
        // The table sends only TYPING, SAYS and IMAGE here, so what remains is IMAGE with its two
        // texts.
        game.sendPictureToChatApp(owner, this, asText(in[at]), asText(in[at + 1]));
    }
    return true;
}

// Sends a message with its own timing: typing, the message, time to read it, then optionally an
// await until the owner's panel is opened. The optional numbers mean different things in the forms
// with and without an owner.
bool NPC::autoSays(const ScriptArgs& in, ScriptOutput& out) {
    Game& game = director();
    const bool withOwner = in.size() >= 2 && isText(in[1]);
    I_CommandActor* owner = withOwner ? ownerOf(in[0], N::COMMANDTAG_SAYS_AUTO, out) : this;
    if (owner == nullptr) {
        return false;
    }
    const std::string message = asText(in[withOwner ? 1 : 0]);
    const std::size_t extraAt = withOwner ? 2 : 1;
    float wait = game.avgReadTimeCalculator(message);
    bool awaitSwitch = true;
    if (in.size() > extraAt) {
        // The number is added to the estimated reading time and does not replace it: an estimate
        // of 2 seconds and an extra 1.5 give 3.5.
        wait += asNumber(in[extraAt]);
        // The form with an owner has no separate switch, so a whole number also serves as one: 0
        // adds nothing and turns the await off, 1 adds a second and leaves it on. A number with a
        // fraction only changes the wait.
        if (withOwner && isInteger(in[extraAt])) {
            awaitSwitch = asInteger(in[extraAt]) != 0;
        }
    }
    // Without an owner the switch is the third argument, as in a text, 1.5 and 0: the wait grows
    // by 1.5 and there is no await.
    if (!withOwner && in.size() > 2) {
        awaitSwitch = asInteger(in[2]) != 0;
    }
    // While skipping, the message goes out at once, with no typing, pause or await for the panel.
    if (game.settings()->isSkipping.load()) {
        game.sendMsgToChatApp(owner, this, message, true);
        return true;
    }
    game.typeToChatApp(owner, this, false);
    // A sleep that reports false was cut short, so the rest of the line is dropped. The command
    // still counts as accepted.
    if (!game.sleepCmdScriptThread(game.avgTypeTimeCalculator(message), false)) {
        return true;
    }
    game.sendMsgToChatApp(owner, this, message, !awaitSwitch);
    // With a named owner the wait is at least 0.2 seconds, even if a negative extra outweighs the
    // reading time: 1.0 and -1.5 would give -0.5, and 0.2 is used.
    if (!game.sleepCmdScriptThread(withOwner ? std::max(wait, 0.2f) : wait, false)) {
        return true;
    }
    if (awaitSwitch) {
        // Comes after the reading pause and names the owner, whose panel may be another actor's
        // than the speaker's.
        game.triggerAwaitSpecificPanelOpen(owner);
    }
    return true;
}

void NPC::setAPPoints(int pts) {
    APPoints = pts;
    Game& game = director();
    // Written on every change, so falling from 100 to 99 clears the flag again. It is also written
    // as 0 for negative points.
    game.setFlag("hasLeft_" + cmdNames_actorTag, pts >= 100 ? 1 : 0);
    // A character without points (below 0) keeps none: a flag would bring them back from
    // a save as 255, a character who has left.
    if (pts >= 0) {
        game.setFlag("APPoints_" + cmdNames_actorTag, flagValue(pts));
    }
    if (game.chatApp()) {
        game.chatApp()->setNPCAPCurrentValue(this, pts);
    }
}

void NPC::setHeartRate(float bpm) {
    heartRate = bpm;
    Game& game = director();
    // The cast drops the fraction for the flag, so 72.8 is passed on as 72, while the field and
    // the chat app get the full value.
    game.setFlag("HeartRate_" + cmdNames_actorTag, flagValue(static_cast<std::int64_t>(bpm)));
    if (game.chatApp()) {
        game.chatApp()->setNPCHeartRate(this, bpm);
    }
}

// The work is done by a static routine that holds a handle, because it continues a frame later,
// when this character may be gone.
engine::Routine NPC::updateFromSaveFile(std::shared_ptr<const GameSave> save) {
    return restore(engine::Handle<engine::Component>(this), std::move(save));
}

engine::Routine NPC::restore(engine::Handle<engine::Component> self,
                             std::shared_ptr<const GameSave> save) {
    co_await engine::nextFrame();
    // Fetched only after the frame has passed; a pointer taken before the wait could dangle.
    auto* npc = static_cast<NPC*>(self.get());
    if (npc == nullptr) {
        co_return;
    }
    // The save only decides whether to restore. The values come from the story flags, and a flag
    // that is not set leaves the field as it was.
    if (save) {
        const Game& game = director();
        if (auto points = game.getFlag("APPoints_" + npc->cmdNames_actorTag)) {
            npc->APPoints = *points;
        }
        if (auto rate = game.getFlag("HeartRate_" + npc->cmdNames_actorTag)) {
            npc->heartRate = *rate;
        }
    }
    // Goes through the setters even without a save, so that the flags and the chat app receive the
    // starting values too, and hasLeft is worked out from the points.
    npc->setAPPoints(npc->APPoints);
    npc->setHeartRate(npc->heartRate);
}

// ---- the player ----

Player::Player() {
    cmdNames_actorTag = std::string(N::ACTORTAG_PLAYER);
}

// A copy constructor written out copies just what it lists: a field added to the player must be
// named here too, or copies will start without the original's value.
Player::Player(const Player& other)
    : ChatActorBase(other),
      I_SaveContributor(other),
      I_ChoiceKeeper(other),
      heartRate(other.heartRate),
      APPoints(other.APPoints) {}

const script::CommandTable<Player>& Player::commandTable() {
    using Args = const ScriptArgs&;
    // The player's chat commands always name the panel first, unlike a character's, so chatLine()
    // reads in[0] as the owner in each form.
    const auto line = [](Player& a, std::string_view cmd, Args in, ScriptOutput& out) {
        return a.chatLine(cmd, in, out);
    };
    const auto stat = [](Player& a, std::string_view cmd, Args in, ScriptOutput&) {
        return a.stat(cmd, in);
    };
    static const script::CommandTable<Player> table{
        {{N::COMMANDTAG_TYPING, {ArgForm{{T, T}}}}, line},
        {{N::COMMANDTAG_SAYS, {ArgForm{{T, T}}, ArgForm{{T, T, Num}}}}, line},
        {{N::COMMANDTAG_IMAGE, {ArgForm{{T, T, T}}}}, line},
        {{N::COMMANDTAG_AWAIT_TYPECOMMAND, {ArgForm{{T}}}}, line},
        {{N::COMMANDTAG_AWAIT_SENDCOMMAND, {ArgForm{{T}}}}, line},
        {{N::COMMANDTAG_CHOICE, {ArgForm{{T, T, T}, true}}},
         [](Player& a, std::string_view, Args in, ScriptOutput& out) {
             return a.choice(in, out);
         }},
        {{N::COMMANDTAG_CHOICE_IGNORERESULT, {ArgForm{{}}}},
         [](Player& a, std::string_view, Args, ScriptOutput&) {
             return a.choiceIgnoreResult();
         }},
        {{N::COMMANDTAG_CHOICE_IFRESULT, {ArgForm{{Int}}}},
         [](Player& a, std::string_view, Args in, ScriptOutput& out) {
             return a.choiceIfResult(in, out);
         }},
        {{N::COMMANDTAG_SAYS_AUTO, {ArgForm{{T, T}}, ArgForm{{T, T, Num}}}},
         [](Player& a, std::string_view, Args in, ScriptOutput& out) {
             return a.autoSays(in, out);
         }},
        {{N::COMMANDTAG_IGNORE_CHOICETYPEAWAIT, {ArgForm{{}, true}}},
         [](Player& a, std::string_view, Args, ScriptOutput&) {
             return a.ignoreChoiceTypeAwait();
         }},
        {{N::COMMANDTAG_SET_AP, {ArgForm{{Int}}}}, stat},
        {{N::COMMANDTAG_ADD_AP, {ArgForm{{Int}}}}, stat},
        {{N::COMMANDTAG_SUB_AP, {ArgForm{{Int}}}}, stat},
        {{N::COMMANDTAG_SET_HEARTRATE, {ArgForm{{Int}}}}, stat},
    };
    return table;
}

std::span<const script::CommandSignature> Player::commandSignatures() {
    return commandTable().signatures();
}

bool Player::command(std::string_view cmd, const ScriptArgs& in, ScriptOutput& out) {
    return commandTable().run(*this, cmd, in, out);
}

bool Player::ignoreChoiceTypeAwait() {
    // The next choice types itself; the line itself is not an accepted command.
    IGNORE_CHOICETYPEAWAIT_trigger = true;
    // The next line is asked for here, since this command returns false and opens nothing that
    // would later resume the story.
    director().readNextLine();
    return false;
}

bool Player::stat(std::string_view cmd, const ScriptArgs& in) {
    // Queued work may run after the player object is gone, so it goes through a handle as it does
    // for characters.
    engine::Handle<engine::Component> self(this);
    queueStatChange(cmd, asInteger(in[0]), [self](std::string_view c, int value) {
        if (auto* player = static_cast<Player*>(self.get())) {
            const std::string tag = player->getCmdNameTag();
            if (c == N::COMMANDTAG_SET_HEARTRATE) {
                player->setHeartRate(static_cast<float>(keptStat(value, tag, c)));
            } else if (c == N::COMMANDTAG_SET_AP && value < 0) {
                // Passed on unclamped so that setAPPoints() sees the sign and returns. Through
                // newPoints() a -1 would become 0 and wipe the present points; this way 40 stays
                // 40.
                player->setAPPoints(value);  // the player's negative points are ignored
            } else {
                player->setAPPoints(newPoints(c, player->APPoints, value, tag));
            }
        }
    });
    return true;
}

bool Player::choiceIgnoreResult() {
    Game& game = director();
    // -1 stands for no answer, so a later CHOICE_IFRESULT finds nothing to match.
    lastChoiceResult.store(-1);
    game.playerChoice_ignoreResult();
    // Puts the button back as choice() found it, which need not be unlocked.
    game.lockBackToMainMenuBtn(lockBackToMainMenuBtn_wasLocked);
    return true;
}

bool Player::choiceIfResult(const ScriptArgs& in, ScriptOutput& out) {
    Game& game = director();
    const int index = asInteger(in[0]);
    const int last = lastChoiceResult.load();
    game.writeToDebugConsole(std::to_string(index) + " == " + std::to_string(last));
    // The test for 0 or more keeps an index of -1 from matching the mark for no answer.
    const bool answer = last >= 0 && last == index;
    // Only a match uses the answer up. With answer 1, a test for 0 gives false and keeps it, the
    // test for 1 gives true and resets it to -1, and a second test for 1 gives false.
    if (answer) {
        game.lockBackToMainMenuBtn(lockBackToMainMenuBtn_wasLocked);
        lastChoiceResult.store(-1);
    }
    // The comparison's result goes to the script through out; the true returned below only says
    // that the command was accepted.
    out.emplace_back(answer);
    return true;
}

// An await in a conversation without a panel could never be answered: it is refused, with
// the reason for the refusal's log line, and the story goes on.
bool Player::refusesForNoPanel(std::string_view cmd, const I_CommandActor& owner,
                               ScriptOutput& out) {
    // Returns true when the command is refused, the reverse of the result it asks for. Commands
    // that do not wait in a panel pass even if the owner has none.
    const engine::Result<void> allowed =
        mayAwaitInPanel(cmd, owner.getCmdNameTag(), hasAChatPanel(&owner));
    if (!allowed) {
        out.emplace_back(allowed.error().message);
    }
    return !allowed;
}

bool Player::choice(const ScriptArgs& in, ScriptOutput& out) {
    Game& game = director();
    I_CommandActor* owner = ownerOf(in[0], N::COMMANDTAG_CHOICE, out);
    // The order matters: the owner is dereferenced only after the null test.
    if (owner == nullptr || refusesForNoPanel(N::COMMANDTAG_CHOICE, *owner, out)) {
        return false;
    }
    std::vector<std::string> options;
    for (std::size_t i = 1; i < in.size(); ++i) {
        // Options are checked one by one because their number is open. All are checked before
        // anything is changed, so a refused choice leaves the menu button and the last answer
        // alone.
        if (!isText(in[i])) {
            out.emplace_back("CHOICE takes a panel and options as texts: option " +
                             std::to_string(i) + " is " + script::kindName(in[i]) +
                             " (put it in quotes)");
            return false;
        }
        options.push_back(asText(in[i]));
    }
    // Locking returns the former state, which is kept until CHOICE_IFRESULT matches or
    // CHOICE_IGNORERESULT comes, as the answer arrives after this call has returned.
    lockBackToMainMenuBtn_wasLocked = game.lockBackToMainMenuBtn(true);
    // Cleared before the choice is shown, so an older answer cannot be taken for the new one.
    lastChoiceResult.store(-1);
    game.typeChoiceToChatApp(owner, std::move(options), IGNORE_CHOICETYPEAWAIT_trigger);
    // The trigger holds for one choice only. It is cleared after being passed on, and a choice
    // refused above leaves it set for the next.
    IGNORE_CHOICETYPEAWAIT_trigger = false;
    return true;
}

bool Player::chatLine(std::string_view cmd, const ScriptArgs& in, ScriptOutput& out) {
    Game& game = director();
    I_CommandActor* owner = ownerOf(in[0], cmd, out);
    if (owner == nullptr || refusesForNoPanel(cmd, *owner, out)) {
        return false;
    }
    if (cmd == N::COMMANDTAG_TYPING) {
        game.playerTypeToChatApp(owner, asText(in[1]), true);
        // The player's typing has a fixed pause of half a second; the form has no number for it,
        // as a character's has.
        game.sleepCmdScriptThread(0.5f, false);
    } else if (cmd == N::COMMANDTAG_SAYS) {
        game.sendMsgToChatApp(owner, this, asText(in[1]), true);
        if (in.size() > 2) {
            game.sleepCmdScriptThread(asNumber(in[2]), false);
        }
    } else if (cmd == N::COMMANDTAG_IMAGE) {
        game.sendPictureToChatApp(owner, this, asText(in[1]), asText(in[2]));
    } else if (cmd == N::COMMANDTAG_AWAIT_TYPECOMMAND) {
        game.triggerTypeAwait(owner);
    } else {
        // AWAIT_SENDCOMMAND is the only command of the table's left for this branch.
        game.triggerSendAwait(owner);
    }
    return true;
}

// Plays a whole message of the player's: an await on typing, the text typed into the box, an await
// on sending, then the message itself. Each await is first registered with the game, and then the
// runner is held until the script is resumed.
bool Player::autoSays(const ScriptArgs& in, ScriptOutput& out) {
    Game& game = director();
    I_CommandActor* owner = ownerOf(in[0], N::COMMANDTAG_SAYS_AUTO, out);
    if (owner == nullptr || refusesForNoPanel(N::COMMANDTAG_SAYS_AUTO, *owner, out)) {
        return false;
    }
    const std::string message = asText(in[1]);
    // A given number replaces the estimated reading time here, whereas for a character it is added
    // to it.
    const float wait = in.size() > 2 ? asNumber(in[2]) : game.avgReadTimeCalculator(message);
    // Skipping leaves out both awaits, so the player does not have to tap anything.
    if (game.settings()->isSkipping.load()) {
        game.sendMsgToChatApp(owner, this, message, true);
        return true;
    }
    script::CommandScriptController& ctrl = *game.scriptController();
    game.triggerTypeAwait(owner);
    ctrl.awaitResumeScriptOrder();
    // Locked only after the first await is answered, and kept locked until the message has been
    // sent; the former state is put back afterwards.
    const bool wasLocked = game.lockBackToMainMenuBtn(true);
    game.playerTypeToChatApp(owner, message, false);
    if (!game.sleepCmdScriptThread(0.5f, false)) {
        return true;
    }
    ctrl.awaitResumeScriptOrder();
    game.triggerSendAwait(owner);
    if (!game.sleepCmdScriptThread(0.5f, false)) {
        return true;
    }
    ctrl.awaitResumeScriptOrder();
    game.sendMsgToChatApp(owner, this, message, true);
    // A killed runner's sleeps end at once: nothing more is done once it is killed.
    if (!game.sleepCmdScriptThread(0.5f, false)) {
        return true;
    }
    game.lockBackToMainMenuBtn(wasLocked);
    // Half a second of the wait has already passed above, so a wait of 3 seconds sleeps 2.5 more.
    game.sleepCmdScriptThread(wait - 0.5f, false);
    return true;
}

void Player::setAPPoints(int pts) {
    // Leaves the points, the flag and the menu as they are; a negative value reaches here from a
    // SET_AP command.
    if (pts < 0) {
        return;
    }
    APPoints = pts;
    Game& game = director();
    game.setFlag("APPoints_" + cmdNames_actorTag, flagValue(pts));
    if (game.mainMenu()) {
        game.mainMenu()->setAPCurrentValue(pts);
        // The first valid points bring up the display that start() hides for a player without any.
        game.mainMenu()->setHeartRateAndAPVisibility(true);
    }
}

void Player::setHeartRate(float bpm) {
    if (bpm < 0) {
        return;
    }
    heartRate = bpm;
    Game& game = director();
    game.setFlag("HeartRate_" + cmdNames_actorTag, flagValue(static_cast<std::int64_t>(bpm)));
    if (game.mainMenu()) {
        game.mainMenu()->setHeartRate(bpm);
    }
}

void Player::start() {
    Game* game = Game::Instance();
    if (game == nullptr) {
        return;
    }
    if (game->currentSave()) {
        lastChoiceResult.store(game->currentSave()->currentResultPlayerChoice);
        const auto points = game->getFlag("APPoints_" + cmdNames_actorTag);
        const auto rate = game->getFlag("HeartRate_" + cmdNames_actorTag);
        // No saved flag means a player without points, marked by -1; a saved 0 is a real value and
        // is shown.
        APPoints = points ? *points : -1;
        heartRate = rate ? *rate : 55;
        // The setters pass the restored values on to the menu. Without points they are not called,
        // and control falls through to hide the display, as it does when there is no save.
        if (APPoints >= 0) {
            setAPPoints(APPoints);
            setHeartRate(heartRate);
            return;
        }
    }
    if (game->mainMenu()) {
        game->mainMenu()->setHeartRateAndAPVisibility(false);
    }
}

// ---- group chats ----

bool GroupChat::command(std::string_view cmdName, const ScriptArgs& input, ScriptOutput& output) {
    (void)cmdName;
    (void)input;
    (void)output;
    // A group chat is only a place to talk in: it can be named as the owner of a panel, but a
    // command addressed to it is logged and refused.
    engine::EngineLog::warning("NOTICE: " + cmdNames_actorTag +
                               " is receving script commands even though it is of type GroupChat");
    return false;
}

}  // namespace game
