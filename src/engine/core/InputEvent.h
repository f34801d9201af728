// InputEvent: what the player did, as data. Hosts turn their platform's events into these
// records; the null host, tests and a replayed journal make the same records; the frame
// loop's input phase hands the frame's records to the screens. Positions are on the canvas.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Geometry.h"

namespace engine {

// Physical keys the game knows by name; everything else arrives as Unknown (its text, if
// any, still arrives as a Text event).
enum class Key : std::uint8_t {
    Unknown,
    Up,
    Down,
    Left,
    Right,
    Enter,
    KeypadEnter,
    Space,
    Escape,
    Backspace,
    Tab,
    PageUp,
    PageDown,
    Home,
    End,
    Delete,
    Grave,         // ` beside 1
    LeftBracket,   // [
    RightBracket,  // ]
    Ctrl,
    Shift,
    Alt,
    Digit0,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Count,
};

// Controller buttons; triggers and stick directions are pressed and released as buttons
// when they pass half of their travel.
enum class PadButton : std::uint8_t {
    A,
    B,
    X,
    Y,
    Back,
    Start,
    LeftShoulder,
    RightShoulder,
    LeftTrigger,
    RightTrigger,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
    LeftStickUp,
    LeftStickDown,
    LeftStickLeft,
    LeftStickRight,
    RightStickUp,
    RightStickDown,
    Count,
};

// Modifier keys held with a key, as a bit set.
enum Modifier : std::uint8_t {
    NoModifier = 0,
    ShiftHeld = 1,
    CtrlHeld = 2,
    AltHeld = 4,
};

struct InputEvent {
    enum class Type : std::uint8_t {
        PointerDown,
        PointerMove,
        PointerUp,
        SecondaryClick,  // right mouse button: the back action
        Wheel,           // value: steps, positive away from the user
        Pinch,           // value: the scale factor of a two-finger pinch
        KeyDown,
        KeyUp,
        Text,  // text typed (UTF-8)
        PadDown,
        PadUp,
        AudioDeviceLost,
        AudioDeviceAdded,
        DisplayChanged,  // the window moved to another display or its scale changed
        Count,
    };

    Type type = Type::PointerMove;
    Vec2 position{};
    float value = 0;
    int pointerId = 0;
    Key key = Key::Unknown;
    std::uint8_t modifiers = NoModifier;
    bool repeat = false;
    PadButton pad = PadButton::A;
    std::string text;

    friend bool operator==(const InputEvent&, const InputEvent&) = default;

    static InputEvent pointer(Type type, Vec2 position, int pointerId = 0) {
        InputEvent e;
        e.type = type;
        e.position = position;
        e.pointerId = pointerId;
        return e;
    }
    static InputEvent keyDown(Key key, std::uint8_t modifiers = NoModifier, bool repeat = false) {
        InputEvent e;
        e.type = Type::KeyDown;
        e.key = key;
        e.modifiers = modifiers;
        e.repeat = repeat;
        return e;
    }
    static InputEvent keyUp(Key key, std::uint8_t modifiers = NoModifier) {
        InputEvent e;
        e.type = Type::KeyUp;
        e.key = key;
        e.modifiers = modifiers;
        return e;
    }
    static InputEvent padButton(PadButton button, bool down) {
        InputEvent e;
        e.type = down ? Type::PadDown : Type::PadUp;
        e.pad = button;
        return e;
    }
};

// Names as the journal writes them; parsing a name back gives the value or false.
std::string_view keyName(Key key);
bool keyFromName(std::string_view name, Key& key);
std::string_view padButtonName(PadButton button);
bool padButtonFromName(std::string_view name, PadButton& button);
std::string_view inputTypeName(InputEvent::Type type);
bool inputTypeFromName(std::string_view name, InputEvent::Type& type);

// The frame's input: filled by the host (or a test, or a replay) and taken whole by the
// input phase. Main thread only.
class InputQueue {
public:
    void push(InputEvent event) { events_.push_back(std::move(event)); }
    bool empty() const { return events_.empty(); }
    // Moves the pending events into `out` (cleared first) and leaves the queue empty.
    void takeAll(std::vector<InputEvent>& out) {
        out.clear();
        out.swap(events_);
    }

private:
    std::vector<InputEvent> events_;
};

}  // namespace engine
