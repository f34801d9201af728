// SDL events to engine events.
#include "host/sdl/SdlInput.h"

#include <cmath>

namespace host {

namespace {

// Each SDL event enters through handle, which turns positions into canvas units and pushes engine
// records onto the queue, directly or through the pointer, pad and axis helpers. State is kept
// between events: the last mouse position, the fingers down and which one drives the pointer, the
// open controllers, and which sticks and triggers count as pressed. Presses, releases and pinches
// are worked out by comparing an event with that state, so events must be handed over in the order
// SDL delivers them. A true result means the event type is handled here, not that a record was
// queued.
engine::Key keyFor(SDL_Keycode code) {
    using engine::Key;
    // Relies on engine::Key listing the letters in a row and in order: SDLK_c is two past SDLK_a,
    // so it becomes Key::A + 2. The digits and function keys below need the same of their own
    // runs.
    if (code >= SDLK_a && code <= SDLK_z) {
        return static_cast<Key>(static_cast<int>(Key::A) + (code - SDLK_a));
    }
    // These are the digits of the main row. Keypad digits have key codes of their own and end as
    // Key::Unknown.
    if (code >= SDLK_0 && code <= SDLK_9) {
        return static_cast<Key>(static_cast<int>(Key::Digit0) + (code - SDLK_0));
    }
    if (code >= SDLK_F1 && code <= SDLK_F12) {
        return static_cast<Key>(static_cast<int>(Key::F1) + (code - SDLK_F1));
    }
    switch (code) {
        case SDLK_UP:
            return Key::Up;
        case SDLK_DOWN:
            return Key::Down;
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_RETURN:
            return Key::Enter;
        case SDLK_KP_ENTER:
            return Key::KeypadEnter;
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_ESCAPE:
            return Key::Escape;
        case SDLK_BACKSPACE:
            return Key::Backspace;
        case SDLK_TAB:
            return Key::Tab;
        case SDLK_PAGEUP:
            return Key::PageUp;
        case SDLK_PAGEDOWN:
            return Key::PageDown;
        case SDLK_HOME:
            return Key::Home;
        case SDLK_END:
            return Key::End;
        case SDLK_DELETE:
            return Key::Delete;
        case SDLK_BACKQUOTE:
            return Key::Grave;
        case SDLK_LEFTBRACKET:
            return Key::LeftBracket;
        case SDLK_RIGHTBRACKET:
            return Key::RightBracket;
        // Left and right modifier keys share one engine key, so the receiver cannot tell the sides
        // apart.
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return Key::Ctrl;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return Key::Shift;
        case SDLK_LALT:
        case SDLK_RALT:
            return Key::Alt;
        default:
            return Key::Unknown;
    }
}

// Each KMOD mask here covers the left and the right key, so either one sets the flag. Lock keys
// and the system key are dropped.
std::uint8_t modifiersOf(Uint16 mod) {
    std::uint8_t out = engine::NoModifier;
    if ((mod & KMOD_SHIFT) != 0) {
        out |= engine::ShiftHeld;
    }
    if ((mod & KMOD_CTRL) != 0) {
        out |= engine::CtrlHeld;
    }
    if ((mod & KMOD_ALT) != 0) {
        out |= engine::AltHeld;
    }
    return out;
}

// Returns false and leaves `out` untouched for a button with no case, such as the guide button or
// a stick click, so the result must be checked before `out` is used.
bool padButtonFor(Uint8 button, engine::PadButton& out) {
    using engine::PadButton;
    switch (static_cast<SDL_GameControllerButton>(button)) {
        case SDL_CONTROLLER_BUTTON_A:
            out = PadButton::A;
            return true;
        case SDL_CONTROLLER_BUTTON_B:
            out = PadButton::B;
            return true;
        case SDL_CONTROLLER_BUTTON_X:
            out = PadButton::X;
            return true;
        case SDL_CONTROLLER_BUTTON_Y:
            out = PadButton::Y;
            return true;
        case SDL_CONTROLLER_BUTTON_BACK:
            out = PadButton::Back;
            return true;
        case SDL_CONTROLLER_BUTTON_START:
            out = PadButton::Start;
            return true;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            out = PadButton::LeftShoulder;
            return true;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            out = PadButton::RightShoulder;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            out = PadButton::DpadUp;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            out = PadButton::DpadDown;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            out = PadButton::DpadLeft;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            out = PadButton::DpadRight;
            return true;
        default:
            return false;
    }
}

float distance(engine::Vec2 a, engine::Vec2 b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

// Closes the controllers still connected; unplugged ones were closed and erased by handle, so none
// is closed twice. SDL's controller subsystem must still be running at this point.
SdlInput::~SdlInput() {
    for (auto& [id, controller] : controllers_) {
        SDL_GameControllerClose(controller);
    }
}

void SdlInput::pointer(engine::InputEvent::Type type, engine::Vec2 at) {
    queue_.push(engine::InputEvent::pointer(type, at));
}

// Real buttons and the sticks and triggers judged in axis both end here, so they reach the queue
// as the same kind of record.
void SdlInput::pad(engine::PadButton button, bool down) {
    queue_.push(engine::InputEvent::padButton(button, down));
}

// Turns an analog position into button presses with two thresholds, and queues a record only when
// a button's state changes. From rest, 12000 does nothing and 17000 presses; back at 12000 it is
// still held, and 8000 releases it.
void SdlInput::axis(SDL_JoystickID controller, SDL_GameControllerAxis which, Sint16 value) {
    using engine::PadButton;
    // Half the travel presses; a quarter releases, so a stick resting near the line does
    // not chatter.
    constexpr int press = 16384;
    constexpr int release = 8192;
    std::map<PadButton, bool>& held = axesHeld_[controller];
    const auto set = [&](PadButton button, bool pressed) {
        bool& was = held[button];
        if (pressed != was) {
            was = pressed;
            pad(button, pressed);
        }
    };
    // The button's current state picks the threshold. A button not seen before gets a false entry
    // from the map, so it starts against the press line.
    const auto judge = [&](PadButton button, int travel) {
        set(button, held[button] ? travel > release : travel > press);
    };
    switch (which) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            // Both directions are judged on each event, so a stick flicked across releases one
            // side and presses the other. The value is widened to int before it is negated, so
            // -32768 becomes 32768 without overflow.
            judge(PadButton::LeftStickLeft, -value);
            judge(PadButton::LeftStickRight, value);
            break;
        // SDL's vertical stick axes grow downwards, so the negated value is the upward travel.
        case SDL_CONTROLLER_AXIS_LEFTY:
            judge(PadButton::LeftStickUp, -value);
            judge(PadButton::LeftStickDown, value);
            break;
        case SDL_CONTROLLER_AXIS_RIGHTY:
            judge(PadButton::RightStickUp, -value);
            judge(PadButton::RightStickDown, value);
            break;
        // Triggers rest at zero and travel one way, so there is no opposite direction to judge.
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
            judge(PadButton::LeftTrigger, value);
            break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            judge(PadButton::RightTrigger, value);
            break;
        // The right stick's sideways axis lands here and presses nothing.
        default:
            break;
    }
}

// The layout comes with each event and is not stored, so a resize counts from the next event on.
// Positions already kept in mouse_ and fingers_ stay in the units of the layout they were taken
// under.
bool SdlInput::handle(const SDL_Event& event, const engine::CanvasFit& fit, int outputWidth,
                      int outputHeight, float pixelsPerPoint) {
    // Mouse positions come in window points and are scaled to output pixels first: at 2 pixels per
    // point, (100, 50) becomes (200, 100).
    const auto fromWindow = [&](int x, int y) {
        return fit.toCanvas(
            {static_cast<float>(x) * pixelsPerPoint, static_cast<float>(y) * pixelsPerPoint},
            static_cast<float>(outputHeight));
    };
    // SDL gives touch positions as fractions of the window, so they are multiplied by the output
    // size and need no point scale: x = 0.5 on an output 1080 wide is pixel 540.
    const auto fromTouch = [&](float x, float y) {
        return fit.toCanvas(
            {x * static_cast<float>(outputWidth), y * static_cast<float>(outputHeight)},
            static_cast<float>(outputHeight));
    };
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // The finger cases below already queue this touch; taking its mouse copy too would
            // press the pointer twice.
            if (event.button.which == SDL_TOUCH_MOUSEID) {
                return true;
            }
            mouse_ = fromWindow(event.button.x, event.button.y);
            if (event.button.button == SDL_BUTTON_RIGHT) {
                // The right button is the back button, taken as it is let go.
                if (event.type == SDL_MOUSEBUTTONUP) {
                    pointer(engine::InputEvent::Type::SecondaryClick, mouse_);
                }
                return true;
            }
            // Middle and side buttons update mouse_ and count as handled, but queue nothing.
            if (event.button.button != SDL_BUTTON_LEFT) {
                return true;
            }
            pointer(event.type == SDL_MOUSEBUTTONDOWN ? engine::InputEvent::Type::PointerDown
                                                      : engine::InputEvent::Type::PointerUp,
                    mouse_);
            return true;
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID) {
                return true;
            }
            mouse_ = fromWindow(event.motion.x, event.motion.y);
            // Moves are queued whether or not a button is held.
            pointer(engine::InputEvent::Type::PointerMove, mouse_);
            return true;
        case SDL_MOUSEWHEEL: {
            if (event.wheel.which == SDL_TOUCH_MOUSEID) {
                return true;
            }
            // Where the pointer is now, though it may not have moved since the game started.
            mouse_ = fromWindow(event.wheel.mouseX, event.wheel.mouseY);
            float steps = event.wheel.preciseY;
            // A flipped wheel reports its steps with the opposite sign; turning them back gives
            // `steps` one meaning under either system scroll setting.
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                steps = -steps;
            }
            engine::InputEvent record =
                engine::InputEvent::pointer(engine::InputEvent::Type::Wheel, mouse_);
            record.value = steps;
            // Wheel events carry no modifier keys, so the current keyboard state is asked instead.
            if ((SDL_GetModState() & KMOD_CTRL) != 0) {
                // Ctrl and the wheel zoom, as a pinch does: a step is a tenth.
                record.type = engine::InputEvent::Type::Pinch;
                // The factor is a power so that steps multiply: two steps give 1.21, one step back
                // gives about 0.91, and a step forward and back returns to the same zoom.
                record.value = std::pow(1.1f, steps);
            }
            queue_.push(record);
            return true;
        }
        case SDL_FINGERDOWN: {
            const engine::Vec2 p = fromTouch(event.tfinger.x, event.tfinger.y);
            fingers_[event.tfinger.fingerId] = p;
            // A finger takes the pointer only if none has it. Later fingers are just recorded, for
            // the pinch.
            if (!fingerPointer_) {
                fingerPointer_ = true;
                pointerFinger_ = event.tfinger.fingerId;
                pointer(engine::InputEvent::Type::PointerDown, p);
            }
            return true;
        }
        case SDL_FINGERMOTION: {
            // A finger whose press was not recorded has no earlier position to compare with, so
            // its motion is dropped.
            auto it = fingers_.find(event.tfinger.fingerId);
            if (it == fingers_.end()) {
                return true;
            }
            const engine::Vec2 p = fromTouch(event.tfinger.x, event.tfinger.y);
            // With exactly two fingers down, motion makes pinches and the pointer stays still.
            // With one, or with three or more, the pointer finger moves the pointer.
            if (fingers_.size() == 2) {
                // The two fingers' distance grows or shrinks: a pinch about their middle.
                const engine::Vec2 other = std::next(fingers_.begin()) == it
                                               ? fingers_.begin()->second
                                               : std::next(fingers_.begin())->second;
                // The stored position is still the one from the finger's previous event, so
                // `before` and `after` differ by this one movement.
                const float before = distance(it->second, other);
                const float after = distance(p, other);
                // Fingers one canvas unit apart or less give no pinch, which keeps the ratio from
                // dividing by almost nothing. The new position is still stored below.
                if (before > 1 && after > 1) {
                    engine::InputEvent record =
                        engine::InputEvent::pointer(engine::InputEvent::Type::Pinch,
                                                    {(p.x + other.x) / 2, (p.y + other.y) / 2});
                    // The ratio is against the previous event, not the start of the gesture, so
                    // the receiver has to multiply: 200 to 220 gives 1.1, then 220 to 242 gives
                    // 1.1 again, 1.21 in total.
                    record.value = after / before;
                    queue_.push(record);
                }
            } else if (fingerPointer_ && event.tfinger.fingerId == pointerFinger_) {
                pointer(engine::InputEvent::Type::PointerMove, p);
            }
            // Must come after the pinch is measured, or `before` would equal `after` and the ratio
            // would be 1.
            it->second = p;
            return true;
        }
        case SDL_FINGERUP: {
            const engine::Vec2 p = fromTouch(event.tfinger.x, event.tfinger.y);
            fingers_.erase(event.tfinger.fingerId);
            if (fingerPointer_ && event.tfinger.fingerId == pointerFinger_) {
                // A finger still down does not inherit the pointer; the next finger to land takes
                // it.
                fingerPointer_ = false;
                pointer(engine::InputEvent::Type::PointerUp, p);
            }
            return true;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const engine::Key key = keyFor(event.key.keysym.sym);
            const std::uint8_t modifiers = modifiersOf(event.key.keysym.mod);
            // A key without an engine code queues nothing. Typed characters come separately as
            // SDL_TEXTINPUT, so such a key can still produce text.
            if (key != engine::Key::Unknown) {
                queue_.push(event.type == SDL_KEYDOWN
                                ? engine::InputEvent::keyDown(key, modifiers, event.key.repeat != 0)
                                : engine::InputEvent::keyUp(key, modifiers));
            }
            return true;
        }
        case SDL_TEXTINPUT: {
            engine::InputEvent typed;
            typed.type = engine::InputEvent::Type::Text;
            typed.text = event.text.text;
            queue_.push(std::move(typed));
            return true;
        }
        case SDL_CONTROLLERDEVICEADDED:
            // On arrival `which` is a device index, while removal, button and axis events carry an
            // instance id. The map is therefore keyed by the id asked from the opened joystick. A
            // controller that fails to open is left out.
            if (SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which)) {
                controllers_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller))] =
                    controller;
            }
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (auto it = controllers_.find(event.cdevice.which); it != controllers_.end()) {
                SDL_GameControllerClose(it->second);
                controllers_.erase(it);
            }
            // What the controller held is let go with it.
            for (auto& [button, held] : axesHeld_[event.cdevice.which]) {
                if (held) {
                    pad(button, false);
                }
            }
            // Looking the controller up above creates an empty entry if it had none, and this
            // removes it in either case.
            axesHeld_.erase(event.cdevice.which);
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            engine::PadButton button{};
            if (padButtonFor(event.cbutton.button, button)) {
                pad(button, event.type == SDL_CONTROLLERBUTTONDOWN);
            }
            return true;
        }
        case SDL_CONTROLLERAXISMOTION:
            axis(event.caxis.which, static_cast<SDL_GameControllerAxis>(event.caxis.axis),
                 event.caxis.value);
            return true;
        default:
            return false;
    }
}

}  // namespace host
