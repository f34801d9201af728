// The player's binding table and its place in the preferences.
#include "engine/ui/Bindings.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Preferences.h"

namespace engine {

namespace {

// Keeps two tables in memory, keys with modifiers and controller buttons, and turns them into
// preference text and back. Lookups scan a table for an input; rebinding removes the clashing rows
// and appends the new one. The templates below serve both tables, with Form supplying what
// differs: the entry prefix, the comparison and the text of one binding. Loading lays the stored
// entries over the table as it stands, and saving compares each rebindable action with the default
// table, so both work action by action.
constexpr struct {
    std::string_view text;
    std::uint8_t bit;
} modifierTexts[] = {{"Ctrl+", CtrlHeld}, {"Shift+", ShiftHeld}, {"Alt+", AltHeld}};

std::string joined(const std::vector<std::string>& parts, std::string_view between) {
    std::string out;
    for (const std::string& p : parts) {
        out += (out.empty() ? "" : std::string(between)) + p;
    }
    return out;
}

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        // A space at position 0 means an empty word, so leading or doubled spaces add nothing to
        // the list.
        if (space != 0) {
            out.push_back(text.substr(0, space));
        }
        if (space == std::string_view::npos) {
            break;
        }
        text.remove_prefix(space + 1);
    }
    return out;
}

// How each kind of binding is kept in the preferences.
template <typename Binding>
struct Form;

template <>
struct Form<KeyBinding> {
    // Keys and buttons have prefixes of their own, so one action can have two entries, and a bad
    // one leaves the other usable.
    static constexpr std::string_view prefix = "binding_keys_";
    static constexpr std::string_view what = "key";
    // Leaves the action out of the comparison: two bindings clash when the same press would
    // trigger both.
    static bool sameInput(const KeyBinding& a, const KeyBinding& b) {
        return a.key == b.key && a.modifiers == b.modifiers;
    }
    static std::optional<KeyBinding> read(std::string_view word, Action action);
    static std::string text(const KeyBinding& b);
};

template <>
struct Form<PadBinding> {
    static constexpr std::string_view prefix = "binding_pads_";
    static constexpr std::string_view what = "button";
    static bool sameInput(const PadBinding& a, const PadBinding& b) { return a.button == b.button; }
    static std::optional<PadBinding> read(std::string_view word, Action action) {
        PadButton button = PadButton::Count;
        return padButtonFromName(word, button) ? std::optional(PadBinding{button, action})
                                               : std::nullopt;
    }
    static std::string text(const PadBinding& b) { return std::string(padButtonName(b.button)); }
};

// Keeps the table's order, which saveEntry relies on when it compares two lists.
template <typename Binding>
std::vector<Binding> bindingsOf(const std::vector<Binding>& table, Action action) {
    std::vector<Binding> out;
    std::copy_if(table.begin(), table.end(), std::back_inserter(out),
                 [action](const Binding& b) { return b.action == action; });
    return out;
}

// The action's entry, if the preferences have one that reads, replaces its bindings; what it
// names is taken from any other action (never from the window's own).
template <typename Binding>
void loadEntry(const PreferencesStore& prefs, Action action, std::vector<Binding>& table) {
    const std::string key = std::string(Form<Binding>::prefix) + std::string(actionName(action));
    if (!prefs.hasKey(key)) {
        return;
    }
    const std::string text = prefs.getString(key);
    // Words are gathered here first, so a bad word late in the entry leaves the table untouched.
    // An entry without words passes the loop and leaves the action with no binding.
    std::vector<Binding> read;
    for (std::string_view word : words(text)) {
        std::optional<Binding> b = Form<Binding>::read(word, action);
        // The table still holds the bindings of actions that cannot be rebound, so looking there
        // shows whether the word names one of theirs.
        const bool windows =
            b && std::any_of(table.begin(), table.end(), [&](const Binding& o) {
                return Form<Binding>::sameInput(o, *b) && !Bindings::rebindable(o.action);
            });
        if (!b || windows) {
            EngineLog::warning("preferences: " + key + " = \"" + text + "\" names no " +
                               std::string(Form<Binding>::what) +
                               " that can be bound; the action keeps its own");
            return;
        }
        read.push_back(*b);
    }
    std::erase_if(table, [action](const Binding& b) { return b.action == action; });
    for (const Binding& b : read) {
        // Also drops a word repeated within the entry, since the first copy is already in the
        // table when the second arrives.
        std::erase_if(table, [&](const Binding& o) { return Form<Binding>::sameInput(o, b); });
        table.push_back(b);
    }
}

