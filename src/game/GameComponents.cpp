// How the director and the actors read their scene-set properties.
#include "game/GameComponents.h"

#include "engine/scene/ComponentRegistry.h"
#include "game/ChatActors.h"
#include "game/Game.h"

namespace game {

namespace {

// Registers a factory for each of the four component names a scene can use: the director, the two
// kinds of single actor and the group chat. Each factory makes a fresh object, fills its fields
// from the property reader and hands over ownership. The three actor factories share one helper
// for the properties they have in common, then read their own. The quoted keys are the names
// scenes use, so renaming a member must leave its key as it is.
void readShared(const engine::PropertyReader& p, ChatActorBase& actor) {
    p.read("firstName", actor.firstName);
    p.read("lastName", actor.lastName);
    p.read("cmdNames_actorTag", actor.cmdNames_actorTag);
    p.read("primaryUIColor", actor.primaryUIColor);
    p.read("secondaryUIColor", actor.secondaryUIColor);
    p.read("chatOwnerTitleName", actor.chatOwnerTitleName);
    p.read("chatBackground", actor.chatBackground);
    p.read("primaryPitchChange", actor.primaryPitchChange);
}

}  // namespace

void registerGameComponents() {
    engine::ComponentRegistry& registry = engine::ComponentRegistry::instance();
    registry.add("Game", [](const engine::PropertyReader& p) {
        auto director = std::make_unique<Game>();
        // The object names of the screen parts, where a scene names them otherwise.
        p.read("chatApp_objName", director->chatApp_.objName);
        p.read("imageViewer_objName", director->imageViewer.objName);
        p.read("mainMenu_objName", director->mainMenu_.objName);
        p.read("debugConsole_objName", director->MyDebugConsole.objName);
        p.read("soundManager_objName", director->soundManager_.objName);
        return director;
    });
    registry.add("NPC", [](const engine::PropertyReader& p) {
        auto npc = std::make_unique<NPC>();
        readShared(p, *npc);
        p.read("heartRate", npc->heartRate);
        p.read("APPoints", npc->APPoints);
        p.read("hasConversation", npc->hasConversation);
        return npc;
    });
    registry.add("Player", [](const engine::PropertyReader& p) {
        auto player = std::make_unique<Player>();
        readShared(p, *player);
        // Set after the shared read, so it replaces whatever tag the scene gave: the player's tag
        // is "PLAYER" in every scene. Moved before readShared, it could be overwritten.
        player->cmdNames_actorTag = "PLAYER";
        p.read("heartRate", player->heartRate);
        p.read("APPoints", player->APPoints);
        return player;
    });
    registry.add("GroupChat", [](const engine::PropertyReader& p) {
        auto group = std::make_unique<GroupChat>();
        readShared(p, *group);
        p.read("noFadeActorBGWhileTyping", group->noFadeActorBGWhileTyping);
        return group;
    });
}

}  // namespace game
