// Names of keys, controller buttons and event kinds, for the input journal.
#include "engine/core/InputEvent.h"

#include <array>

namespace engine {

namespace {

// Turns enum values into the words a journal line holds and turns such words back into values.
// Each enum has one table in which an entry's index is the enumerator's numeric value, and both
// directions read that same table. The public functions only choose a table and pass it to one of
// two templates: a direct lookup for writing or a linear search for reading. Renaming an entry
// makes journals that hold the old word unreadable.
constexpr std::array<std::string_view, 70> keyNames{
    "Unknown",
    "Up",
    "Down",
    "Left",
    "Right",
    "Enter",
    "KeypadEnter",
    "Space",
    "Escape",
    "Backspace",
    "Tab",
    "PageUp",
    "PageDown",
    "Home",
    "End",
    "Delete",
    "Grave",
    "LeftBracket",
    "RightBracket",
    "Ctrl",
    "Shift",
    "Alt",
    "Digit0",
    "Digit1",
    "Digit2",
    "Digit3",
    "Digit4",
    "Digit5",
    "Digit6",
    "Digit7",
    "Digit8",
    "Digit9",
    "A",
    "B",
    "C",
    "D",
    "E",
    "F",
    "G",
    "H",
    "I",
    "J",
    "K",
    "L",
    "M",
    "N",
    "O",
    "P",
    "Q",
    "R",
    "S",
    "T",
    "U",
    "V",
    "W",
    "X",
    "Y",
    "Z",
    "F1",
    "F2",
    "F3",
    "F4",
    "F5",
    "F6",
    "F7",
    "F8",
    "F9",
    "F10",
    "F11",
    "F12",
};

constexpr std::array<std::string_view, 20> padNames{
    "A",
    "B",
    "X",
    "Y",
    "Back",
    "Start",
    "LeftShoulder",
    "RightShoulder",
    "LeftTrigger",
    "RightTrigger",
    "DpadUp",
    "DpadDown",
    "DpadLeft",
    "DpadRight",
    "LeftStickUp",
    "LeftStickDown",
    "LeftStickLeft",
    "LeftStickRight",
    "RightStickUp",
    "RightStickDown",
};

constexpr std::array<std::string_view, 14> typeNames{
    "PointerDown",      "PointerMove",    "PointerUp", "SecondaryClick", "Wheel", "Pinch",
    "KeyDown",          "KeyUp",          "Text",      "PadDown",        "PadUp", "AudioDeviceLost",
    "AudioDeviceAdded", "DisplayChanged",
};

// These compare sizes only, not order. A new enumerator needs its name at the same position as in
// the enum: Key::Enter is 5, so keyNames[5] must be "Enter".
static_assert(keyNames.size() == static_cast<std::size_t>(Key::Count));
static_assert(padNames.size() == static_cast<std::size_t>(PadButton::Count));
static_assert(typeNames.size() == static_cast<std::size_t>(InputEvent::Type::Count));

// The match is exact and case-sensitive, and the first matching index becomes the value. When
// nothing matches, out keeps what it held.
template <typename E, std::size_t N>
bool fromName(const std::array<std::string_view, N>& names, std::string_view name, E& out) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name) {
            out = static_cast<E>(i);
            return true;
        }
    }
    return false;
}

// A value past the table, such as Count, gives "?". No table holds that word, so fromName refuses
// it when it is read back.
template <typename E, std::size_t N>
std::string_view nameOf(const std::array<std::string_view, N>& names, E value) {
    const auto i = static_cast<std::size_t>(value);
    return i < N ? names[i] : std::string_view("?");
}

}  // namespace

std::string_view keyName(Key key) {
    return nameOf(keyNames, key);
}
bool keyFromName(std::string_view name, Key& key) {
    return fromName(keyNames, name, key);
}
std::string_view padButtonName(PadButton button) {
    return nameOf(padNames, button);
}
bool padButtonFromName(std::string_view name, PadButton& button) {
    return fromName(padNames, name, button);
}
std::string_view inputTypeName(InputEvent::Type type) {
    return nameOf(typeNames, type);
}
bool inputTypeFromName(std::string_view name, InputEvent::Type& type) {
    return fromName(typeNames, name, type);
}

}  // namespace engine
