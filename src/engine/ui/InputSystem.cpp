// The input phase: pointer records, key and controller actions, focus.
#include "engine/ui/InputSystem.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Host.h"
#include "engine/core/Scene.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/FocusScope.h"
#include "engine/ui/OverlayCanvas.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {

bool isNavigation(Action action) {
    switch (action) {
        case Action::Next:
        case Action::Previous:
        case Action::Up:
        case Action::Down:
        case Action::Left:
        case Action::Right:
            return true;
        default:
            return false;
    }
}

ISelectable* selectableOf(const GameObject& object) {
    for (std::size_t i = 0; i < object.componentCount(); ++i) {
        Component& c = object.component(i);
        if (c.enabled()) {
            if (auto* s = dynamic_cast<ISelectable*>(&c)) {
                return s;
            }
        }
    }
    return nullptr;
}

bool isSelectableNow(const GameObject& object) {
    const ISelectable* s = selectableOf(object);
    return s != nullptr && object.activeInHierarchy() && s->isSelectable();
}

Rect worldRectOf(const GameObject& object) {
    const auto* rect = object.getComponent<RectTransform>();
    return rect != nullptr ? rect->worldRect() : Rect{};
}

int focusOrderOf(const GameObject& object) {
    const auto* order = object.getComponent<FocusOrder>();
    return order != nullptr && order->enabled() ? order->order : 0;
}

bool isInside(const GameObject& object, const GameObject& ancestor) {
    for (const GameObject* o = &object; o != nullptr; o = o->parent()) {
        if (o == &ancestor) {
            return true;
        }
    }
    return false;
}

bool coversCanvas(const GameObject& object) {
    const auto* rect = object.getComponent<RectTransform>();
    if (rect == nullptr) {
        return false;
    }
    const Rect r = rect->worldRect();
    const Vec2 canvas = RectTransform::canvasSize();
    return r.x <= 1 && r.y <= 1 && r.x + r.width >= canvas.x - 1 && r.y + r.height >= canvas.y - 1;
}

// The topmost modal layer and the topmost full-screen raycast target, in drawing order.
void findLayers(GameObject& object, GameObject*& modal, GameObject*& blocker) {
    if (!object.activeInHierarchy()) {
        return;
    }
    if (const auto* group = object.getComponent<CanvasGroup>();
        group != nullptr && group->enabled() && !group->blocksRaycasts) {
        return;  // taps go through this subtree, so it blocks nothing
    }
    if (const auto* layer = object.getComponent<ModalLayer>();
        layer != nullptr && layer->enabled()) {
        modal = &object;
    }
    if (isRaycastTarget(object) && coversCanvas(object)) {
        blocker = &object;
    }
    for (std::size_t i = 0; i < object.childCount(); ++i) {
        findLayers(object.child(i), modal, blocker);
    }
}

// Walks the objects input may reach, in drawing order. What lies under a full-screen
// raycast target (drawn before it, its ancestors included) is out of reach, as it is for
// taps; the target's own subtree and what is drawn over it are in reach.
struct ReachWalk {
    GameObject* blocker = nullptr;
    bool passed = false;

    template <typename Visit>
    void walk(GameObject& object, bool inside, Visit& visit) {
        if (!object.activeInHierarchy()) {
            return;
        }
        inside = inside || &object == blocker;
        if (blocker == nullptr || inside || passed) {
            visit(object);
        }
        for (std::size_t i = 0; i < object.childCount(); ++i) {
            walk(object.child(i), inside, visit);
        }
        if (&object == blocker) {
            passed = true;
        }
    }
};

