// Save files: the folders, the 17-character names that carry each save's header, writing
// and reading records, listing, deleting and moving files, and the slot text of the menu.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Files.h"
#include "game/Game.h"
#include "game/GameSave.h"

namespace game {
class GameSettings;
}
namespace engine {
class MainThreadQueue;
}

namespace save {

constexpr int autosavePage = 10;
constexpr int autosaveSlots = 12;
// What a file name's fields can hold.
constexpr int maxNamedPlaytime = 9999;
constexpr int maxNamedChapter = 99;

std::string saveFolderPath(const std::string& persistantDataFolderPath);
std::string demoSaveFolderPath(const std::string& persistantDataFolderPath);

// GameSaveDisplayInfo(saveFilesFolderPath, timeStamp, pageSlot, playtime, chapter, autosave).
game::GameSaveDisplayInfo makeDisplayInfo(const std::string& saveFilesFolderPath,
                                          const game::SaveTimeStamp& timeStamp,
                                          game::SavePosition pageSlot, int playtime_minutes,
                                          int currChapter, bool autosave);
std::string toNameString(const game::GameSaveDisplayInfo& info);
// The header read from a file name; fields that do not parse stay as they were (the
// present moment and page 9, slot 0) and the reason is logged.
game::GameSaveDisplayInfo displayInfoFromFileName(const std::string& fileName,
                                                  const std::string& fileFullPath);
bool quickFileNameValidator(const std::string& fname);
// The text of a menu slot.
std::string ToString(const game::GameSaveDisplayInfo& info);

// The slot of the next autosave on the autosave page: the twelve latest are kept.
int nextAutosaveSlot(game::GameSettings& settings);

// A new record for the director to fill: now, the director's play time and chapter.
game::GameSave newGameSave(const game::I_SavesSeam& director, bool isAutosave, int savePage,
                           int saveSlot);

// Writes a save file's text, making its folder first, replacing the file atomically.
engine::Result<void> writeSaveFileText(const std::string& path, std::string_view text);
// Writes the record to its info.path, replacing the file atomically; on success records
// it as the latest save (and autosave). The settings, when given, take the pointers.
bool serializeGameSave(const game::GameSave& save, game::GameSettings* settings);
// Hands the record, a snapshot of the game, to the save writer, which turns it into its
// file's text and writes it off the frame loop: `done` runs on the frame loop of `queue`
// once the file is on disk, or could not be written. False at once (and logged) when the
// record has no file to go to. An autosave replaces the other files of its slot once it
// stands (never before).
bool serializeGameSaveInBackground(game::GameSave save, engine::MainThreadQueue* queue,
                                   std::function<void(const engine::Result<void>& result)> done);
// Reads a record, or none; on success records the file as the latest save.
// Keeps every number of a record read from a file to what the game can use: finite, in
// range (a NaN volume or a negative line would reach the mixer and the runner). Returns
// what it changed, a line each, for the log.
std::vector<std::string> keepSaveNumbersInRange(game::GameSave& save);
std::shared_ptr<game::GameSave> deSerializeGameSave(const std::string& fileName,
                                                    game::GameSettings* settings);

// The header of each valid save file in the folder, by (page, slot); the first file found
// for a slot wins. Makes the folder when it is missing.
std::map<std::pair<int, int>, game::GameSaveDisplayInfo> loadSaveFiles(const std::string& path);
void deleteSaveFile(const std::string& fileName);
// Deletes every save file of a slot, before a new save takes it (the autosave rotation):
// names differ by date and play time, so the new file would not replace the old one.
// `keep`, when given, is the slot's new file, which stays.
void deleteSlotFiles(const std::string& folder, int page, int slot, const std::string& keep = {});
// Moves every save of a folder into another, each written whole or not at all, the original
// deleted once its copy stands; a save whose name is taken stays where it is. False (and
// logged) when any save was not moved.
bool moveSaveFiles(const std::string& pathOrigin, const std::string& pathDestiny);

// The newest save of the folder (by the time its file was written) that reads, or none;
// each one that does not is logged and the next older tried.
std::shared_ptr<game::GameSave> newestReadableSave(const std::string& folder,
                                                   game::GameSettings* settings);

// The director's reader of save files.
class SaveFileReader final : public game::GameSaveSource {
public:
    std::shared_ptr<game::GameSave> deSerializeGameSave(const std::string& path,
                                                        game::GameSettings* settings) override;
    std::shared_ptr<game::GameSave> newestReadableSave(const std::string& persistantDataFolderPath,
                                                       game::GameSettings* settings) override;
    std::shared_ptr<game::GameSave> readBack(const game::GameSave& record) override;
};

// The record through a save file's text and back, as loading its file would give it; none
// (and logged) when it does not read.
std::shared_ptr<game::GameSave> readBackGameSave(const game::GameSave& record);

}  // namespace save
