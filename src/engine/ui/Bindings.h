// Bindings: the player's table of keys and controller buttons to actions. It starts as the
// default table and changes as the player rebinds an action; the preferences keep only the
// actions that differ from the default, one value each, so a damaged entry costs that action
// alone its change. No key (with its modifiers) or button is bound to two actions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/InputEvent.h"
#include "engine/ui/Actions.h"

namespace engine {

class PreferencesStore;

class Bindings {
public:
    Bindings();

    std::optional<Action> actionForKey(Key key, std::uint8_t modifiers) const;
    std::optional<Action> actionForPad(PadButton button) const;

    std::vector<KeyBinding> keysOf(Action action) const;
    std::vector<PadBinding> padsOf(Action action) const;
    // The keys of an action as the Controls page shows them ("Enter, Space"), "none" when
    // it has none; likewise its buttons.
    std::string keysLabel(Action action) const;
    std::string padsLabel(Action action) const;

    // The action that holds the key or button now, if any: rebinding would take it from it.
    std::optional<Action> holderOfKey(Key key, std::uint8_t modifiers) const;
    std::optional<Action> holderOfPad(PadButton button) const;

    // The key becomes the action's only key; an action that held it loses it. False (and
    // nothing changed) for an action that cannot be rebound.
    bool setKey(Action action, Key key, std::uint8_t modifiers);
    bool setPad(Action action, PadButton button);
    void resetToDefaults();
    bool isDefault() const;

    // Fullscreen is the window's own and stays where it is.
    static bool rebindable(Action action);

    // The player's changes from the preferences; an entry that does not read is dropped
    // (logged) and that action keeps its default.
    void load(const PreferencesStore& prefs);
    // Writes the actions that differ from the default and deletes the entries of those
    // that do not. The caller flushes the store.
    void save(PreferencesStore& prefs) const;

    friend bool operator==(const Bindings&, const Bindings&) = default;

private:
    std::vector<KeyBinding> keys_;
    std::vector<PadBinding> pads_;
};

// The default table, as the engine binds it before any change.
const Bindings& defaultBindings();

// The text a binding is kept as in the preferences ("Ctrl+PageUp"), and back.
std::string keyBindingText(Key key, std::uint8_t modifiers);
bool keyBindingFromText(std::string_view text, Key& key, std::uint8_t& modifiers);

}  // namespace engine