// Whether `a` is drawn after `b` (neither inside the other): sibling order below their
// common ancestor, and the scenes' order for different roots.
bool drawnAfter(const GameObject& a, const GameObject& b, FrameLoop& loop) {
    std::vector<const GameObject*> pathA;
    std::vector<const GameObject*> pathB;
    for (const GameObject* o = &a; o != nullptr; o = o->parent()) {
        pathA.push_back(o);
    }
    for (const GameObject* o = &b; o != nullptr; o = o->parent()) {
        pathB.push_back(o);
    }
    auto ia = pathA.rbegin();
    auto ib = pathB.rbegin();
    if (*ia != *ib) {
        // Different roots: the overlays over the phone; the active scene is drawn first, the
        // survivors of loads over it.
        if (isOverlayRoot(**ia) != isOverlayRoot(**ib)) {
            return isOverlayRoot(**ia);
        }
        const bool aSurvives = (*ia)->scene() != &loop.activeScene();
        const bool bSurvives = (*ib)->scene() != &loop.activeScene();
        if (aSurvives != bSurvives) {
            return aSurvives;
        }
        return (*ia)->siblingIndex() > (*ib)->siblingIndex();
    }
    while (ia != pathA.rend() && ib != pathB.rend() && *ia == *ib) {
        ++ia;
        ++ib;
    }
    if (ia == pathA.rend() || ib == pathB.rend()) {
        return false;  // one holds the other
    }
    return (*ia)->siblingIndex() > (*ib)->siblingIndex();
}

}  // namespace

void InputSystem::refreshLayers() const {
    if (layersFrame_ == loop_.clock().frameCount() && layersFresh_) {
        return;
    }
    GameObject* modal = nullptr;
    GameObject* blocker = nullptr;
    forEachRootInDrawingOrder(loop_, [&](GameObject& root) { findLayers(root, modal, blocker); });
    if (modal != nullptr) {
        // Inside a modal layer only its own full-screen targets block.
        GameObject* inner = modal;
        blocker = nullptr;
        findLayers(*modal, inner, blocker);
    }
    modal_ = modal;
    blocker_ = blocker;
    layersFrame_ = loop_.clock().frameCount();
    layersFresh_ = true;
}

bool InputSystem::inReach(const GameObject& object) const {
    refreshLayers();
    if (const GameObject* modal = modal_.get();
        modal != nullptr && !isInside(object, *modal) && !inOverlay(object)) {
        return false;
    }
    const GameObject* blocker = blocker_.get();
    return blocker == nullptr || isInside(object, *blocker) || drawnAfter(object, *blocker, loop_);
}

std::vector<GameObject*> InputSystem::reachable() const {
    refreshLayers();
    std::vector<GameObject*> out;
    ReachWalk reach{blocker_.get()};
    auto visit = [&out](GameObject& o) {
        out.push_back(&o);
    };
    if (GameObject* modal = modal_.get()) {
        reach.walk(*modal, false, visit);
        // The overlays stand over the window, a modal layer of the phone's included.
        forEachRootInDrawingOrder(loop_, [&](GameObject& root) {
            if (isOverlayRoot(root)) {
                reach.walk(root, false, visit);
            }
        });
        return out;
    }
    forEachRootInDrawingOrder(loop_, [&](GameObject& root) { reach.walk(root, false, visit); });
    return out;
}

namespace {

// Offers something to the handlers of the kind among the reachable objects: the focused
// object and its parents first, then the screens' handlers, topmost first, until `used` is
// set. Controls hear actions only through the focus (their own, or a control's inside them),
// never as screens: a slider does not move on Left unless focused.
template <typename Handler, typename Offer>
void offer(GameObject* focused, const std::vector<GameObject*>& reachable,
           std::vector<Handle<Component>>& scratch, bool& used, Offer&& call) {
    scratch.clear();
    const auto inReach = [&reachable](const GameObject* o) {
        return std::find(reachable.begin(), reachable.end(), o) != reachable.end();
    };
    for (GameObject* o = focused; o != nullptr && inReach(o); o = o->parent()) {
        for (std::size_t i = 0; i < o->componentCount(); ++i) {
            Component& c = o->component(i);
            if (c.enabled() && dynamic_cast<Handler*>(&c) != nullptr) {
                scratch.emplace_back(&c);
            }
        }
    }
    const std::size_t chain = scratch.size();
    for (auto it = reachable.rbegin(); it != reachable.rend(); ++it) {
        GameObject& o = **it;
        for (std::size_t i = 0; i < o.componentCount(); ++i) {
            Component& c = o.component(i);
            if (!c.enabled() || dynamic_cast<Handler*>(&c) == nullptr ||
                dynamic_cast<ISelectable*>(&c) != nullptr) {
                continue;
            }
            const Handle<Component> h(&c);
            const auto end = scratch.begin() + static_cast<std::ptrdiff_t>(chain);
            if (std::find(scratch.begin(), end, h) == end) {
                scratch.push_back(h);
            }
        }
    }
    // Gathered first: a handler may open or close screens while the offer goes round.
    for (const Handle<Component>& h : scratch) {
        if (used) {
            break;
        }
        if (Component* c = h.get(); c != nullptr && c->isActiveAndEnabled()) {
            call(*dynamic_cast<Handler*>(c));
        }
    }
}

}  // namespace

