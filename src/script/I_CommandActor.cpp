// I_CommandActor: what an actor answers unless it knows better.
#include "script/I_CommandActor.h"

#include "engine/core/Object.h"

namespace script {

engine::Object* I_CommandActor::lifeObject() {
    return dynamic_cast<engine::Object*>(this);
}

}  // namespace script
