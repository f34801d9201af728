// The desktop's trailing cursor.
#include "ui/CursorFollowerScript.h"

#include <cmath>

#include "engine/core/Clock.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Host.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/InputSystem.h"
#include "engine/ui/RectTransform.h"

namespace ui {

namespace {

// Further than this (canvas units) between two checks, the mouse counts as moving.
constexpr float movedFar = 3;

}  // namespace

// Looks the image up once; update does nothing while the handle gives none.
void CursorFollowerScript::awake() {
    CursorFollowerImg_ = engine::componentAt<engine::Image>(gameObject(), imagePath);
}

// Switches the image and the system cursor together, so that both agree with isCursorVisible_.
void CursorFollowerScript::setShown(bool shown) {
    isCursorVisible_ = shown;
    if (engine::Image* image = CursorFollowerImg_.get()) {
        image->setEnabled(shown);
    }
    if (engine::FrameLoop* loop = engine::FrameLoop::current(); loop != nullptr && loop->host()) {
        loop->host()->setCursorVisible(shown);
    }
}

void CursorFollowerScript::update() {
    engine::FrameLoop* loop = engine::FrameLoop::current();
    engine::Host* host = loop != nullptr ? loop->host() : nullptr;
    engine::InputSystem* input = loop != nullptr ? engine::InputSystem::of(*loop) : nullptr;
    engine::Image* image = CursorFollowerImg_.get();
    if (host == nullptr || input == nullptr || image == nullptr) {
        return;
    }
    // Upright, the window is the phone: no trailing cursor, and the system's stays. Checked
    // every frame, so a window turned wide or upright by a resize follows.
    const engine::Vec2 out = host->outputSize();
    // A square window counts as wide. Testing the height first avoids dividing by zero and treats
    // a window of no height as upright.
    const bool wide = out.y > 0 && out.x / out.y >= 1;
    if (!wide) {
        // Runs only on the change to upright. isActive_ starts true, so a window that is upright
        // from the outset also gets its image switched off here.
        if (isActive_) {
            isActive_ = false;
            image->setEnabled(false);
            if (!isCursorVisible_) {
                host->setCursorVisible(true);
                isCursorVisible_ = true;
            }
        }
        return;
    }
    if (!isActive_) {
        isActive_ = true;
        setShown(true);
    }
    const std::optional<engine::Vec2> mouse = input->pointerPosition();
    if (!mouse) {
        return;
    }
    auto* rect = image->gameObject().getComponent<engine::RectTransform>();
    if (isCursorVisible_ && rect != nullptr) {
        const engine::Vec2 at = rect->localPosition();
        // The pointer is on the canvas; the image's parent is assumed to fill it.
        const engine::Vec2 target = *mouse - engine::RectTransform::canvasSize() * 0.5f;
        // Covers a share of the remaining distance each frame: at 1/60 s about 0.22 of it. The cap
        // at 1 below keeps a frame longer than 1/13 s from overshooting the pointer.
        const float k = static_cast<float>(engine::Time::deltaTime()) * 13;
        rect->anchoredPosition = rect->anchoredPosition + (target - at) * std::min(1.0f, k);
        rect->markChanged();
    }
    sinceCheck_ += engine::Time::unscaledDeltaTime();
    if (sinceCheck_ < 0.3) {
        return;
    }
    sinceCheck_ = 0;
    // The first check has no record and counts as movement. The record changes only on movement,
    // so slow drift adds up: at 1 unit per check, the fourth check measures 4 and exceeds the
    // limit.
    const bool moved = !lastRecorded_ || std::hypot(mouse->x - lastRecorded_->x,
                                                    mouse->y - lastRecorded_->y) > movedFar;
    // A held pointer counts as moving, so the cursor stays during a long press.
    isMouseMoving_ = input->pointerHeld() || moved;
    if (isMouseMoving_) {
        lastRecorded_ = mouse;
        idleChecks_ = 0;
        if (!isCursorVisible_) {
            setShown(true);
        }
    } else if (isCursorVisible_ && ++idleChecks_ >= 4) {
        // Reached at the fourth still check in a row; at 0.3 s or more each, that makes at least
        // 1.2 s.
        setShown(false);
    }
}

void registerCursorFollowerComponents() {
    engine::ComponentRegistry::instance().add(
        "CursorFollowerScript", [](const engine::PropertyReader& p) {
            auto follower = std::make_unique<CursorFollowerScript>();
            p.read("CursorFollowerImg", follower->imagePath);
            return follower;
        });
}

}  // namespace ui
