// A typewriter: labels show their text one character more every `perChar` seconds of game
// time, counted on the clock so that the pace is the same at any frame rate (several
// characters a frame when frames are long). The labels show no character at the start and
// their whole text at the end.
#pragma once

#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/ui/Text.h"

namespace ui {

engine::Routine typeOut(std::vector<engine::Handle<engine::Text>> labels, double perChar);

}  // namespace ui
