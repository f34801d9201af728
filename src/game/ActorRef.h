// ActorRef: a script actor as queued work keeps it. Actors are components of the scene; work
// that reaches the frame loop after an actor's object was destroyed finds no actor instead
// of a dangling one. Made on any thread; read on the frame loop.
#pragma once

#include "engine/core/Object.h"
#include "script/I_CommandActor.h"

namespace game {

class ActorRef {
public:
    ActorRef() = default;
    ActorRef(script::I_CommandActor* actor)  // NOLINT: implicit, as a pointer is passed on
        : actor_(actor) {
        if (engine::Object* object = actor != nullptr ? actor->lifeObject() : nullptr) {
            life_ = object;
            tracked_ = true;
        }
    }

    // The actor, or none once its object is gone (an actor that is no scene object, such as
    // a test's, is kept as it is).
    script::I_CommandActor* get() const { return tracked_ && !life_ ? nullptr : actor_; }

private:
    script::I_CommandActor* actor_ = nullptr;
    engine::Handle<engine::Object> life_;
    bool tracked_ = false;
};

}  // namespace game
