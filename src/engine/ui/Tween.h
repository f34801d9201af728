// Tweens of a rectangle over frames, as routines.
#pragma once

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/ui/RectTransform.h"

namespace engine {

enum class Easing { Linear, Smoothstep };

// The pop of a dialog or a panel: the rectangle's scale (both axes) set to `from` at once,
// then each frame from + (to - from) x ease(t), t growing by the frame time x speed, and
// exactly `to` at the end. Ends at once when the rectangle is gone.
Routine scaleTo(Handle<RectTransform> rect, float from, float to, float speed, Easing easing);

}  // namespace engine
