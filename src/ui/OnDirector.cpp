/*
 * Hands a routine to the game instance when that has an object active in the hierarchy, and to the
 * given fallback component otherwise.
 */
#include "ui/OnDirector.h"

#include "engine/core/GameObject.h"
#include "game/Game.h"

namespace ui {

void startOnDirector(engine::Routine routine, engine::Component& fallback, const char* name) {
    game::Game* g = game::Game::Instance();
    engine::Component& on =
        g != nullptr && g->hasGameObject() && g->gameObject().activeInHierarchy()
            ? static_cast<engine::Component&>(*g)
            : fallback;
    on.startRoutine(std::move(routine), name);
}

}  // namespace ui
