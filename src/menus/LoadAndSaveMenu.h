// LoadAndSaveMenu: the saves panel of the main menu. Eleven pages of twelve slots: pages 0
// to 9 take manual saves (an empty slot saves at once when pressed), page 10 ("Auto") holds
// the twelve rotating autosaves. A save shows as a bubble in its slot; pressing it loads
// the save, its delete button removes the file, both after the confirmation dialog. The
// menu also writes the story's autosaves, open or not.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Files.h"
#include "engine/core/Routine.h"
#include "engine/ui/Actions.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/GameSave.h"
#include "game/ScreenParts.h"
#include "menus/AreYouSureDialog.h"

namespace menus {

// One slot's bubble: the text of its save, the marker of the newest save, its delete
// button, the header it stands for and what a confirmed press does.
struct LoadAndSaveBubbleIcon {
    engine::Handle<engine::GameObject> object;
    engine::Handle<engine::Button> button;
    engine::Handle<engine::Text> mainText_Text;
    engine::Handle<engine::GameObject> New_Text;
    engine::Handle<engine::Button> delete_Button;
    std::optional<game::GameSaveDisplayInfo> saveInfo;
    std::function<void()> clickAction;
    bool isOpen = false;

    void show();
    void hide();
    bool isVisible() const { return isOpen; }
    void setSaveInfo(const game::GameSaveDisplayInfo& info);
    void setMainText(const game::GameSaveDisplayInfo& info);
    void showNewMarker(bool shown);
    // The file's name and "cannot be read", for a save that failed to load.
    void showDamaged();
};

// The saves that failed to load in this run, by path: their slots say so until the game
// quits, through scene reloads.
std::set<std::string>& damagedSaves();

struct LoadAndSavePage {
    static constexpr std::uint8_t numberOfSlots = 12;
    std::uint8_t pageID = 0;
    bool autosaveReservedPage = false;
    engine::Handle<engine::GameObject> object;
    std::array<engine::Handle<engine::Button>, numberOfSlots> emptySlotButtons{};
    std::array<LoadAndSaveBubbleIcon, numberOfSlots> saveIcons{};
};

// "slot01" to "slot12": the object name of a slot (0-based index).
std::string slotObjectName(int index);

class LoadAndSaveMenu final : public engine::Cloneable<LoadAndSaveMenu>,
                              public game::I_LoadAndSaveMenu,
                              public engine::IActionHandler,
                              public game::UsesScreenSeams {
public:
    static constexpr std::uint8_t numberOfPages = 11;
    static constexpr std::uint8_t autosaveReservedIndex = 10;

    std::string templatePath = "Pages/SaveLoadSlots_Clone";
    std::string pageCounterPath = "Header/PageCounter";
    std::string dialogPath = "AreYouSureDialog";
    std::string nextBtnPath = "Header/NextBtn";
    std::string prevBtnPath = "Header/PrevBtn";
    std::string closeBtnPath = "Header/CloseBtn";

    static LoadAndSaveMenu* Instance();

    void show();
    void hide();
    void toggleShowHide();
    void nextPage();
    void prevPage();
    void displayPage(int pageNr);
    // Builds the pages from the save files, once per scene.
    void initPages();
    void Autosave() override;

    void createSave(LoadAndSavePage& page, int indx, bool isAutosave);
    void deleteSaveFile(LoadAndSavePage& page, int indx);
    void refreshNewSaveLabel(LoadAndSavePage& page, bool isAutosave);

    bool isOpen = false;
    std::uint8_t presentPageIndex = 0;
    std::vector<LoadAndSavePage>& pages() { return pages_; }
    AreYouSureDialog* dialog() const { return dialog_.get(); }
    engine::Text* pageCounter() const { return pageCounter_.get(); }

    // Cancel closes the menu; the page actions turn pages.
    void onAction(engine::ActionEvent& event) override;

protected:
    void awake() override;

private:
    using Self = engine::Handle<LoadAndSaveMenu>;
    void initPage(LoadAndSavePage& page,
                  const std::map<std::pair<int, int>, game::GameSaveDisplayInfo>& saves);
    void attachLoad(LoadAndSavePage& page, int indx);
    // What a slot showed before a save into it: its header and the newest-save marker.
    struct SlotBefore {
        std::optional<game::GameSaveDisplayInfo> info;
        std::pair<int, int> marker{-1, -1};
    };
    // A save that did not reach the disk: the slot and the marker go back, and the player
    // is told once for a run of failures.
    void saveFailed(int pageID, int indx, const std::string& path, bool isAutosave,
                    const SlotBefore& before, const engine::Result<void>& result);
    LoadAndSavePage* page(int pageID);
    // The question about a bubble (load or delete), and on yes what it asked about.
    static engine::Routine askAbout(Self self, bool load, int pageID, int indx);
    void focusPage();
    void focusSlot(int pageID, int indx);
    void deleteFocused(engine::GameObject* focused);

    std::vector<LoadAndSavePage> pages_;
    engine::Handle<engine::GameObject> template_;
    engine::Handle<engine::Text> pageCounter_;
    engine::Handle<AreYouSureDialog> dialog_;
    bool built_ = false;
    bool saveProblemSaid_ = false;
    engine::RoutineId slide_ = 0;
};

}  // namespace menus