// Writes the action's entry when it differs from the default, deletes it when not.
template <typename Binding>
void saveEntry(PreferencesStore& prefs, Action action, const std::vector<Binding>& table,
               const std::vector<Binding>& defaults) {
    const std::string key = std::string(Form<Binding>::prefix) + std::string(actionName(action));
    const std::vector<Binding> mine = bindingsOf(table, action);
    // Order counts here: the same keys in another order are written out. An action that merely
    // lost a key to another one differs too and gets its own entry.
    if (mine == bindingsOf(defaults, action)) {
        // A leftover entry would bring the old change back at the next load.
        prefs.deleteKey(key);
        return;
    }
    std::vector<std::string> texts;
    texts.reserve(mine.size());
    for (const Binding& b : mine) {
        texts.push_back(Form<Binding>::text(b));
    }
    prefs.setString(key, joined(texts, " "));
}

}  // namespace

std::optional<KeyBinding> Form<KeyBinding>::read(std::string_view word, Action action) {
    KeyBinding b{Key::Unknown, NoModifier, action};
    return keyBindingFromText(word, b.key, b.modifiers) ? std::optional(b) : std::nullopt;
}

std::string Form<KeyBinding>::text(const KeyBinding& b) {
    return keyBindingText(b.key, b.modifiers);
}

// Modifiers come out in the order of modifierTexts whatever way they were pressed, so Shift and
// Ctrl with PageUp give "Ctrl+Shift+PageUp".
std::string keyBindingText(Key key, std::uint8_t modifiers) {
    std::string text;
    for (const auto& m : modifierTexts) {
        if ((modifiers & m.bit) != 0) {
            text += m.text;
        }
    }
    return text + std::string(keyName(key));
}

bool keyBindingFromText(std::string_view text, Key& key, std::uint8_t& modifiers) {
    std::uint8_t held = NoModifier;
    // Passes repeat until one finds no prefix, so any order reads. "Alt+Ctrl+PageUp" loses "Alt+"
    // in the first pass and "Ctrl+" in the second; the third finds nothing and ends the loop.
    for (bool found = true; found;) {
        found = false;
        for (const auto& m : modifierTexts) {
            // The size check leaves at least one character to be read as the key's name.
            if (text.starts_with(m.text) && text.size() > m.text.size()) {
                held |= m.bit;
                text.remove_prefix(m.text.size());
                found = true;
            }
        }
    }
    Key named = Key::Unknown;
    if (!keyFromName(text, named) || named == Key::Unknown) {
        return false;
    }
    // The outputs are set only after the name has been read, so on failure the caller's values
    // stay as they were.
    key = named;
    modifiers = held;
    return true;
}

// Begin and end come from separate calls, so keyBindings() and padBindings() must each return the
// same underlying table every time.
Bindings::Bindings()
    : keys_(keyBindings().begin(), keyBindings().end()),
      pads_(padBindings().begin(), padBindings().end()) {}

std::optional<Action> Bindings::actionForKey(Key key, std::uint8_t modifiers) const {
    for (const KeyBinding& b : keys_) {
        if (b.key == key && (b.modifiers == modifiers || isModifierKey(key))) {
            return b.action;
        }
    }
    // Ctrl is also the skip hold: keys pressed while skipping keep their plain meaning.
    if (modifiers == CtrlHeld) {
        // Reached only when no binding with Ctrl matched, so an explicit one wins. Ctrl with Shift
        // or Alt is not retried, and the second call, having no modifier, cannot recurse again.
        return actionForKey(key, NoModifier);
    }
    return std::nullopt;
}

