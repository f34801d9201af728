// I_CommandActor: what every script actor offers, in slot order, and the registry through
// which the interpreter finds an actor by its tag.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Color.h"
#include "script/ScriptValues.h"

namespace engine {
class Text;
class Image;
class Object;
}  // namespace engine

namespace script {

class I_CommandActor {
public:
    virtual ~I_CommandActor() = default;

    virtual std::string getCmdNameTag() const = 0;
    // Whether the actor goes by `tag`: the directory asks each actor for every command, and
    // an actor that holds its tag answers without copying it.
    virtual bool hasCmdNameTag(std::string_view tag) const { return getCmdNameTag() == tag; }
    virtual std::string getFirstName() const = 0;
    virtual bool isAChatPanelOwner() const = 0;
    // True when the properties the scene sets on the actor are complete.
    virtual bool startUpReadinessCheck() const = 0;
    virtual engine::Color32 getPrimaryColor() const = 0;
    virtual engine::Color32 getSecondaryColor() const = 0;
    // The label showing the title of the actor's chat panel, or none.
    virtual engine::Text* getChatPanelTitle() const = 0;
    // The image behind the actor's chat panel, or none.
    virtual engine::Image* getChatPanelBackground() const = 0;
    virtual float getPrimaryPitchChange() const = 0;
    // Runs a script command on the calling (script) thread; true when it was accepted.
    // A conditional command answers by putting a boolean first in `output`; a refused command
    // may put the reason there as a text, which the log line of the refusal then gives.
    virtual bool command(std::string_view cmdName, const ScriptArgs& input,
                         ScriptOutput& output) = 0;
    // The engine object the actor is, whose end work queued for the actor looks for; none
    // for an actor that is no engine object. Asked once for each message a story sends:
    // actors that know what they are answer without the cast.
    virtual engine::Object* lifeObject();
};

class ActorDirectory {
public:
    virtual ~ActorDirectory() = default;
    // The actor bearing the tag, or none. Called from the script thread.
    virtual I_CommandActor* getActor(std::string_view actorTag) = 0;
    // Every tag an actor bears, for the did-you-mean of a refused line; none where the
    // directory cannot list them.
    virtual std::vector<std::string> actorTags() const { return {}; }
};

}  // namespace script
