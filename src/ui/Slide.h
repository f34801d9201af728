// The slide of the phone's bars and panels: each frame the rectangle moves from where it is
// toward its destination by smoothstep(0, 1, t), t growing by the frame time × 3, and it
// ends exactly at the destination (about a third of a second).
#pragma once

#include "engine/core/Routine.h"
#include "engine/ui/RectTransform.h"

namespace ui {

enum class SlideAxis { X, Y };

// Ends at once when the rectangle is gone.
engine::Routine slideTo(engine::Handle<engine::RectTransform> rect, SlideAxis axis,
                        float destination);

// A panel that slides out of sight keeps its controls from the keys' focus and from taps
// until it slides in again (through a canvas group on it, added when it has none).
void setInReach(engine::GameObject& panel, bool inReach);

}  // namespace ui