InputSystem& InputSystem::install(FrameLoop& loop) {
    if (InputSystem* existing = of(loop)) {
        return *existing;
    }
    auto system = std::make_unique<InputSystem>(loop);
    InputSystem& ref = *system;
    loop.setInputHandler(std::move(system));
    return ref;
}

InputSystem* InputSystem::of(const FrameLoop& loop) {
    return dynamic_cast<InputSystem*>(loop.inputHandler());
}

void InputSystem::handle(FrameLoop& loop, std::vector<InputEvent>& events) {
    (void)loop;
    for (const InputEvent& event : events) {
        deliver(event);
    }
}

void InputSystem::deliver(const InputEvent& event) {
    using Type = InputEvent::Type;
    if (event.type == Type::PointerDown || event.type == Type::PointerMove ||
        event.type == Type::PointerUp) {
        pointerPosition_ = event.position;
        pointerHeld_ =
            event.type == Type::PointerDown || (pointerHeld_ && event.type == Type::PointerMove);
    }
    switch (event.type) {
        case Type::PointerDown:
            focusVisible_ = false;
            focusUnderPointer(event.position);
            pointers_.pointerDown(event.position, event.pointerId);
            break;
        case Type::PointerMove:
            pointers_.pointerMove(event.position, event.pointerId);
            break;
        case Type::PointerUp:
            pointers_.pointerUp(event.position, event.pointerId);
            break;
        case Type::SecondaryClick:
            focusVisible_ = false;
            perform(Action::Cancel);
            break;
        case Type::Wheel:
            pointers_.wheel(event.position, event.value);
            break;
        case Type::Pinch:
            pointers_.pinch(event.position, event.value);
            break;
        case Type::KeyDown:
        case Type::KeyUp:
            onKey(event);
            break;
        case Type::Text:
            onText(event.text);
            break;
        case Type::PadDown:
        case Type::PadUp:
            onPad(event);
            break;
        case Type::AudioDeviceLost:
        case Type::AudioDeviceAdded:
        case Type::DisplayChanged:
        case Type::Count:
            break;  // the host's own business; they are journalled like input
    }
}

namespace {

// Held actions reach the screens released as well as pressed: Skip skips while held, and a
// held Submit is a finger kept on a control (a puzzle piece swells under it).
bool deliversRelease(Action action) {
    return action == Action::Skip || action == Action::Submit;
}

}  // namespace

void InputSystem::captureNextBinding(std::function<void(const InputEvent&)> take) {
    capture_ = std::move(take);
    captureModifier_.reset();
}

bool InputSystem::captured(const InputEvent& event) {
    using Type = InputEvent::Type;
    if (event.type == Type::KeyUp && swallowKeyUp_ == event.key) {
        swallowKeyUp_.reset();
        return true;
    }
    if (event.type == Type::PadUp && swallowPadUp_ == event.pad) {
        swallowPadUp_.reset();
        return true;
    }
    if (!capture_) {
        return false;
    }
    const bool modifier = isModifierKey(event.key);
    if (event.type == Type::KeyDown && modifier) {
        captureModifier_ = event.key;
        return true;
    }
    const bool modifierAlone =
        event.type == Type::KeyUp && modifier && captureModifier_ == event.key;
    if ((event.type == Type::KeyDown && !event.repeat) || modifierAlone ||
        event.type == Type::PadDown) {
        const std::function<void(const InputEvent&)> take = std::move(capture_);
        capture_ = nullptr;
        captureModifier_.reset();
        if (event.type == Type::KeyDown) {
            swallowKeyUp_ = event.key;
        } else if (event.type == Type::PadDown) {
            swallowPadUp_ = event.pad;
        }
        InputEvent taken = event;
        if (modifierAlone) {
            taken.type = Type::KeyDown;
            taken.modifiers = NoModifier;
        }
        take(taken);
        return true;
    }
    // A repeat is nobody's; the release of a key pressed before the capture began (the
    // Submit that started it) goes its way.
    return event.type == Type::KeyDown;
}

