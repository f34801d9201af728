// The saves panel: pages, slots, bubbles, saving, loading, deleting and the autosaves.
#include "menus/LoadAndSaveMenu.h"

#include <set>

#include <fmt/format.h>

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "game/GameSave.h"
#include "game/GameSettings.h"
#include "game/ScreenParts.h"
#include "menus/MenuPanel.h"
#include "menus/SaveNotice.h"
#include "save/GameSaveFiles.h"
#include "save/SaveWriter.h"

namespace menus {

namespace {

// Reads empty once the menu's object is gone (a scene reload), woken or not.
engine::Handle<LoadAndSaveMenu> instance;

}  // namespace

// The paths of saves that could not be loaded, kept in memory and shared by the bubbles. A load
// that fails in the action set by attachLoad() adds its path, and setMainText() looks paths up
// here, so that a bubble whose text is set again still shows the damage. The set is built at the
// first call and lives as long as the program.
std::set<std::string>& damagedSaves() {
    static std::set<std::string> paths;
    return paths;
}

// Object names count from 1 and are padded to two digits: index 0 is slot01, index 8 is slot09 and
// index 9 is slot10. initPage() finds the slots by these names, so they must match the objects in
// the page template.
std::string slotObjectName(int index) {
    const int n = index + 1;
    return n <= 9 ? "slot0" + std::to_string(n) : "slot" + std::to_string(n);
}

// ---- bubbles ---------------------------------------------------------------------------

void LoadAndSaveBubbleIcon::show() {
    if (engine::GameObject* o = object.get()) {
        o->setActive(true);
    }
    // Set even if the object is gone: isOpen is the menu's own record that the slot holds a save,
    // and the focus, saving and deleting code goes by it. hide() clears it in the same way.
    isOpen = true;
}

void LoadAndSaveBubbleIcon::hide() {
    if (engine::GameObject* o = object.get()) {
        o->setActive(false);
    }
    isOpen = false;
}

void LoadAndSaveBubbleIcon::setSaveInfo(const game::GameSaveDisplayInfo& info) {
    // Stored before the text is set, because showDamaged(), which setMainText() may call, takes
    // the path from saveInfo and not from the argument.
    saveInfo = info;
    setMainText(info);
    // Autosaves are the game's own: they cannot be deleted by hand.
    if (engine::Button* del = delete_Button.get()) {
        del->gameObject().setActive(!info.autosave);
    }
}

void LoadAndSaveBubbleIcon::setMainText(const game::GameSaveDisplayInfo& info) {
    if (engine::Text* t = mainText_Text.get()) {
        t->text = save::ToString(info);
    }
    // The usual text is written first and replaced here if the path is known to be unreadable.
    if (info.path && damagedSaves().contains(*info.path)) {
        showDamaged();
    }
}

void LoadAndSaveBubbleIcon::showDamaged() {
    engine::Text* t = mainText_Text.get();
    if (t == nullptr || !saveInfo || !saveInfo->path) {
        return;
    }
    const std::string& path = *saveInfo->path;
    const std::size_t slash = path.find_last_of('/');
    // Only the part after the last slash is shown: for "saves/p1.sav" the slash is at 5 and
    // "p1.sav" remains. A path without a slash is shown whole.
    t->text = (slash == std::string::npos ? path : path.substr(slash + 1)) + "\ncannot be read";
}

void LoadAndSaveBubbleIcon::showNewMarker(bool shown) {
    if (engine::GameObject* o = New_Text.get()) {
        o->setActive(shown);
    }
}

// ---- the menu --------------------------------------------------------------------------

LoadAndSaveMenu* LoadAndSaveMenu::Instance() {
    // Null until initPages() has run.
    return instance.get();
}

void LoadAndSaveMenu::awake() {
    // The panel's object first wakes when it is first opened: by then the main menu has
    // built the pages, for the autosaves of a menu never opened.
    initPages();
}

// Null for a number with no page, and for every number before the pages are built. Listeners keep
// the page number and come here when they run, so they hold no pointer into pages_.
LoadAndSavePage* LoadAndSaveMenu::page(int pageID) {
    for (LoadAndSavePage& p : pages_) {
        if (p.pageID == pageID) {
            return &p;
        }
    }
    return nullptr;
}

// Builds the panel once: the buttons and the question, then the save files, then one copy of the
// template for each page, and last the display of page 0. If the template is not found it stops
// before the copies; pages_ is then empty, page() returns null, and the callers of page() give up
// quietly.
void LoadAndSaveMenu::initPages() {
    if (built_) {
        return;
    }
    built_ = true;
    instance = Self(this);
    engine::GameObject& self = gameObject();
    pageCounter_ = engine::componentAt<engine::Text>(self, pageCounterPath);
    dialog_ = engine::componentAt<AreYouSureDialog>(self, dialogPath);
    if (AreYouSureDialog* d = dialog_.get()) {
        d->init();
    }
    const Self handle(this);
    // Joins a button to a member function through a handle, so a click after the menu is gone does
    // nothing. A button not found at its path is skipped.
    const auto wire = [&](const std::string& path, void (LoadAndSaveMenu::*call)()) {
        if (auto* b = engine::componentAt<engine::Button>(self, path)) {
            b->addListener([handle, call] {
                if (LoadAndSaveMenu* m = handle.get()) {
                    (m->*call)();
                }
            });
        }
    };
    wire(nextBtnPath, &LoadAndSaveMenu::nextPage);
    wire(prevBtnPath, &LoadAndSaveMenu::prevPage);
    wire(closeBtnPath, &LoadAndSaveMenu::hide);

    game::ScreenSeams* g = seams();
    const std::string dataFolder = g != nullptr ? g->persistantDataFolderPath() : std::string();
    const std::string folder = save::saveFolderPath(dataFolder);
    // The saves of the demo edition move into the game's own folder (each whole or not at
    // all); a failure is logged and the rest goes on.
    if (!save::moveSaveFiles(save::demoSaveFolderPath(dataFolder), folder)) {
        engine::EngineLog::warning("Some demo saves were not moved into " + folder);
    }
    // Read after the move above, so that saves which came from the demo are listed too. The map's
    // keys are page and slot, as initPage() looks them up.
    const auto saves = save::loadSaveFiles(folder);

    engine::GameObject* templ = engine::referencedObject(self, templatePath);
    if (templ == nullptr) {
        return;
    }
    template_ = templ->handle();
    engine::GameObject* parent = templ->parent();
    // Room for all pages at once, so that push_back() does not move the pages already built.
    pages_.reserve(numberOfPages);
    for (int n = 0; n < numberOfPages; ++n) {
        engine::GameObject& copy = engine::GameObject::instantiate(*templ, *parent);
        copy.setName("SaveLoadPage_" + std::to_string(n));
        // Each copy starts hidden; displayPage() shows one page at a time.
        copy.setActive(false);
        LoadAndSavePage p;
        p.pageID = static_cast<std::uint8_t>(n);
        p.autosaveReservedPage = n == autosaveReservedIndex;
        p.object = copy.handle();
        pages_.push_back(std::move(p));
        initPage(pages_.back(), saves);
    }
    // The template is only a pattern and is not one of the pages, so it stays hidden.
    templ->setActive(false);
    // Set apart from 0 so that showing page 0 is not taken for a repeat.
    presentPageIndex = 1;
    // Turns off page 1, which is hidden already, and then shows page 0 with its counter and
    // newest-save marker.
    displayPage(0);
}

// Ties each slot of a new page to its button, its bubble and, where the folder had one, its save.
// The listeners capture the page number and the slot index, not the page itself. The page's object
// must exist: it is used without a test.
void LoadAndSaveMenu::initPage(
    LoadAndSavePage& p, const std::map<std::pair<int, int>, game::GameSaveDisplayInfo>& saves) {
    engine::GameObject* object = p.object.get();
    const Self handle(this);
    const int pageID = p.pageID;
    for (int i = 0; i < LoadAndSavePage::numberOfSlots; ++i) {
        engine::GameObject* slot = object->findChild(slotObjectName(i));
        if (slot == nullptr) {
            if (game::ScreenSeams* g = seams()) {
                g->writeToDebugConsole(
                    fmt::format("Save page {}: no {} in the page", pageID, slotObjectName(i)));
            }
            // The handles of this slot stay empty, which the focus and save code tests for; the
            // remaining slots are still set up.
            continue;
        }
        auto* button = slot->getComponent<engine::Button>();
        p.emptySlotButtons[i] = button;
        if (button != nullptr) {
            // Cleared before adding, so that one click on the slot makes one save.
            button->removeAllListeners();
            button->addListener([handle, pageID, i] {
                LoadAndSaveMenu* m = handle.get();
                if (LoadAndSavePage* pg = m != nullptr ? m->page(pageID) : nullptr) {
                    m->createSave(*pg, i, false);
                }
            });
            // Empty autosave slots do nothing.
            button->interactable = !p.autosaveReservedPage;
        }
        LoadAndSaveBubbleIcon& bubble = p.saveIcons[i];
        if (engine::GameObject* b = slot->findChild("LoadAndSaveBubbleIcon")) {
            bubble.object = b->handle();
            bubble.button = b->getComponent<engine::Button>();
            bubble.mainText_Text = engine::componentAt<engine::Text>(*b, "TextView/MainText");
            if (engine::GameObject* marker = b->findChild("New")) {
                bubble.New_Text = marker->handle();
            }
            bubble.delete_Button = engine::componentAt<engine::Button>(*b, "DeleteBtn");
            if (engine::Button* del = bubble.delete_Button.get()) {
                del->removeAllListeners();
                del->addListener([handle, pageID, i] {
                    if (LoadAndSaveMenu* m = handle.get()) {
                        // Asked in a routine because the answer comes frames later, while this
                        // click must return at once. The false chooses deleting; attachLoad()
                        // passes true for loading.
                        m->startRoutine(askAbout(handle, false, pageID, i),
                                        "LoadAndSaveMenu.delete");
                    }
                });
            }
        }
        // Both numbers count from 0: the third slot of the first page is {0, 2}.
        if (const auto found = saves.find({pageID, i}); found != saves.end()) {
            bubble.setSaveInfo(found->second);
            // After setSaveInfo(), since attachLoad() copies the path out of saveInfo.
            attachLoad(p, i);
            bubble.show();
        } else {
            bubble.hide();
        }
        // A slot under a bubble is the bubble's: the keyboard reaches the bubble instead.
        if (button != nullptr) {
            button->interactable = !p.autosaveReservedPage && !bubble.isOpen;
        }
    }
}

// Sets up loading in two parts: clickAction does the loading, and the bubble's click listener only
// asks the question; askAbout() runs clickAction on a yes. The path is copied here, so this must
// be called again after each setSaveInfo() that changes the file, or the click would load the
// earlier one.
void LoadAndSaveMenu::attachLoad(LoadAndSavePage& p, int indx) {
    LoadAndSaveBubbleIcon& bubble = p.saveIcons[indx];
    const std::optional<std::string> path = bubble.saveInfo ? bubble.saveInfo->path : std::nullopt;
    const Self handle(this);
    const int pageID = p.pageID;
    bubble.clickAction = [handle, pageID, indx, path] {
        game::ScreenSeams* g = game::seamsOf(handle);
        if (g == nullptr || !path) {
            return;
        }
        // A save made a moment ago may still be on its way to the disk: it is read once it
        // is there, not taken for a damaged one.
        save::SaveWriter::instance().waitUntilIdle(5);
        // A null result means the file could not be read; the lines after this block deal with
        // that case.
        if (std::shared_ptr<game::GameSave> loaded =
                save::deSerializeGameSave(*path, g->settings())) {
            // The loaded record is handed over to the game, and nothing after this uses it.
            g->loadToGame(std::move(loaded));
            return;
        }
        // The reader has logged why. The slot says so until the game quits; its save can
        // be deleted, and nothing is saved over it without that question.
        damagedSaves().insert(*path);
        g->writeToDebugConsole("This save could not be read: " + *path);
        LoadAndSaveMenu* m = handle.get();
        if (LoadAndSavePage* pg = m != nullptr ? m->page(pageID) : nullptr) {
            // Changes the text on screen now; the entry in damagedSaves() only takes effect when
            // the text is next set.
            pg->saveIcons[indx].showDamaged();
        }
    };
    // One listener however often the slot is saved into.
    if (engine::Button* b = bubble.button.get()) {
        b->removeAllListeners();
        b->addListener([handle, pageID, indx] {
            if (LoadAndSaveMenu* m = handle.get()) {
                m->startRoutine(askAbout(handle, true, pageID, indx), "LoadAndSaveMenu.load");
            }
        });
    }
}

// One question for loading and deleting, run as a coroutine that sleeps until the dialog is
// answered. Its parameters are taken by value because they must outlast the caller. Menu, dialog
// and page can all change during the wait, so they are looked up or tested again after it.
engine::Routine LoadAndSaveMenu::askAbout(Self self, bool load, int pageID, int indx) {
    AreYouSureDialog* dialog = self ? self->dialog_.get() : nullptr;
    if (dialog == nullptr) {
        co_return;
    }
    const engine::Handle<AreYouSureDialog> d(dialog);
    // The question is put before the wait for its answer begins.
    load ? dialog->show_loadSave() : dialog->show_deleteSave();
    engine::Routine wait = dialog->waitForAnswer();
    co_await std::move(wait);
    // The scene may have been reloaded during the wait, so the menu and the dialog are both tested
    // before they are used.
    LoadAndSaveMenu* m = self.get();
    if (m == nullptr || !d) {
        co_return;
    }
    LoadAndSavePage* p = m->page(pageID);
    // Any answer but yes, such as the cancel that hide() sets, leaves the save alone and only
    // closes the question.
    if (p != nullptr && d->answer == AreYouSureDialog::ANSWER_YES) {
        LoadAndSaveBubbleIcon& bubble = p->saveIcons[indx];
        if (load && bubble.clickAction) {
            // Run from a copy, so that the function being executed stays alive even if loading
            // replaces or destroys the bubble that owns it.
            const std::function<void()> action = bubble.clickAction;
            action();
        } else if (!load) {
            m->deleteSaveFile(*p, indx);
            // saveInfo is left in place; the cleared isOpen is what marks the slot as free, and
            // createSave() checks it before trusting the old details.
            bubble.hide();
            if (engine::Button* slot = p->emptySlotButtons[indx].get()) {
                // The free slot can be chosen again, except on the autosave page, where empty
                // slots stay inert.
                slot->interactable = !p->autosaveReservedPage;
            }
        }
    }
    d->hide();
    // Done last, when the slot shows its final state: the bubble still stands after a no, and the
    // free slot is back after a deletion.
    m->focusSlot(pageID, indx);
}

void LoadAndSaveMenu::focusSlot(int pageID, int indx) {
    // The keys go on from the slot the question was about: its bubble, or the free slot.
    LoadAndSavePage* p = page(pageID);
    // When the panel was closed during the question, the focus belongs elsewhere by now and is not
    // pulled back.
    if (p == nullptr || !isOpen) {
        return;
    }
    const LoadAndSaveBubbleIcon& bubble = p->saveIcons[indx];
    if (engine::Button* b = bubble.button.get(); b != nullptr && bubble.isOpen) {
        focusFirst(&b->gameObject());
    } else if (engine::Button* slot = p->emptySlotButtons[indx].get()) {
        focusFirst(&slot->gameObject());
    }
}

// Hands the file's removal to the save writer and does nothing else: hiding the bubble and freeing
// the slot are left to the caller, as askAbout() does.
void LoadAndSaveMenu::deleteSaveFile(LoadAndSavePage& p, int indx) {
    const LoadAndSaveBubbleIcon& bubble = p.saveIcons[indx];
    if (bubble.saveInfo && bubble.saveInfo->path && !bubble.saveInfo->path->empty()) {
        // After any write of the file still on its way.
        save::SaveWriter::instance().remove(*bubble.saveInfo->path, nullptr, {});
    }
}

// Shows the new save in its slot at once and writes it in the background. The steps are: build the
// record, note what the slot showed before, hand the record over, then update bubble, index and
// marker. When the write ends, the callback either confirms the save or has saveFailed() undo
// those updates.
void LoadAndSaveMenu::createSave(LoadAndSavePage& p, int indx, bool isAutosave) {
    game::ScreenSeams* g = seams();
    if (g == nullptr || !g->settings()) {
        return;
    }
    game::GameSave record = save::newGameSave(*g, isAutosave, p.pageID, indx);
    g->updateSaveFile(record);
    // Copied before the record is moved away below. The callback passes it to saveFailed(), which
    // uses it to tell whether the slot still shows this very save.
    const std::string path = record.info.path.value_or(std::string());
    const int pageID = p.pageID;
    LoadAndSaveBubbleIcon& bubble = p.saveIcons[indx];
    // What the slot and the newest-save marker showed: a save that does not reach the disk
    // gives them back (an autosave's slot keeps its old file until the new one stands).
    SlotBefore before;
    // A bubble keeps its saveInfo after a deletion, so only an open one has something to give
    // back.
    if (bubble.isOpen) {
        before.info = bubble.saveInfo;
    }
    // A pair of page and slot. For autosaves the settings keep only the slot, so the reserved page
    // is filled in.
    before.marker = isAutosave
                        ? std::make_pair(static_cast<int>(autosaveReservedIndex),
                                         g->settings()->getLastSerializedSaveIndex_autosave())
                        : g->settings()->getLastSerializedSaveIndex_manual();
    // Captures by value, because it runs after this method has returned.
    const auto written = [handle = Self(this), pageID, indx, path, isAutosave,
                          before](const engine::Result<void>& result) {
        game::ScreenSeams* director = game::seamsOf(handle);
        LoadAndSaveMenu* m = handle.get();
        if (result) {
            if (director != nullptr && director->settings()) {
                director->settings()->refreshLatestSave(path, isAutosave);
            }
            if (m != nullptr) {
                // A success ends the run of failures, so the next failure is announced again.
                m->saveProblemSaid_ = false;
            }
            return;
        }
        if (m != nullptr) {
            m->saveFailed(pageID, indx, path, isAutosave, before, result);
        }
    };
    // Turned into text and written off the frame loop; the slot shows the save at once.
    const game::GameSaveDisplayInfo shown = record.info;
    // The record is moved away here; what follows works with shown, the copy made above.
    if (!save::serializeGameSaveInBackground(std::move(record),
                                             &engine::FrameLoop::current()->queue(), written)) {
        g->writeToDebugConsole(fmt::format("The game could not be saved into page {}, slot {}",
                                           p.pageID + 1, indx + 1));
        // Returning here leaves the slot, the stored index and the marker as they were, so there
        // is nothing to undo.
        return;
    }
    bubble.setSaveInfo(shown);
    // Replaces the bubble's load action, so that a click loads the new file and not the one shown
    // before.
    attachLoad(p, indx);
    bubble.show();
    if (engine::Button* slot = p.emptySlotButtons[indx].get()) {
        slot->interactable = false;
        // The keyboard stays where the player was: on the slot, now the bubble.
        if (isOpen && !isAutosave && bubble.button) {
            focusFirst(&bubble.button->gameObject());
        }
    }
    // Stored before the label is refreshed, as refreshNewSaveLabel() reads the index from the
    // settings. This happens before the write is known to have succeeded; on a failure
    // saveFailed() puts the earlier index back.
    g->settings()->saveLastSerializedSaveIndex(p.pageID, indx, isAutosave);
    refreshNewSaveLabel(p, isAutosave);
}

// Undoes what createSave() showed in advance. The message comes first, then the slot, then the
// marker, and slot and marker are restored only if they still belong to the failed save. Messages
// count from 1: page 0, slot 4 is reported as page 1, slot 5.
void LoadAndSaveMenu::saveFailed(int pageID, int indx, const std::string& path, bool isAutosave,
                                 const SlotBefore& before, const engine::Result<void>& result) {
    game::ScreenSeams* director = seams();
    if (director != nullptr) {
        director->writeToDebugConsole(
            fmt::format("The game could not be saved into page {}, slot {}", pageID + 1, indx + 1));
    }
    // Once for a run of failures: a full disk fails every autosave until there is room.
    if (!saveProblemSaid_) {
        saveProblemSaid_ = true;
        if (SaveNotice* notice = SaveNotice::Instance()) {
            // The error is read only when the result is a failure.
            notice->say(!result && result.error().diskFull()
                            ? "Could not save: the disk is full"
                            : "Could not save: the save folder cannot be written");
        }
    }
    LoadAndSavePage* pg = page(pageID);
    if (pg == nullptr) {
        return;
    }
    LoadAndSaveBubbleIcon& b = pg->saveIcons[indx];
    // If a second save went into the slot before the first one's failure arrived, the paths differ
    // and the second save's bubble stays as it is.
    if (!b.isOpen || !b.saveInfo || b.saveInfo->path != path) {
        return;  // the slot has moved on since
    }
    if (before.info) {
        // The same order as in createSave(): details first, then attachLoad(), so that a click
        // loads the earlier file again.
        b.setSaveInfo(*before.info);
        attachLoad(*pg, indx);
    } else {
        // The slot was free before, so it becomes free again.
        b.hide();
        if (engine::Button* slot = pg->emptySlotButtons[indx].get()) {
            slot->interactable = !pg->autosaveReservedPage;
        }
    }
    if (director != nullptr && director->settings()) {
        game::GameSettings& settings = *director->settings();
        const auto now = isAutosave ? std::make_pair(static_cast<int>(autosaveReservedIndex),
                                                     settings.getLastSerializedSaveIndex_autosave())
                                    : settings.getLastSerializedSaveIndex_manual();
        // The index goes back only while it still names the failed save. With {2, 3} failed and
        // {1, 0} before it, {1, 0} is stored again; if a later save has moved the index on, it is
        // kept. An earlier slot below 0 marks no slot and is not written back.
        if (now == std::make_pair(pageID, indx) && before.marker.second >= 0) {
            settings.saveLastSerializedSaveIndex(before.marker.first, before.marker.second,
                                                 isAutosave);
        }
    }
    // Redraws this page only. If the restored marker lies on another page, displayPage() draws it
    // when that page is shown.
    refreshNewSaveLabel(*pg, isAutosave);
}

// Clears every marker on the page and then sets at most one. Autosaves and manual saves each have
// their own newest save, so isAutosave must fit the page that is passed.
void LoadAndSaveMenu::refreshNewSaveLabel(LoadAndSavePage& p, bool isAutosave) {
    for (LoadAndSaveBubbleIcon& bubble : p.saveIcons) {
        bubble.showNewMarker(false);
    }
    game::ScreenSeams* g = seams();
    if (g == nullptr || !g->settings()) {
        return;
    }
    if (isAutosave) {
        const int slot = g->settings()->getLastSerializedSaveIndex_autosave();
        // An index outside the slots, such as -1, marks nothing.
        if (slot >= 0 && slot < LoadAndSavePage::numberOfSlots) {
            p.saveIcons[slot].showNewMarker(true);
        }
        return;
    }
    const auto [pageNr, slot] = g->settings()->getLastSerializedSaveIndex_manual();
    // The newest manual save lies on one page; the other manual pages show no marker.
    if (pageNr == p.pageID && slot >= 0 && slot < LoadAndSavePage::numberOfSlots) {
        p.saveIcons[slot].showNewMarker(true);
    }
}

void LoadAndSaveMenu::Autosave() {
    game::ScreenSeams* g = seams();
    // Null until initPages() has built the pages, in which case no autosave is made.
    LoadAndSavePage* autosaves = page(autosaveReservedIndex);
    if (g == nullptr || !g->settings() || autosaves == nullptr) {
        return;
    }
    const int slot = save::nextAutosaveSlot(*g->settings());
    engine::EngineLog::log("autosaving to slot: " + std::to_string(slot));
    // The new autosave is written first; the slot's old file (any file of the slot: names
    // differ by date and play time) goes only once it stands, so a full disk or a crash in
    // between never leaves the slot empty.
    createSave(*autosaves, slot, true);
}

// Swaps the visible page, then updates the counter and the marker. A number out of range, or the
// page already shown, changes nothing.
void LoadAndSaveMenu::displayPage(int pageNr) {
    if (pageNr < 0 || pageNr >= numberOfPages || pageNr == presentPageIndex) {
        return;
    }
    if (LoadAndSavePage* present = page(presentPageIndex)) {
        if (engine::GameObject* o = present->object.get()) {
            o->setActive(false);
        }
    }
    LoadAndSavePage* next = page(pageNr);
    if (next == nullptr) {
        return;
    }
    if (engine::GameObject* o = next->object.get()) {
        o->setActive(true);
    }
    presentPageIndex = static_cast<std::uint8_t>(pageNr);
    const bool autosave = pageNr == autosaveReservedIndex;
    if (engine::Text* counter = pageCounter_.get()) {
        // The counter counts from 1: page 0 reads 01/10. The reserved page reads Auto instead of a
        // number.
        counter->text = autosave ? std::string("Auto") : fmt::format("{:02}/{:02}", pageNr + 1, 10);
    }
    refreshNewSaveLabel(*next, autosave);
}

// The pages form a ring: after the autosave page comes page 0, and prevPage() goes from page 0
// back to the autosave page.
void LoadAndSaveMenu::nextPage() {
    displayPage(presentPageIndex >= autosaveReservedIndex ? 0 : presentPageIndex + 1);
    focusPage();
}

void LoadAndSaveMenu::prevPage() {
    displayPage(presentPageIndex == 0 ? autosaveReservedIndex : presentPageIndex - 1);
    focusPage();
}

void LoadAndSaveMenu::focusPage() {
    // A page turned by key keeps the keyboard on the page: its first slot or bubble.
    LoadAndSavePage* p = page(presentPageIndex);
    if (p == nullptr || !isOpen) {
        return;
    }
    // Takes the first slot that can hold the focus, in slot order. Free slots on the autosave page
    // are not interactable, so only bubbles count there; with no autosaves yet, the focus stays
    // where it was.
    for (int i = 0; i < LoadAndSavePage::numberOfSlots; ++i) {
        const LoadAndSaveBubbleIcon& bubble = p->saveIcons[i];
        if (bubble.isOpen && bubble.button) {
            focusFirst(&bubble.button->gameObject());
            return;
        }
        if (engine::Button* slot = p->emptySlotButtons[i].get(); slot && slot->isInteractable()) {
            focusFirst(&slot->gameObject());
            return;
        }
    }
}

void LoadAndSaveMenu::show() {
    // Builds the pages if nothing has done so before; later calls return at once.
    initPages();
    if (isOpen) {
        return;
    }
    // Set before focusPage(), which does nothing while the panel counts as closed.
    isOpen = true;
    slidePanel(gameObject(), true, *this, slide_, seams());
    focusPage();
}

void LoadAndSaveMenu::hide() {
    if (AreYouSureDialog* d = dialog_.get()) {
        // Done even when the panel is already closed. It answers an open question with cancel, so
        // that askAbout() neither loads nor deletes.
        d->answer = AreYouSureDialog::ANSWER_CANCEL;
    }
    if (!isOpen) {
        return;
    }
    // With this cleared, the routine of a cancelled question no longer moves the focus when it
    // ends.
    isOpen = false;
    slidePanel(gameObject(), false, *this, slide_, seams());
}

void LoadAndSaveMenu::toggleShowHide() {
    isOpen ? hide() : show();
}

void LoadAndSaveMenu::deleteFocused(engine::GameObject* focused) {
    // The bubble holding the focus (it, or its delete button): as its delete button would,
    // which autosaves do not have.
    LoadAndSavePage* p = page(presentPageIndex);
    if (p == nullptr || focused == nullptr) {
        return;
    }
    for (int i = 0; i < LoadAndSavePage::numberOfSlots; ++i) {
        const LoadAndSaveBubbleIcon& bubble = p->saveIcons[i];
        const engine::GameObject* object = bubble.object.get();
        if (object == nullptr || !bubble.isOpen) {
            continue;
        }
        // Climbs from the focused object towards the root, so that focus on a part inside the
        // bubble also finds the bubble.
        for (const engine::GameObject* o = focused; o != nullptr; o = o->parent()) {
            if (o == object) {
                // An autosave's delete button was switched off by setSaveInfo(), so nothing is
                // clicked for it.
                if (engine::Button* del = bubble.delete_Button.get();
                    del != nullptr && del->gameObject().activeInHierarchy()) {
                    // Goes through the button's own listener, so the same question is asked as for
                    // a click and nothing is deleted directly.
                    del->click();
                }
                // The focus lies in one bubble only, so the search ends here even if that bubble
                // could not be deleted.
                return;
            }
        }
    }
}

// Handles presses while the panel is open. Tab and page keys share the page turning, and each
// handled action is marked as used; the others pass through unchanged.
void LoadAndSaveMenu::onAction(engine::ActionEvent& event) {
    if (!event.down || !isOpen) {
        return;
    }
    switch (event.action) {
        case engine::Action::Cancel:
            hide();
            event.used = true;
            break;
        case engine::Action::TabLeft:
        case engine::Action::PageUp:
            prevPage();
            event.used = true;
            break;
        case engine::Action::TabRight:
        case engine::Action::PageDown:
            nextPage();
            event.used = true;
            break;
        case engine::Action::Delete:
            deleteFocused(event.focused);
            // Marked as used even if no bubble had the focus, so the key counts as handled
            // whenever the panel is open.
            event.used = true;
            break;
        default:
            break;
    }
}

}  // namespace menus
