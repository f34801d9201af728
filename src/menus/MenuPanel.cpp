/*
 * Opens and closes menu panels by sliding them along x between 0 and the canvas width. slidePanel
 * stops the slide in progress, starts the new one on the owner and keeps its id in the caller's
 * variable; slideOut adds the deactivation that ends a closing slide. Setting the focus is a
 * separate step, left to the caller through focusFirst.
 */
#include "menus/MenuPanel.h"

#include "engine/core/FrameLoop.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/FocusScope.h"
#include "engine/ui/InputSystem.h"
#include "engine/ui/RectTransform.h"
#include "game/GameSave.h"
#include "game/GameSettings.h"
#include "game/ScreenParts.h"
#include "ui/Slide.h"

namespace menus {

namespace {

engine::Routine slideOut(engine::Handle<engine::RectTransform> rect, float to) {
    engine::Routine slide = ui::slideTo(rect, ui::SlideAxis::X, to);
    co_await std::move(slide);
    if (engine::RectTransform* r = rect.get()) {
        r->gameObject().setActive(false);
    }
}

}  // namespace

void slidePanel(engine::GameObject& panel, bool open, engine::Component& owner,
                engine::RoutineId& running, const game::ScreenSeams* seams) {
    // Stopping an unfinished slideOut also cancels its setActive(false), which would otherwise
    // switch off a panel that has just been reopened.
    if (running != 0) {
        owner.stopRoutine(running);
        running = 0;
    }
    auto* rect = panel.getComponent<engine::RectTransform>();
    if (rect == nullptr) {
        // With no rect to move, the panel switches at once, without slide or glitch.
        panel.setActive(open);
        return;
    }
    const float width = engine::RectTransform::canvasSize().x;
    if (auto* modal = panel.getComponent<engine::ModalLayer>()) {
        modal->setEnabled(open);  // a panel on its way out no longer keeps the focus
    }
    if (open) {
        // A panel called back on its way out turns where it stands.
        if (!panel.activeSelf()) {
            // On a canvas 720 wide an inactive panel travels from 720 to 0, while one caught
            // closing at 300 goes back from 300.
            rect->anchoredPosition.x = width;
            rect->markChanged();
            panel.setActive(true);
        }
        running = owner.startRoutine(
            ui::slideTo(engine::Handle<engine::RectTransform>(rect), ui::SlideAxis::X, 0),
            "MenuPanel.slideIn");
    } else if (panel.activeInHierarchy()) {
        running = owner.startRoutine(slideOut(engine::Handle<engine::RectTransform>(rect), width),
                                     "MenuPanel.slideOut");
    }
    if (seams != nullptr && seams->screenFX() != nullptr) {
        seams->screenFX()->playShorterGlitch();
    }
}

void focusFirst(engine::GameObject* control) {
    engine::FrameLoop* loop = engine::FrameLoop::current();
    engine::InputSystem* input = loop != nullptr ? engine::InputSystem::of(*loop) : nullptr;
    if (input != nullptr && control != nullptr) {
        input->setFocus(control);
    }
}

}  // namespace menus
