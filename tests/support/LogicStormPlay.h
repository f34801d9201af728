// Playing Logic Storm in tests as a player who knows the answers: the piece the present
// stage takes, walked to with Right and held with Enter, or held with the mouse where it
// travels.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/ui/InputSystem.h"
#include "minigames/LogicStorm.h"
#include "support/FrameSteps.h"
#include "support/InputDriver.h"

namespace testing_support {

// The board is in, its run going on.
inline bool logicStormOpen() {
    const minigames::LogicStorm* s = minigames::LogicStorm::Instance();
    return s != nullptr && s->isRunningALogicStormGame() && s->getIsOpen();
}

// Holds a piece until it swells and flies, by key or by mouse.
inline void holdPiece(engine::FrameLoop& loop, minigames::LogicStormPiece& piece, bool mouse) {
    const engine::Handle<minigames::LogicStormPiece> handle(&piece);
    const engine::Vec2 at =
        piece.gameObject().getComponent<engine::RectTransform>()->worldRect().center();
    if (mouse) {
        loop.input().push(engine::InputEvent::pointer(engine::InputEvent::Type::PointerDown, at));
    } else {
        loop.input().push(engine::InputEvent::keyDown(engine::Key::Enter, 0));
    }
    EXPECT_TRUE(runUntil(
        loop, [&] { return !handle || handle->lockClick; }, 3))
        << "a held piece swells and is picked";
    if (mouse) {
        loop.input().push(engine::InputEvent::pointer(engine::InputEvent::Type::PointerUp, at));
    } else {
        loop.input().push(engine::InputEvent::keyUp(engine::Key::Enter, 0));
    }
    loop.runFrame();
    EXPECT_TRUE(runUntil(
        loop, [&] { return !handle; }, 3))
        << "it flies into the bar";
}

// Walks the focus with Right to the piece (true once it holds it, visibly).
inline bool focusPiece(engine::FrameLoop& loop, const minigames::LogicStormPiece& piece) {
    engine::InputSystem& input = *engine::InputSystem::of(loop);
    for (int i = 0; i < 40; ++i) {
        if (input.focusVisible() && input.focused() == &piece.gameObject()) {
            return true;
        }
        press(loop, engine::Key::Right);
    }
    return false;
}

// One pick of a piece the stage takes, if the board shows one now; false when there is
// nothing to pick yet (the board sliding, the pieces still entering their path).
inline bool pickAnAnswer(engine::FrameLoop& loop, bool mouse) {
    minigames::LogicStorm* s = minigames::LogicStorm::Instance();
    if (!logicStormOpen() || s->slidingDTime < 1) {
        loop.runFrame();
        return false;
    }
    for (const auto& h : s->livePieces()) {
        minigames::LogicStormPiece* p = h.get();
        if (p == nullptr || !p->isSelectable() || !s->wouldAccept(p->textValue())) {
            continue;
        }
        if (mouse) {
            // A finger goes where it sees the piece: on it, not on something drawn over it
            // (the screen still fading in from black).
            const engine::Vec2 at =
                p->gameObject().getComponent<engine::RectTransform>()->worldRect().center();
            const engine::GameObject* hit = engine::InputSystem::of(loop)->pointers().raycast(at);
            if (hit == nullptr || (hit != &p->gameObject() && hit->parent() != &p->gameObject())) {
                continue;
            }
        }
        if (!mouse && !focusPiece(loop, *p)) {
            return false;
        }
        holdPiece(loop, *p, mouse);
        return true;
    }
    loop.runFrame();
    return false;
}

}  // namespace testing_support
