// The binding table of keys and controller buttons to actions.
#include "engine/ui/Actions.h"

#include <array>

namespace engine {

namespace {

constexpr std::array<std::string_view, static_cast<std::size_t>(Action::Count)> actionNames{
    "Submit",   "Cancel",  "Menu",    "Next",     "Previous",     "Up",         "Down",
    "Left",     "Right",   "Option1", "Option2",  "Option3",      "Option4",    "Option5",
    "Option6",  "Option7", "Option8", "Option9",  "PageUp",       "PageDown",   "TabLeft",
    "TabRight", "Skip",    "Reset",   "Contacts", "DebugConsole", "Fullscreen",
};

constexpr KeyBinding keyTable[] = {
    {Key::Enter, NoModifier, Action::Submit},
    {Key::KeypadEnter, NoModifier, Action::Submit},
    {Key::Space, NoModifier, Action::Submit},
    {Key::Escape, NoModifier, Action::Cancel},
    {Key::F1, NoModifier, Action::Menu},
    {Key::Tab, NoModifier, Action::Next},
    {Key::Tab, ShiftHeld, Action::Previous},
    {Key::Up, NoModifier, Action::Up},
    {Key::Down, NoModifier, Action::Down},
    {Key::Left, NoModifier, Action::Left},
    {Key::Right, NoModifier, Action::Right},
    {Key::Digit1, NoModifier, Action::Option1},
    {Key::Digit2, NoModifier, Action::Option2},
    {Key::Digit3, NoModifier, Action::Option3},
    {Key::Digit4, NoModifier, Action::Option4},
    {Key::Digit5, NoModifier, Action::Option5},
    {Key::Digit6, NoModifier, Action::Option6},
    {Key::Digit7, NoModifier, Action::Option7},
    {Key::Digit8, NoModifier, Action::Option8},
    {Key::Digit9, NoModifier, Action::Option9},
    {Key::PageUp, NoModifier, Action::PageUp},
    {Key::PageDown, NoModifier, Action::PageDown},
    {Key::PageUp, CtrlHeld, Action::TabLeft},
    {Key::PageDown, CtrlHeld, Action::TabRight},
    {Key::LeftBracket, NoModifier, Action::TabLeft},
    {Key::RightBracket, NoModifier, Action::TabRight},
    {Key::Ctrl, NoModifier, Action::Skip},
    {Key::R, NoModifier, Action::Reset},
    {Key::C, NoModifier, Action::Contacts},
    {Key::F12, NoModifier, Action::DebugConsole},
    {Key::Grave, NoModifier, Action::DebugConsole},
    {Key::F11, NoModifier, Action::Fullscreen},
    {Key::Enter, AltHeld, Action::Fullscreen},
};

constexpr PadBinding padTable[] = {
    {PadButton::A, Action::Submit},
    {PadButton::B, Action::Cancel},
    {PadButton::Start, Action::Menu},
    {PadButton::DpadUp, Action::Up},
    {PadButton::DpadDown, Action::Down},
    {PadButton::DpadLeft, Action::Left},
    {PadButton::DpadRight, Action::Right},
    {PadButton::LeftStickUp, Action::Up},
    {PadButton::LeftStickDown, Action::Down},
    {PadButton::LeftStickLeft, Action::Left},
    {PadButton::LeftStickRight, Action::Right},
    {PadButton::RightStickUp, Action::PageUp},
    {PadButton::RightStickDown, Action::PageDown},
    {PadButton::LeftShoulder, Action::TabLeft},
    {PadButton::RightShoulder, Action::TabRight},
    {PadButton::RightTrigger, Action::Skip},
    {PadButton::X, Action::Reset},
    {PadButton::Y, Action::Contacts},
};

bool isModifierKey(Key key) {
    return key == Key::Ctrl || key == Key::Shift || key == Key::Alt;
}

}  // namespace

std::string_view actionName(Action action) {
    const auto i = static_cast<std::size_t>(action);
    return i < actionNames.size() ? actionNames[i] : std::string_view("?");
}

int optionNumber(Action action) {
    const int i = static_cast<int>(action) - static_cast<int>(Action::Option1);
    return i >= 0 && i < 9 ? i + 1 : 0;
}

std::span<const KeyBinding> keyBindings() {
    return keyTable;
}

std::span<const PadBinding> padBindings() {
    return padTable;
}

std::optional<Action> actionForKey(Key key, std::uint8_t modifiers) {
    for (const KeyBinding& b : keyTable) {
        if (b.key == key && (b.modifiers == modifiers || isModifierKey(key))) {
            return b.action;
        }
    }
    // Ctrl is also the skip hold: keys pressed while skipping keep their plain meaning.
    if (modifiers == CtrlHeld) {
        return actionForKey(key, NoModifier);
    }
    return std::nullopt;
}

std::optional<Action> actionForPad(PadButton button) {
    for (const PadBinding& b : padTable) {
        if (b.button == button) {
            return b.action;
        }
    }
    return std::nullopt;
}

}  // namespace engine
