// Routines that must outlive the object that starts them (a fade that ends after its panel
// has gone inactive) run on the director while it is there, else on the object itself.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "game/ScreenParts.h"

namespace ui {

void startOnDirector(engine::Routine routine, engine::Component& fallback, game::ScreenSeams* seams,
                     const char* name);

}  // namespace ui
