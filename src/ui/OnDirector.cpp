/*
 * Starts the routine on the host the seams give, or on the fallback when seams or host is null.
 */
#include "ui/OnDirector.h"

namespace ui {

void startOnDirector(engine::Routine routine, engine::Component& fallback, game::ScreenSeams* seams,
                     const char* name) {
    engine::Component* host = seams != nullptr ? seams->routineHost() : nullptr;
    (host != nullptr ? *host : fallback).startRoutine(std::move(routine), name);
}

}  // namespace ui
