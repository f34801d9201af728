// The binding table of keys and controller buttons to actions.
#include "engine/ui/Actions.h"

#include <array>

#include "engine/ui/Bindings.h"

namespace engine {

namespace {

// Indexed by the numeric value of Action, so the entries must stand in the enum's order; an
// inserted or moved action needs the same change here and in actionMeanings. The array's length
// comes from Action::Count: one entry too many does not compile, but one too few compiles and
// leaves an empty name at the end.
constexpr std::array<std::string_view, static_cast<std::size_t>(Action::Count)> actionNames{
    "Submit",      "Cancel",     "Menu",          "Next",         "Previous",      "Up",
    "Down",        "Left",       "Right",         "Option1",      "Option2",       "Option3",
    "Option4",     "Option5",    "Option6",       "Option7",      "Option8",       "Option9",
    "PageUp",      "PageDown",   "TabLeft",       "TabRight",     "Skip",          "Reset",
    "Delete",      "Contacts",   "QuickSettings", "DebugConsole", "QuitToDesktop", "BackToChoice",
    "SelfVoicing", "Fullscreen",
};

// One action may have several rows, and one key may return under another modifier: Q alone is
// QuickSettings, with Ctrl it is QuitToDesktop. Row order shows in controlsTable(), which lists an
// action's keys in the order they are found here.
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
    {Key::Delete, NoModifier, Action::Delete},
    {Key::C, NoModifier, Action::Contacts},
    {Key::Q, NoModifier, Action::QuickSettings},
    {Key::F12, NoModifier, Action::DebugConsole},
    {Key::Grave, NoModifier, Action::DebugConsole},
    {Key::Q, CtrlHeld, Action::QuitToDesktop},
    {Key::Backspace, NoModifier, Action::BackToChoice},
    {Key::V, NoModifier, Action::SelfVoicing},
    {Key::F11, NoModifier, Action::Fullscreen},
    {Key::Enter, AltHeld, Action::Fullscreen},
};

// Each button has one row and there are no modifiers, unlike the keys. The d-pad and the left
// stick give the same four directions, so those actions list two buttons each in the controls
// table.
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
    {PadButton::Back, Action::QuickSettings},
    {PadButton::LeftTrigger, Action::BackToChoice},
};

// What each action does, as the controls table tells players.
constexpr std::array<std::string_view, static_cast<std::size_t>(Action::Count)> actionMeanings{
    "press the focused control; in the messenger the highlighted action",
    "the back button",
    "the main menu",
    "move the focus forwards",
    "move the focus backwards",
    "move the focus up; pick the reply above",
    "move the focus down; pick the reply below",
    "move the focus left; lower a focused slider",
    "move the focus right; raise a focused slider",
    "pick reply 1",
    "pick reply 2",
    "pick reply 3",
    "pick reply 4",
    "pick reply 5",
    "pick reply 6",
    "pick reply 7",
    "pick reply 8",
    "pick reply 9",
    "scroll the focused list a page up",
    "scroll the focused list a page down",
    "previous conversation; previous save page",
    "next conversation; next save page",
    "held: skip",
    "Logic Storm: deal the pieces again",
    "delete the focused save (after the question)",
    "open or close the contact bar",
    "open or close the quick settings (reading speed, skip)",
    "show or hide the debug console",
    "quit to the desktop, fading to black",
    "messages or home screen: back to the last choice, to answer again (after the question)",
    "self-voicing on and off: new messages and the focused control read aloud",
    "fullscreen on and off (the window's own)",
};

}  // namespace

// Ctrl counts as a modifier here although keyTable also binds it by itself to Skip, so a caller
// that passes over every key accepted here passes over Skip's key too.
bool isModifierKey(Key key) {
    return key == Key::Ctrl || key == Key::Shift || key == Key::Alt;
}

// The cast to an unsigned type turns a negative value into a huge one, so the single comparison
// covers both ends of the range. Action::Count itself also gets "?".
std::string_view actionMeaning(Action action) {
    const auto i = static_cast<std::size_t>(action);
    return i < actionMeanings.size() ? actionMeanings[i] : std::string_view("?");
}

// Modifiers are bits tested one by one, so the prefixes come out in the order Ctrl, Shift, Alt
// however the mask was put together: Digit5 with Ctrl and Alt held reads "Ctrl+Alt+5".
std::string keyLabel(Key key, std::uint8_t modifiers) {
    std::string label;
    if ((modifiers & CtrlHeld) != 0) {
        label += "Ctrl+";
    }
    if ((modifiers & ShiftHeld) != 0) {
        label += "Shift+";
    }
    if ((modifiers & AltHeld) != 0) {
        label += "Alt+";
    }
    // Counts on Digit0 to Digit9 being consecutive in Key: Digit7 lies 7 above Digit0 and gives
    // "7".
    if (key >= Key::Digit0 && key <= Key::Digit9) {
        return label + std::to_string(static_cast<int>(key) - static_cast<int>(Key::Digit0));
    }
    switch (key) {
        case Key::KeypadEnter:
            return label + "keypad Enter";
        case Key::Escape:
            return label + "Esc";
        case Key::Grave:
            return label + "`";
        case Key::LeftBracket:
            return label + "[";
        case Key::RightBracket:
            return label + "]";
        // The four directions take their word from keyName() and gain " arrow", which tells them
        // apart from the stick and d-pad directions in the same table.
        case Key::Up:
        case Key::Down:
        case Key::Left:
        case Key::Right:
            return label + std::string(keyName(key)) + " arrow";
        default:
            return label + std::string(keyName(key));
    }
}

