// Drives a frame loop like a player: taps, key presses, controller buttons and typed text go
// on the loop's input queue as a host would put them there, and one frame runs to take them.
#pragma once

#include <string_view>

#include "engine/core/FrameLoop.h"
#include "engine/core/InputEvent.h"

namespace testing_support {

// The middle of an object's rectangle on the canvas, by its path from a root ("Root/Child"),
// or from the first root when the path does not start with a root's name.
engine::Vec2 centreOf(engine::FrameLoop& loop, std::string_view path);

void tap(engine::FrameLoop& loop, engine::Vec2 point);
void tap(engine::FrameLoop& loop, std::string_view path);
// A key pressed and let go with the modifiers held.
void press(engine::FrameLoop& loop, engine::Key key, std::uint8_t modifiers = engine::NoModifier);
void press(engine::FrameLoop& loop, engine::PadButton button);
void type(engine::FrameLoop& loop, std::string_view text);
// Runs frames until `seconds` of game time have passed.
void advance(engine::FrameLoop& loop, double seconds);

}  // namespace testing_support
