// The settings' page of keys and controller buttons.
#include "menus/ControlsPage.h"

#include <fmt/format.h>

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Preferences.h"
#include "engine/ui/Bindings.h"
#include "engine/ui/InputSystem.h"
#include "game/GameSettings.h"
#include "menus/GameSettingsMenu.h"
#include "menus/MenuPanel.h"
#include "ui/TextSize.h"

namespace menus {

namespace {

// Lists the rebindable actions a page at a time and lets the player give each a new key or
// controller button. A click on a row starts a capture; the next press reaches `taken`, which ends
// the capture, listens again or passes the press to `bind`. `bind` changes the input system's
// table, saves it and redraws the rows. `capturing_`, `pending_` and `timeout_` together describe
// the capture under way, and stopCapture clears all three, so page changes, closing and resetting
// go through it first.
engine::Handle<ControlsPage> instance;

constexpr engine::Color32 textColour{0xE8, 0xED, 0xF2, 0xFF};
constexpr engine::Color32 secondaryColour{0x9A, 0xA5, 0xB1, 0xFF};
constexpr engine::Color32 dangerColour{0xF8, 0x51, 0x49, 0xFF};
constexpr engine::Color32 warningColour{0xD2, 0x99, 0x22, 0xFF};

// Null when no frame loop is current or it has no input system; callers check for this.
engine::InputSystem* input() {
    engine::FrameLoop* loop = engine::FrameLoop::current();
    return loop != nullptr ? engine::InputSystem::of(*loop) : nullptr;
}

std::string pressed(const engine::InputEvent& event) {
    return event.type == engine::InputEvent::Type::PadDown
               ? std::string(engine::padLabel(event.pad))
               : engine::keyLabel(event.key, event.modifiers);
}

// Modifiers count for keys: Ctrl+K followed by plain K is a different press, so it does not
// confirm a move.
bool samePress(const engine::InputEvent& a, const engine::InputEvent& b) {
    return a.type == b.type && (a.type == engine::InputEvent::Type::PadDown
                                    ? a.pad == b.pad
                                    : a.key == b.key && a.modifiers == b.modifiers);
}

}  // namespace

ControlsPage* ControlsPage::Instance() {
    return instance.get();
}

// Built once, in the order of the enum. Rows find their action by position in this list, so the
// order must stay the same while the program runs.
const std::vector<engine::Action>& ControlsPage::listed() {
    static const std::vector<engine::Action> actions = [] {
        std::vector<engine::Action> out;
        for (int a = 0; a < static_cast<int>(engine::Action::Count); ++a) {
            if (engine::Bindings::rebindable(static_cast<engine::Action>(a))) {
                out.push_back(static_cast<engine::Action>(a));
            }
        }
        return out;
    }();
    return actions;
}

// Rounds up so that a part-filled last page counts: with 8 rows a page, 17 actions give (17 + 7) /
// 8 = 3 pages.
int ControlsPage::pageCount() const {
    return (static_cast<int>(listed().size()) + rowsPerPage - 1) / rowsPerPage;
}

// Points at the input system's own table, not a copy, so a change made through it is made there
// directly.
engine::Bindings* ControlsPage::bindings() const {
    engine::InputSystem* in = input();
    return in != nullptr ? &in->bindings() : nullptr;
}

// Null for a row outside the page, as well as for a row whose label was not found.
engine::Text* ControlsPage::keysLabel(int row) const {
    return row >= 0 && row < rowsPerPage ? rows_[static_cast<std::size_t>(row)].keysLabel.get()
                                         : nullptr;
}

engine::Text* ControlsPage::padsLabel(int row) const {
    return row >= 0 && row < rowsPerPage ? rows_[static_cast<std::size_t>(row)].padsLabel.get()
                                         : nullptr;
}

void ControlsPage::awake() {
    init();
}

void ControlsPage::onDestroy() {
    // Otherwise the input system would go on capturing for a page that no longer exists.
    stopCapture();
    // Another page may have registered itself since; its entry is kept.
    if (instance.get() == this) {
        instance = {};
    }
}

// Reached from both awake and show, whichever comes first; the flag keeps each button from getting
// its listeners twice.
void ControlsPage::init() {
    if (initialised_) {
        return;
    }
    initialised_ = true;
    instance = Self(this);
    engine::GameObject& self = gameObject();
    status_ = engine::componentAt<engine::Text>(self, "Content/Status");
    counter_ = engine::componentAt<engine::Text>(self, "Content/PageBar/PageCounter");
    const Self handle(this);
    // Skips a button the scene lacks. The listener owns its copy of `call` and looks the page up
    // at each click, so a click after the page has gone does nothing.
    const auto wire = [&](engine::Button* b, std::function<void(ControlsPage&)> call) {
        if (b != nullptr) {
            b->addListener([handle, call = std::move(call)] {
                if (ControlsPage* p = handle.get()) {
                    call(*p);
                }
            });
        }
    };
    for (int i = 0; i < rowsPerPage; ++i) {
        Row& row = rows_[static_cast<std::size_t>(i)];
        const std::string path = fmt::format("Content/Rows/Row{}", i);
        if (engine::GameObject* o = engine::referencedObject(self, path)) {
            row.object = o->handle();
        }
        row.caption = engine::componentAt<engine::Text>(self, path + "/Caption");
        row.keys = engine::componentAt<engine::Button>(self, path + "/KeysBtn");
        row.keysLabel = engine::componentAt<engine::Text>(self, path + "/KeysBtn/Label");
        row.pads = engine::componentAt<engine::Button>(self, path + "/PadBtn");
        row.padsLabel = engine::componentAt<engine::Text>(self, path + "/PadBtn/Label");
        // Both cells of a row start the same capture: the kind of press that follows, not the cell
        // clicked, decides whether a key or a controller button is set.
        wire(row.keys.get(), [i](ControlsPage& p) { p.startCapture(i); });
        wire(row.pads.get(), [i](ControlsPage& p) { p.startCapture(i); });
    }
    wire(engine::componentAt<engine::Button>(self, "Header/CloseBtn"),
         [](ControlsPage& p) { p.hide(); });
    // No limits are checked here or for the next button, since showPage wraps around.
    wire(engine::componentAt<engine::Button>(self, "Content/PageBar/PrevPageBtn"),
         [](ControlsPage& p) { p.showPage(p.page() - 1); });
    wire(engine::componentAt<engine::Button>(self, "Content/PageBar/NextPageBtn"),
         [](ControlsPage& p) { p.showPage(p.page() + 1); });
    wire(engine::componentAt<engine::Button>(self, "Content/ResetRow/ResetBtn"),
         [](ControlsPage& p) { p.resetToDefaults(); });
}

void ControlsPage::show() {
    // The page may be shown before its awake has run, and the calls below need the parts found.
    init();
    say("Choose a key or button, then press the new one.");
    showPage(0);
    // Showing a page that is already open goes back to the first rows but neither slides the panel
    // again nor moves the focus.
    if (!isOpen) {
        slidePanel(gameObject(), true, *this, slide_, seams());
        if (engine::Button* first = rows_[0].keys.get()) {
            focusFirst(&first->gameObject());
        }
    }
    isOpen = true;
}

void ControlsPage::hide() {
    // Comes first so that no later press is bound by a page on its way out.
    stopCapture();
    if (isOpen) {
        slidePanel(gameObject(), false, *this, slide_, seams());
        // The keys go on from the button that opened the page.
        if (GameSettingsMenu* settings = GameSettingsMenu::Instance();
            settings != nullptr && settings->isOpen) {
            if (engine::GameObject* b = settings->gameObject().findInTree(
                    "ControlsBtn", engine::FindMode::IncludeInactive)) {
                focusFirst(b);
            }
        }
    }
    isOpen = false;
}

void ControlsPage::showPage(int page) {
    // A capture belongs to a row on the page being left, so it ends before the rows change.
    stopCapture();
    // The remainder of a negative number is negative in C++, so the count is added before the
    // second remainder. With 3 pages, -1 gives -1, then 2, and shows the last page; 3 gives 0. The
    // list must hold at least one action, or this divides by zero.
    page_ = (page % pageCount() + pageCount()) % pageCount();
    refresh();
}

// Rewrites every row from the table, the page number and the pending press; callers run it after
// changing one of these.
void ControlsPage::refresh() {
    const engine::Bindings* table = bindings();
    if (engine::Text* c = counter_.get()) {
        c->text = fmt::format("{}/{}", page_ + 1, pageCount());
    }
    for (int i = 0; i < rowsPerPage; ++i) {
        Row& row = rows_[static_cast<std::size_t>(i)];
        // Position in the whole list: with 8 rows a page, row 2 of page 1 (the second page) is 1 *
        // 8 + 2 = 10.
        const std::size_t at =
            static_cast<std::size_t>(page_) * static_cast<std::size_t>(rowsPerPage) +
            static_cast<std::size_t>(i);
        engine::GameObject* object = row.object.get();
        if (object == nullptr) {
            continue;
        }
        // Hides the rows past the end of the last page, and all rows when there is no table. The
        // check below then skips them, which is what keeps `table` from being used while null and
        // `at` from running past the list.
        object->setActive(at < listed().size() && table != nullptr);
        if (!object->activeSelf()) {
            continue;
        }
        const engine::Action action = listed()[at];
        if (engine::Text* t = row.caption.get()) {
            t->text = std::string(engine::actionName(action));
        }
        // What has no key or button left, and the action a pending press would take from,
        // stand out.
        // An action that never had a button reads as a dash, not as a loss; the cell a
        // pending press would take from stands out.
        const bool takenFrom = pending_ && pending_->holder == action;
        // Tells which of the holder's two cells to mark: a pending controller button marks only
        // the button cell, a pending key only the key cell.
        const bool padPending =
            pending_ && pending_->event.type == engine::InputEvent::Type::PadDown;
        // The colours go by rank: a pending loss first, then a lost binding, then one that was
        // never there. An action with no button now and none by default gets a dash in the
        // secondary colour; one that had a default button gets the table's label in the danger
        // colour.
        const auto fill = [](engine::Text* t, bool none, bool noneByDefault, bool taken,
                             std::string label) {
            if (t == nullptr) {
                return;
            }
            const bool lost = none && !noneByDefault;
            t->text = none && noneByDefault ? "—" : std::move(label);
            t->color = taken  ? warningColour
                       : lost ? dangerColour
                       : none ? secondaryColour
                              : textColour;
        };
        const engine::Bindings& defaults = engine::defaultBindings();
        fill(row.keysLabel.get(), table->keysOf(action).empty(), defaults.keysOf(action).empty(),
             takenFrom && !padPending, table->keysLabel(action));
        fill(row.padsLabel.get(), table->padsOf(action).empty(), defaults.padsOf(action).empty(),
             takenFrom && padPending, table->padsLabel(action));
    }
    sizeTexts();
}

void ControlsPage::sizeTexts() {
    // The labels just written take the player's text size as far as their cells hold them.
    if (game::ScreenSeams* g = seams(); g != nullptr && g->settings()) {
        ui::applyTextSize(gameObject(), g->settings()->fontPreferedSize);
    }
}

void ControlsPage::say(const std::string& text) {
    if (engine::Text* t = status_.get()) {
        t->text = text;
    }
    // The status text has just changed, so the size is fitted again.
    sizeTexts();
}

void ControlsPage::startCapture(int row) {
    const std::size_t at = static_cast<std::size_t>(page_) * static_cast<std::size_t>(rowsPerPage) +
                           static_cast<std::size_t>(row);
    // Checked before the running capture is stopped, so a click on a row with no action leaves
    // that capture alone.
    if (row < 0 || row >= rowsPerPage || at >= listed().size() || input() == nullptr) {
        return;
    }
    // Must come before `capturing_` is set, since it clears it. It also drops a pending press,
    // which must not count as the first of two for another action.
    stopCapture();
    capturing_ = listed()[at];
    say(fmt::format("Press the new key or controller button for {}.",
                    engine::actionName(*capturing_)));
    listen();
}

// Asks for one press and is called again from `taken` whenever another is needed. The old timeout
// is stopped first, so every try gets the full time.
void ControlsPage::listen() {
    if (engine::InputSystem* in = input()) {
        in->captureNextBinding([self = Self(this)](const engine::InputEvent& event) {
            if (ControlsPage* p = self.get()) {
                p->taken(event);
            }
        });
    }
    if (timeout_ != 0) {
        stopRoutine(timeout_);
    }
    timeout_ = startRoutine(captureTimeout(Self(this), captureSeconds), "ControlsPage.timeout");
}

engine::Routine ControlsPage::captureTimeout(Self self, float seconds) {
    co_await engine::seconds(seconds);
    if (ControlsPage* p = self.get(); p != nullptr && p->capturing_) {
        // Cleared before stopCapture, which would otherwise stop the very routine that is running
        // here.
        p->timeout_ = 0;
        p->say(fmt::format("Nothing pressed: {} keeps its keys and buttons.",
                           engine::actionName(*p->capturing_)));
        p->stopCapture();
        // Takes the mark off the action a pending press would have taken from.
        p->refresh();
    }
}

void ControlsPage::taken(const engine::InputEvent& event) {
    engine::Bindings* table = bindings();
    // A press can arrive after the capture has ended; without an action to bind it to, it is
    // dropped.
    if (!capturing_ || table == nullptr) {
        return;
    }
    const engine::Action action = *capturing_;
    const bool pad = event.type == engine::InputEvent::Type::PadDown;
    // Empty when the press is free. Keys are looked up together with their modifiers, so Ctrl+K
    // and K can have different holders.
    const std::optional<engine::Action> holder =
        pad ? table->holderOfPad(event.pad) : table->holderOfKey(event.key, event.modifiers);
    if (holder == action) {
        say(fmt::format("{} is already {}'s.", pressed(event), engine::actionName(action)));
        stopCapture();
        refresh();
        return;
    }
    // An action that cannot be rebound keeps its key, so the capture goes on with a fresh timeout.
    // A press already pending stays pending.
    if (holder && !engine::Bindings::rebindable(*holder)) {
        say(fmt::format("{} is the window's {}; press another.", pressed(event),
                        engine::actionName(*holder)));
        listen();
        return;
    }
    // A held press needs a second, equal press to move. If K belongs to another action, the first
    // K becomes pending and marks that action; the second K matches it and goes on to `bind`. A
    // different held press replaces the pending one and needs its own repeat.
    if (holder && !(pending_ && samePress(pending_->event, event))) {
        pending_ = Pending{event, *holder};
        say(fmt::format("{} is {}'s. Press it again to move it to {}, or press another.",
                        pressed(event), engine::actionName(*holder), engine::actionName(action)));
        refresh();
        listen();
        return;
    }
    bind(event);
}

// Called only from `taken`, which has checked that there is a table and an action being captured;
// neither is tested again here.
void ControlsPage::bind(const engine::InputEvent& event) {
    engine::Bindings* table = bindings();
    // Copied, because stopCapture below clears `capturing_` while the messages still need the
    // action.
    const engine::Action action = *capturing_;
    const bool pad = event.type == engine::InputEvent::Type::PadDown;
    const std::optional<engine::Action> from =
        pending_ ? std::optional(pending_->holder) : std::nullopt;
    const bool done =
        pad ? table->setPad(action, event.pad) : table->setKey(action, event.key, event.modifiers);
    // Ends the timeout as well, so it cannot write over the result shown below.
    stopCapture();
    // The table refused the press, so nothing is saved and the rows are drawn again without the
    // pending mark.
    if (!done) {
        say(fmt::format("{} cannot be bound.", engine::actionName(action)));
        refresh();
        return;
    }
    saveBindings();
    std::string text = fmt::format("{}: {}.", engine::actionName(action), pressed(event));
    if (from) {
        const bool none = pad ? table->padsOf(*from).empty() : table->keysOf(*from).empty();
        text += fmt::format(" Moved from {}{}.", engine::actionName(*from),
                            none ? ", which has none now" : "");
    }
    say(text);
    refresh();
}

// May be called with no capture running, as most callers do without checking: each part is cleared
// only if it is set.
void ControlsPage::stopCapture() {
    capturing_.reset();
    pending_.reset();
    if (timeout_ != 0) {
        stopRoutine(timeout_);
        timeout_ = 0;
    }
    if (engine::InputSystem* in = input(); in != nullptr && in->capturing()) {
        in->endCapture();
    }
}

// Resets the whole table, not only the actions on the page shown, and saves it at once.
void ControlsPage::resetToDefaults() {
    stopCapture();
    if (engine::Bindings* table = bindings()) {
        table->resetToDefaults();
        saveBindings();
        say("Every action has its default keys and buttons again.");
    }
    refresh();
}

// Writes into the settings' own store and flushes it right away. Without settings, or when the
// flush fails, the table in use keeps the change; a failed flush is only logged.
void ControlsPage::saveBindings() {
    const game::ScreenSeams* g = seams();
    game::GameSettings* settings = g != nullptr ? g->settings() : nullptr;
    const engine::Bindings* table = bindings();
    if (settings == nullptr || table == nullptr) {
        return;
    }
    engine::PreferencesStore& prefs = settings->store();
    table->save(prefs);
    if (const engine::Result<void> saved = prefs.flush(); !saved) {
        engine::EngineLog::error("Controls: the bindings could not be kept: " +
                                 saved.error().message);
    }
}

// Acts only on presses while the page is open. Actions it does not handle stay unused, so other
// handlers can still take them.
void ControlsPage::onAction(engine::ActionEvent& event) {
    if (!event.down || !isOpen) {
        return;
    }
    switch (event.action) {
        case engine::Action::Cancel:
            hide();
            event.used = true;
            break;
        case engine::Action::TabLeft:
        case engine::Action::TabRight:
            // Wraps at both ends: TabLeft on the first page shows the last.
            showPage(page_ + (event.action == engine::Action::TabLeft ? -1 : 1));
            event.used = true;
            break;
        default:
            break;
    }
}

}  // namespace menus
