// The story's script actors below "CommandScriptActors": characters (NPC), the player
// and group chats. Their properties are set when the scene is built; their commands run
// on the script thread and reach the screen only through the director's chat bridge.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/core/Component.h"
#include "game/Game.h"
#include "script/CommandTable.h"
#include "script/I_CommandActor.h"

namespace game {

// What characters, the player and group chats share: names, tag, colours, the objects
// of their chat panel's title and background, found by path below the scene.
class ChatActorBase : public engine::Component, public script::I_CommandActor {
public:
    std::string firstName;
    std::string lastName;
    std::string cmdNames_actorTag;
    engine::Color32 primaryUIColor{};
    engine::Color32 secondaryUIColor{};
    std::string chatOwnerTitleName;  // object path of the panel's title label
    std::string chatBackground;      // object path of the panel's background image
    float primaryPitchChange = 1;

    std::string getCmdNameTag() const override { return cmdNames_actorTag; }
    bool hasCmdNameTag(std::string_view tag) const override { return cmdNames_actorTag == tag; }
    engine::Object* lifeObject() override { return this; }
    std::string getFirstName() const override { return firstName; }
    engine::Color32 getPrimaryColor() const override { return primaryUIColor; }
    engine::Color32 getSecondaryColor() const override { return secondaryUIColor; }
    engine::Text* getChatPanelTitle() const override;
    engine::Image* getChatPanelBackground() const override;
    float getPrimaryPitchChange() const override { return primaryPitchChange; }

protected:
    // Whether the title and background objects stand in the scene.
    bool panelObjectsExist() const;
    // The chat owner of a command: the actor of the tag, or none.
    // The actor a line's conversation tag names; none, with the reason in `out`, for a tag
    // that names no actor.
    I_CommandActor* ownerOf(const script::ScriptValue& tag, std::string_view cmd,
                            script::ScriptOutput& out) const;
    static Game& director() { return *Game::Instance(); }
};

class NPC final : public engine::Cloneable<NPC, ChatActorBase>, public I_StartUpRestore {
public:
    static std::span<const script::CommandSignature> commandSignatures();

    bool isAChatPanelOwner() const override { return hasConversation; }
    bool startUpReadinessCheck() const override;
    bool command(std::string_view cmdName, const script::ScriptArgs& input,
                 script::ScriptOutput& output) override;
    engine::Routine updateFromSaveFile(std::shared_ptr<const GameSave> save) override;

    // Frame loop.
    void setAPPoints(int pts);
    void setHeartRate(float bpm);

    float heartRate = 60;
    int APPoints = 35;
    // False for a character who only speaks in others' chats (a room's rule bot): no
    // conversation, title or page of its own.
    bool hasConversation = true;

private:
    static const script::CommandTable<NPC>& commandTable();
    // The points and heart-rate commands.
    bool stat(std::string_view cmd, const script::ScriptArgs& in);
    // TYPING, SAYS and IMAGE, in the own panel or the one of a named chat owner.
    bool chatLine(std::string_view cmd, const script::ScriptArgs& in, script::ScriptOutput& out);
    bool autoSays(const script::ScriptArgs& in, script::ScriptOutput& out);
    static engine::Routine restore(engine::Handle<engine::Component> self,
                                   std::shared_ptr<const GameSave> save);
};

class Player final : public ChatActorBase, public I_SaveContributor, public I_ChoiceKeeper {
public:
    Player();
    Player(const Player& other);
    std::unique_ptr<engine::Component> clone() const override {
        return std::make_unique<Player>(*this);
    }
    unsigned frameCalls() const override { return engine::frameCallsOf<Player>(); }
    static std::span<const script::CommandSignature> commandSignatures();

    bool isAChatPanelOwner() const override { return false; }
    bool startUpReadinessCheck() const override { return !firstName.empty() && !lastName.empty(); }
    bool command(std::string_view cmdName, const script::ScriptArgs& input,
                 script::ScriptOutput& output) override;
    void updateSaveFile(GameSave& save) override {
        save.currentResultPlayerChoice = lastChoiceResult.load();
    }
    void setChoiceResult(std::int16_t result) override { lastChoiceResult.store(result); }

    // Frame loop.
    void setAPPoints(int pts);
    void setHeartRate(float bpm);

    float heartRate = 60;
    int APPoints = -1;
    // Written by the chat app on the frame loop, read and cleared by commands.
    std::atomic<std::int16_t> lastChoiceResult{-1};
    bool lockBackToMainMenuBtn_wasLocked = false;
    bool IGNORE_CHOICETYPEAWAIT_trigger = false;

protected:
    void start() override;

private:
    static const script::CommandTable<Player>& commandTable();
    bool stat(std::string_view cmd, const script::ScriptArgs& in);
    bool ignoreChoiceTypeAwait();
    bool choiceIgnoreResult();
    bool choiceIfResult(const script::ScriptArgs& in, script::ScriptOutput& out);
    bool choice(const script::ScriptArgs& in, script::ScriptOutput& out);
    // TYPING, SAYS, IMAGE and the type and send awaits, in the named chat owner's panel.
    bool chatLine(std::string_view cmd, const script::ScriptArgs& in, script::ScriptOutput& out);
    bool autoSays(const script::ScriptArgs& in, script::ScriptOutput& out);
    // True, with the reason in `out`, when `cmd` would wait in a conversation `owner` does
    // not have.
    static bool refusesForNoPanel(std::string_view cmd, const I_CommandActor& owner,
                                  script::ScriptOutput& out);
};

class GroupChat final : public engine::Cloneable<GroupChat, ChatActorBase> {
public:
    GroupChat() { firstName.clear(); }
    std::string getFirstName() const override { return cmdNames_actorTag; }
    bool isAChatPanelOwner() const override { return true; }
    bool startUpReadinessCheck() const override {
        return !cmdNames_actorTag.empty() && panelObjectsExist();
    }
    bool command(std::string_view cmdName, const script::ScriptArgs& input,
                 script::ScriptOutput& output) override;

    // While set, a member typing does not flash their background over the group's; the
    // panel plays a short glitch when the message comes instead.
    bool noFadeActorBGWhileTyping = false;
};

// Queues a points or heart-rate change of a character or the player, then the release.
void queueStatChange(std::string_view cmd, int value,
                     std::function<void(std::string_view, int)> apply);

}  // namespace game