void InputSystem::onKey(const InputEvent& event) {
    if (captured(event)) {
        return;
    }
    const bool down = event.type == InputEvent::Type::KeyDown;
    const std::optional<Action> action = bindings_.actionForKey(event.key, event.modifiers);
    if (!action) {
        return;
    }
    if (*action == Action::Skip && event.repeat) {
        return;  // a held action is held once
    }
    if (*action == Action::Fullscreen) {
        // The host's own: the screens never see it.
        if (down && !event.repeat && loop_.host() != nullptr) {
            loop_.host()->setFullscreen(!loop_.host()->isFullscreen());
        }
        return;
    }
    if (down || deliversRelease(*action)) {
        perform(*action, down, event.repeat);
    }
}

void InputSystem::onPad(const InputEvent& event) {
    if (captured(event)) {
        return;
    }
    if (const std::optional<Action> action = bindings_.actionForPad(event.pad)) {
        const bool down = event.type == InputEvent::Type::PadDown;
        if (down || deliversRelease(*action)) {
            perform(*action, down, false);
        }
    }
}

void InputSystem::onText(const std::string& text) {
    bool used = false;
    offer<ITextHandler>(focused(), reachable(), handlers_, used,
                        [&](ITextHandler& h) { h.onText(text, used); });
}

void InputSystem::hold(Action action, bool down) {
    int& count = held_[static_cast<std::size_t>(action)];
    count = down ? count + 1 : std::max(0, count - 1);
}

void InputSystem::perform(Action action, bool down, bool repeat) {
    if (action == Action::Skip) {
        hold(action, down);
    }
    const bool shown = focusVisible();
    ActionEvent event{action, down, repeat, false, nullptr};
    if (observer_ != nullptr && observer_->observeAction(event)) {
        return;
    }
    if (down && isNavigation(action) && !shown) {
        // The first key shows where the focus is (or puts it on the first control) and
        // does nothing else.
        focusVisible_ = true;
        if (focused() == nullptr) {
            const std::vector<GameObject*> candidates = focusCandidates();
            if (!candidates.empty()) {
                focused_ = action == Action::Previous ? candidates.back() : candidates.front();
                focusMoved();
                return;
            }
        } else {
            focusMoved();
            return;
        }
    }
    // Only a focus the player can see is pressed; a hidden one shows with the key.
    event.focused = shown ? focused() : nullptr;
    if (down) {
        focusVisible_ = true;
    }
    dispatchAction(event);
    if (!event.used && down && isNavigation(action) && moveFocus(action)) {
        focusMoved();
    }
}

void InputSystem::focusMoved() {
    if (GameObject* now = focused(); now != nullptr && observer_ != nullptr) {
        observer_->focusMovedByKeys(*now);
    }
}

void InputSystem::dispatchAction(ActionEvent& event) {
    offer<IActionHandler>(event.focused, reachable(), handlers_, event.used,
                          [&](IActionHandler& h) { h.onAction(event); });
    layersFresh_ = false;  // the handlers may have opened or closed a layer
}

void InputSystem::focusUnderPointer(Vec2 point) {
    // A press on a control takes the focus there, hidden, as desktop toolkits do: the keys
    // go on from the control last used.
    for (GameObject* o = pointers_.raycast(point); o != nullptr; o = o->parent()) {
        if (isSelectableNow(*o)) {
            focused_ = o;
            return;
        }
    }
}

GameObject* InputSystem::focused() const {
    GameObject* object = focused_.get();
    return object != nullptr && isSelectableNow(*object) && inReach(*object) ? object : nullptr;
}

void InputSystem::setFocus(GameObject* object) {
    focused_ = object;
}

std::optional<Rect> InputSystem::focusRect() const {
    if (!focusVisible()) {
        return std::nullopt;
    }
    return worldRectOf(*focused());
}