// The views returned here point at string literals and so outlive the call. Buttons without a case
// of their own, such as A or Start, keep the name padButtonName() gives them.
std::string_view padLabel(PadButton button) {
    switch (button) {
        case PadButton::LeftShoulder:
            return "LB";
        case PadButton::RightShoulder:
            return "RB";
        case PadButton::LeftTrigger:
            return "left trigger";
        case PadButton::RightTrigger:
            return "right trigger";
        case PadButton::DpadUp:
            return "d-pad up";
        case PadButton::DpadDown:
            return "d-pad down";
        case PadButton::DpadLeft:
            return "d-pad left";
        case PadButton::DpadRight:
            return "d-pad right";
        case PadButton::LeftStickUp:
            return "left stick up";
        case PadButton::LeftStickDown:
            return "left stick down";
        case PadButton::LeftStickLeft:
            return "left stick left";
        case PadButton::LeftStickRight:
            return "left stick right";
        case PadButton::RightStickUp:
            return "right stick up";
        case PadButton::RightStickDown:
            return "right stick down";
        default:
            return padButtonName(button);
    }
}

// Builds a Markdown table from keyTable and padTable themselves, so it shows the built-in bindings
// whatever a Bindings object holds.
std::string controlsTable() {
    std::string table =
        "| action | keyboard and mouse | controller | meaning |\n|---|---|---|---|\n";
    // Walks the enum by number, which needs its values to run from 0 to Count - 1 without gaps.
    for (int a = 0; a < static_cast<int>(Action::Count); ++a) {
        const auto action = static_cast<Action>(a);
        std::string keys;
        for (const KeyBinding& b : keyTable) {
            if (b.action == action) {
                // The parentheses matter: + binds tighter than ?:, so without them the first label
                // would be lost and only an empty string appended.
                keys += (keys.empty() ? "" : ", ") + keyLabel(b.key, b.modifiers);
            }
        }
        // The leading comma relies on Cancel having at least one row in keyTable, which Escape
        // provides; without one the cell would start with a comma.
        if (action == Action::Cancel) {
            keys += ", right click";  // the input phase turns the right button into Cancel
        }
        std::string pads;
        for (const PadBinding& b : padTable) {
            if (b.action == action) {
                pads += (pads.empty() ? "" : ", ") + std::string(padLabel(b.button));
            }
        }
        // An action with no binding on a device gets a dash instead of an empty cell: Next has Tab
        // but no controller button. The four cells must match the header's columns.
        table += "| " + std::string(actionName(action)) + " | " + (keys.empty() ? "—" : keys) +
                 " | " + (pads.empty() ? "—" : pads) + " | " + std::string(actionMeaning(action)) +
                 " |\n";
    }
    return table;
}

// Built on the first call and shared by all later ones; the language makes that first construction
// happen once even when threads race for it. The reference stays valid until the program's static
// objects are destroyed.
const Bindings& defaultBindings() {
    static const Bindings defaults;
    return defaults;
}

// Has the same range check as actionMeaning(), so a value outside the enum yields "?" and never
// reads past the array.
std::string_view actionName(Action action) {
    const auto i = static_cast<std::size_t>(action);
    return i < actionNames.size() ? actionNames[i] : std::string_view("?");
}

// Option1 gives i = 0 and so 1, Option9 gives i = 8 and so 9; anything before or after them gives
// 0, meaning no reply number. The nine options must stay consecutive in the enum.
int optionNumber(Action action) {
    const int i = static_cast<int>(action) - static_cast<int>(Action::Option1);
    return i >= 0 && i < 9 ? i + 1 : 0;
}

// A view of the static table, not a copy: it stays valid for the whole run and its rows cannot be
// changed through it.
std::span<const KeyBinding> keyBindings() {
    return keyTable;
}

std::span<const PadBinding> padBindings() {
    return padTable;
}

// Asks the shared defaults, so bindings held in another Bindings object have no say in the answer;
// code that has such an object must ask it directly.
std::optional<Action> actionForKey(Key key, std::uint8_t modifiers) {
    return defaultBindings().actionForKey(key, modifiers);
}

std::optional<Action> actionForPad(PadButton button) {
    return defaultBindings().actionForPad(button);
}

}  // namespace engine
