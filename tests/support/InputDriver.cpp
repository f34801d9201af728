// The player's input, pushed as a host pushes it.
#include "support/InputDriver.h"

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace testing_support {

using engine::InputEvent;

// Puts synthetic input on the loop's queue and then runs one frame, so a caller can check the
// effect as soon as the helper returns. Press and release go in together, in that order, and are
// taken by the same frame. A tap by path first turns the path into a point and continues as a tap
// at that point.
engine::Vec2 centreOf(engine::FrameLoop& loop, std::string_view path) {
    engine::GameObject* object = loop.findObject(path);
    if (object == nullptr && loop.activeScene().rootCount() > 0) {
        object = loop.activeScene().root(0).find(path);
    }
    const auto* rect = object != nullptr ? object->getComponent<engine::RectTransform>() : nullptr;
    EXPECT_NE(rect, nullptr) << "no object with a rectangle at " << path;
    // EXPECT_NE lets the test go on, so a missing rectangle must still yield a point here.
    return rect != nullptr ? rect->worldRect().center() : engine::Vec2{};
}

void tap(engine::FrameLoop& loop, engine::Vec2 point) {
    loop.input().push(InputEvent::pointer(InputEvent::Type::PointerDown, point));
    loop.input().push(InputEvent::pointer(InputEvent::Type::PointerUp, point));
    loop.runFrame();
}

void tap(engine::FrameLoop& loop, std::string_view path) {
    tap(loop, centreOf(loop, path));
}

void press(engine::FrameLoop& loop, engine::Key key, std::uint8_t modifiers) {
    loop.input().push(InputEvent::keyDown(key, modifiers));
    loop.input().push(InputEvent::keyUp(key, modifiers));
    loop.runFrame();
}

void press(engine::FrameLoop& loop, engine::PadButton button) {
    loop.input().push(InputEvent::padButton(button, true));
    loop.input().push(InputEvent::padButton(button, false));
    loop.runFrame();
}

void type(engine::FrameLoop& loop, std::string_view text) {
    InputEvent typed;
    typed.type = InputEvent::Type::Text;
    typed.text = std::string(text);
    loop.input().push(std::move(typed));
    loop.runFrame();
}

void advance(engine::FrameLoop& loop, double seconds) {
    // The small allowance absorbs rounding: sixty steps of 1/60 may sum to just under 1, and
    // advancing one second would then run a 61st frame.
    const double until = loop.clock().time() + seconds - 1e-9;
    while (loop.clock().time() < until) {
        loop.runFrame();
    }
}

}  // namespace testing_support