std::optional<Action> Bindings::actionForPad(PadButton button) const {
    for (const PadBinding& b : pads_) {
        if (b.button == button) {
            return b.action;
        }
    }
    return std::nullopt;
}

std::vector<KeyBinding> Bindings::keysOf(Action action) const {
    return bindingsOf(keys_, action);
}

std::vector<PadBinding> Bindings::padsOf(Action action) const {
    return bindingsOf(pads_, action);
}

std::string Bindings::keysLabel(Action action) const {
    std::vector<std::string> labels;
    for (const KeyBinding& b : keysOf(action)) {
        labels.push_back(keyLabel(b.key, b.modifiers));
    }
    return labels.empty() ? "none" : joined(labels, ", ");
}

std::string Bindings::padsLabel(Action action) const {
    std::vector<std::string> labels;
    for (const PadBinding& b : padsOf(action)) {
        labels.emplace_back(padLabel(b.button));
    }
    return labels.empty() ? "none" : joined(labels, ", ");
}

// Compares modifiers exactly, without the Ctrl fallback of actionForKey, so it names the action
// that would really lose its binding.
std::optional<Action> Bindings::holderOfKey(Key key, std::uint8_t modifiers) const {
    for (const KeyBinding& b : keys_) {
        if (b.key == key && b.modifiers == modifiers) {
            return b.action;
        }
    }
    return std::nullopt;
}

std::optional<Action> Bindings::holderOfPad(PadButton button) const {
    return actionForPad(button);
}

bool Bindings::rebindable(Action action) {
    return action != Action::Fullscreen && action != Action::Count;
}

bool Bindings::setKey(Action action, Key key, std::uint8_t modifiers) {
    // All refusals come before the table is touched. Without the Fullscreen test, the erase below
    // would take the window's key away.
    if (!rebindable(action) || key == Key::Unknown || key == Key::Count ||
        holderOfKey(key, modifiers) == Action::Fullscreen) {
        return false;
    }
    // Removes the action's old keys and the new key's former holder in one pass. An action whose
    // only key is taken is left with none, which keysLabel shows as "none".
    std::erase_if(keys_, [&](const KeyBinding& b) {
        return b.action == action || (b.key == key && b.modifiers == modifiers);
    });
    keys_.push_back({key, modifiers, action});
    return true;
}

bool Bindings::setPad(Action action, PadButton button) {
    if (!rebindable(action) || button == PadButton::Count) {
        return false;
    }
    std::erase_if(pads_,
                  [&](const PadBinding& b) { return b.action == action || b.button == button; });
    pads_.push_back({button, action});
    return true;
}

// Changes only the tables in memory; stored entries stay until save deletes them.
void Bindings::resetToDefaults() {
    *this = Bindings();
}

bool Bindings::isDefault() const {
    return *this == defaultBindings();
}

// Does not reset first: actions without an entry keep what the table holds now. Entries apply in
// enum order, so if Submit and Cancel both name one key, Cancel, read later, keeps it.
void Bindings::load(const PreferencesStore& prefs) {
    for (int a = 0; a < static_cast<int>(Action::Count); ++a) {
        const auto action = static_cast<Action>(a);
        if (rebindable(action)) {
            loadEntry(prefs, action, keys_);
            loadEntry(prefs, action, pads_);
        }
    }
}

void Bindings::save(PreferencesStore& prefs) const {
    const Bindings& defaults = defaultBindings();
    for (int a = 0; a < static_cast<int>(Action::Count); ++a) {
        const auto action = static_cast<Action>(a);
        if (rebindable(action)) {
            saveEntry(prefs, action, keys_, defaults.keys_);
            saveEntry(prefs, action, pads_, defaults.pads_);
        }
    }
}

}  // namespace engine