bool InputSystem::reachableByPointer(GameObject& object) const {
    // The focus goes where a finger could tap: what covers the control's middle (a blocker,
    // a panel on top) keeps the focus from it as it keeps taps from it.
    // The probe goes where the list would scroll to as well: a control below the screen's edge
    // is still reachable by keys.
    const GameObject* hit =
        pointers_.raycast(worldRectOf(object).center(), InputDispatch::Reach::Anywhere);
    return hit != nullptr && isInside(*hit, object);
}

std::vector<GameObject*> InputSystem::focusCandidates() const {
    std::vector<GameObject*> found = reachable();
    // The overlays' controls have keys of their own: arrows never wander off the phone.
    std::erase_if(found, [this](GameObject* o) {
        return !isSelectableNow(*o) || inOverlay(*o) || !reachableByPointer(*o);
    });
    // Reading order: by focus order, then rows from the top, then from the left.
    std::stable_sort(found.begin(), found.end(), [](GameObject* a, GameObject* b) {
        const int oa = focusOrderOf(*a);
        const int ob = focusOrderOf(*b);
        if (oa != ob) {
            return oa < ob;
        }
        const Rect ra = worldRectOf(*a);
        const Rect rb = worldRectOf(*b);
        const float topA = ra.y + ra.height;
        const float topB = rb.y + rb.height;
        if (std::abs(topA - topB) > 1) {
            return topA > topB;
        }
        return ra.x < rb.x;
    });
    return found;
}

bool InputSystem::moveFocus(Action direction) {
    const std::vector<GameObject*> candidates = focusCandidates();
    if (candidates.empty()) {
        return false;
    }
    GameObject* current = focused();
    const auto at = std::find(candidates.begin(), candidates.end(), current);
    if (direction == Action::Next || direction == Action::Previous || at == candidates.end()) {
        // Tab goes round the controls in order and wraps at the ends.
        const auto n = static_cast<std::ptrdiff_t>(candidates.size());
        std::ptrdiff_t i = at == candidates.end() ? -1 : at - candidates.begin();
        i = direction == Action::Previous ? (i <= 0 ? n - 1 : i - 1) : (i + 1) % n;
        focused_ = candidates[static_cast<std::size_t>(i)];
        return true;
    }
    // Arrows go to the nearest control that way, preferring ones in line with this one. Up
    // and Down go row by row: to the nearest row that way (controls whose centres stand
    // within half this control's height of the nearest one), there to the control most in
    // line, so no row is ever stepped over for one further away but straighter below.
    const Rect here = worldRectOf(*current);
    const Vec2 from = here.center();
    const bool vertical = direction == Action::Up || direction == Action::Down;
    float nearestRow = std::numeric_limits<float>::max();
    if (vertical) {
        for (GameObject* candidate : candidates) {
            const float along = (worldRectOf(*candidate).center().y - from.y) *
                                (direction == Action::Up ? 1.0f : -1.0f);
            if (candidate != current && along > 0.5f) {
                nearestRow = std::min(nearestRow, along);
            }
        }
    }
    const float rowDepth = std::max(1.0f, here.height / 2);
    GameObject* best = nullptr;
    float bestScore = std::numeric_limits<float>::max();
    for (GameObject* candidate : candidates) {
        if (candidate == current) {
            continue;
        }
        const Vec2 d = worldRectOf(*candidate).center() - from;
        float along = 0;
        float across = 0;
        switch (direction) {
            case Action::Up:
                along = d.y;
                across = d.x;
                break;
            case Action::Down:
                along = -d.y;
                across = d.x;
                break;
            case Action::Left:
                along = -d.x;
                across = d.y;
                break;
            case Action::Right:
                along = d.x;
                across = d.y;
                break;
            default:
                return false;
        }
        if (along <= 0.5f || (vertical && along > nearestRow + rowDepth)) {
            continue;
        }
        const float score =
            vertical ? std::abs(across) + along / 1000 : along + 2 * std::abs(across);
        if (score < bestScore) {
            bestScore = score;
            best = candidate;
        }
    }
    if (best == nullptr) {
        return false;
    }
    focused_ = best;
    return true;
}

}  // namespace engine
