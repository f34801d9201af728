// InputSystem: the frame loop's input phase for screens. Pointer records go to the pointer
// dispatch; keys and controller buttons become actions through the binding table and go to
// the focused control, then up its parents, then to the screens' action handlers; the
// focus moves between selectable controls. The focus shows once a key or a controller is
// used and hides again on a pointer press, as in desktop and console games.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/FrameLoop.h"
#include "engine/core/Object.h"
#include "engine/ui/Actions.h"
#include "engine/ui/Bindings.h"
#include "engine/ui/InputDispatch.h"

namespace engine {

class Component;
class GameObject;

// Components that take typed text (UTF-8), offered like actions: the focused object and
// its parents first, then the screens' text handlers.
struct ITextHandler {
    virtual ~ITextHandler() = default;
    virtual void onText(std::string_view text, bool& used) = 0;
};

// What listens beside the screens, on the frame loop (the self-voicing): it sees every
// action before the screens do, over any screen, and hears where the keys put the focus.
struct InputObserver {
    virtual ~InputObserver() = default;
    // True keeps the action from the screens.
    virtual bool observeAction(const ActionEvent& event) = 0;
    // A key or a controller button moved the focus onto `focused`, or showed it there.
    virtual void focusMovedByKeys(GameObject& focused) = 0;
};

class InputSystem final : public InputHandler {
public:
    explicit InputSystem(FrameLoop& loop) : loop_(loop), pointers_(loop) {}

    // The loop's input system, made and installed on first use.
    static InputSystem& install(FrameLoop& loop);
    // The loop's input system, or none when the loop has none.
    static InputSystem* of(const FrameLoop& loop);

    void handle(FrameLoop& loop, std::vector<InputEvent>& events) override;
    // One record, as the input phase handles it.
    void deliver(const InputEvent& event);
    // An action as a key would give it (down and, for a press, up).
    void perform(Action action, bool down = true, bool repeat = false);

    InputDispatch& pointers() { return pointers_; }

    // The player's binding table the keys and buttons go through.
    Bindings& bindings() { return bindings_; }
    const Bindings& bindings() const { return bindings_; }
    // A screen that takes a new binding: the next key or controller button goes to `take`
    // as it is, instead of becoming an action (a modifier key alone is taken when it is let
    // go with no other key pressed meanwhile); the release of what was taken is swallowed.
    // Pointer events still go their way. Ends once a key or button was taken, or on
    // endCapture().
    void captureNextBinding(std::function<void(const InputEvent&)> take);
    void endCapture() { capture_ = nullptr; }
    bool capturing() const { return static_cast<bool>(capture_); }

    // One observer at a time; it takes itself off (setObserver(nullptr)) before it goes.
    void setObserver(InputObserver* observer) { observer_ = observer; }
    InputObserver* observer() const { return observer_; }

    // The control holding the focus (alive, active and selectable), or none.
    GameObject* focused() const;
    bool focusVisible() const { return focusVisible_ && focused() != nullptr; }
    // Screens place the focus where a player would start (the first field of a dialog).
    void setFocus(GameObject* object);
    void clearFocus() { focused_.reset(); }
    // The world rectangle the focus outline goes around, when it shows.
    std::optional<Rect> focusRect() const;
    // The selectable controls the focus may reach now, in Tab order.
    std::vector<GameObject*> focusCandidates() const;

    // Where the pointer was last seen on the canvas (none before it moved), and whether its
    // button is held: the desktop's trailing cursor follows it.
    std::optional<Vec2> pointerPosition() const { return pointerPosition_; }
    bool pointerHeld() const { return pointerHeld_; }
    // Whether an action's key or button is held down (Skip is a held action).
    bool isHeld(Action action) const { return held_[static_cast<std::size_t>(action)] > 0; }

private:
    // True when the capture took (or swallowed) the event.
    bool captured(const InputEvent& event);
    void onKey(const InputEvent& event);
    void onPad(const InputEvent& event);
    void onText(const std::string& text);
    void dispatchAction(ActionEvent& event);
    void focusUnderPointer(Vec2 point);
    void hold(Action action, bool down);
    bool moveFocus(Action direction);
    // Tells the observer where the keys put the focus.
    void focusMoved();
    // The active objects actions and the focus may reach, in drawing order: inside the
    // topmost modal layer if there is one, and not under a full-screen raycast target.
    std::vector<GameObject*> reachable() const;
    bool inReach(const GameObject& object) const;
    // Finds the topmost modal layer and full-screen raycast target, once a frame and again
    // after an action was handled.
    void refreshLayers() const;
    bool reachableByPointer(GameObject& object) const;

    FrameLoop& loop_;
    InputDispatch pointers_;
    Handle<GameObject> focused_;
    bool focusVisible_ = false;
    std::optional<Vec2> pointerPosition_;
    bool pointerHeld_ = false;
    // How many keys or buttons hold each action now.
    std::array<int, static_cast<std::size_t>(Action::Count)> held_{};
    std::vector<Handle<Component>> handlers_;
    Bindings bindings_;
    InputObserver* observer_ = nullptr;
    std::function<void(const InputEvent&)> capture_;
    // The modifier key pressed while capturing, until another key goes down.
    std::optional<Key> captureModifier_;
    // What the capture took, whose release is not an action's.
    std::optional<Key> swallowKeyUp_;
    std::optional<PadButton> swallowPadUp_;
    mutable Handle<GameObject> modal_;
    mutable Handle<GameObject> blocker_;
    mutable std::int64_t layersFrame_ = -1;
    mutable bool layersFresh_ = false;
};

}  // namespace engine
