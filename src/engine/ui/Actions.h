// Actions: what keys and controller buttons mean to the screens, and the one table that binds
// them. Keys press the same controls a finger would; no key is bound twice.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/InputEvent.h"

namespace engine {

class GameObject;

enum class Action : std::uint8_t {
    Submit,    // press the focused control
    Cancel,    // the back button
    Menu,      // the main menu
    Next,      // move the focus forwards
    Previous,  // and backwards
    Up,
    Down,
    Left,
    Right,
    Option1,
    Option2,
    Option3,
    Option4,
    Option5,
    Option6,
    Option7,
    Option8,
    Option9,
    PageUp,  // scroll the focused list a page
    PageDown,
    TabLeft,        // previous conversation, previous save page
    TabRight,       // next ones
    Skip,           // held: skip
    Reset,          // re-deal a puzzle's pieces
    Delete,         // delete the focused item (a save)
    Contacts,       // open or close the contact bar
    QuickSettings,  // open or close the messenger's quick settings
    DebugConsole,
    QuitToDesktop,  // end the game, fading to black
    BackToChoice,   // go back to the last choice answered (after the question)
    SelfVoicing,    // reading aloud on and off
    Fullscreen,     // taken by the host; never reaches the screens
    Count,
};

std::string_view actionName(Action action);

// Options 1–9 as numbers, or 0 for other actions.
int optionNumber(Action action);

struct ActionEvent {
    Action action = Action::Submit;
    bool down = true;     // false: released (held actions such as Skip)
    bool repeat = false;  // a key held down, repeating
    bool used = false;    // set by a handler to keep it from the handlers after it
    // The object holding the focus, or none: a list tells whether it is focused itself or
    // holds the focused control.
    GameObject* focused = nullptr;
};

// A key with exactly these modifiers held (a modifier key itself matches whatever is held).
struct KeyBinding {
    Key key;
    std::uint8_t modifiers;
    Action action;

    friend bool operator==(const KeyBinding&, const KeyBinding&) = default;
};

struct PadBinding {
    PadButton button;
    Action action;

    friend bool operator==(const PadBinding&, const PadBinding&) = default;
};

std::span<const KeyBinding> keyBindings();
std::span<const PadBinding> padBindings();

// What players read for a key with its modifiers ("Ctrl+PageUp", "Up arrow") and a button.
std::string keyLabel(Key key, std::uint8_t modifiers);
std::string_view padLabel(PadButton button);
// What an action does, as the controls table tells players.
std::string_view actionMeaning(Action action);
// Whether the key is Ctrl, Shift or Alt, which match whatever else is held.
bool isModifierKey(Key key);

// The default binding table as a Markdown table (action, keyboard, controller), for `--controls`
// and the README.
std::string controlsTable();

// The action a key press means in the default table, or none.
std::optional<Action> actionForKey(Key key, std::uint8_t modifiers);
std::optional<Action> actionForPad(PadButton button);

// Components that answer actions: the focused widget first, then its parents, then the
// handlers of the screens (topmost first), until one uses the action.
struct IActionHandler {
    virtual ~IActionHandler() = default;
    virtual void onAction(ActionEvent& event) = 0;
};

// Widgets the focus can rest on.
struct ISelectable : IActionHandler {
    // Whether the focus may move here now (interactable, not blocked by its canvas groups).
    virtual bool isSelectable() const = 0;
};

}  // namespace engine
