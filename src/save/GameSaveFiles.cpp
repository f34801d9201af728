// Save files and their names.
#include "save/GameSaveFiles.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <type_traits>

#include <fmt/format.h>

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Numbers.h"
#include "game/GameSettings.h"
#include "save/GameSaveXml.h"
#include "save/SaveTime.h"
#include "save/SaveWriter.h"

namespace save {

namespace {

// Carries a game record to disk and back, and gives each save a 17-digit name that repeats its
// header, so a folder can be listed without opening its files. makeDisplayInfo builds that name
// and the path, serializeGameSaveXml makes the text, and writeSaveFileText or the shared
// SaveWriter stores it. Loading runs the other way: size check, parse, clamping of numbers, then
// the header is taken again from the file name. Listing, slot clearing and the search for the
// newest save pass names through quickFileNameValidator first. The settings, when given, learn the
// latest save only after a write or load succeeds.
bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

constexpr std::string_view extension = ".save";
// The limit is 64 MiB, or 67,108,864 bytes. It is compared with the size on disk before the text
// is read, so an oversized file is refused without being held in memory.
constexpr std::size_t maxSaveFileBytes = 64 * 1024 * 1024;
const std::string dots(38, '.');

// With no game instance the message is dropped here; the callers write it to the engine log first,
// so the reason is kept either way.
void reportToConsole(const std::string& message) {
    if (game::Game* director = game::Game::Instance()) {
        director->writeToDebugConsole(message);
    }
}

// Cuts the ending only where it closes the name and returns other names whole, so the validator
// and the header reader accept a name with or without it.
std::string withoutExtension(const std::string& name) {
    return name.ends_with(extension) ? name.substr(0, name.size() - extension.size()) : name;
}

std::string fileNameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

}  // namespace

// The closing slash is part of the result callers rely on: makeDisplayInfo appends the file name
// straight after it.
std::string saveFolderPath(const std::string& persistantDataFolderPath) {
    return persistantDataFolderPath + "/Saves/";
}

std::string demoSaveFolderPath(const std::string& persistantDataFolderPath) {
    std::string path = persistantDataFolderPath;
    const std::string from = "ProjectKelvane";
    const std::string to = "KelvaneLostPhoneVisualNovelDemo";
    // The search resumes after the inserted text, so a replacement is not scanned again. The old
    // name has 14 characters and the new one 31: a match at 6 is replaced and the next search
    // starts at 37.
    for (std::size_t at = path.find(from); at != std::string::npos;
         at = path.find(from, at + to.size())) {
        path.replace(at, from.size(), to);
    }
    return path + "/Saves/";
}

game::GameSaveDisplayInfo makeDisplayInfo(const std::string& saveFilesFolderPath,
                                          const game::SaveTimeStamp& timeStamp,
                                          game::SavePosition pageSlot, int playtime_minutes,
                                          int currChapter, bool autosave) {
    game::GameSaveDisplayInfo info;
    info.timeStamp = timeStamp;
    info.pos = pageSlot;
    info.playtime_minutes = playtime_minutes;
    info.currChapter = currChapter;
    info.autosave = autosave;
    // The path comes last because toNameString reads the fields set above; set earlier, it would
    // name the save after default values. Changing a field afterwards leaves the path with the old
    // name.
    info.path = saveFilesFolderPath + toNameString(info) + std::string(extension);
    return info;
}

std::string toNameString(const game::GameSaveDisplayInfo& info) {
    // Every field is kept to its digits, so the name always has its 17 characters and the
    // save its slot; a play time or chapter at its limit is read from the record itself.
    const LocalFields date = localFields(info.timeStamp);
    // Day, month, year, play time, page, slot, autosave mark and chapter take 2+2+2+4+2+2+1+2
    // digits. A manual save of 5 March 2024 after 75 minutes, on page 3, slot 4, in chapter 2, is
    // named 05032400750304002. displayInfoFromFileName reads the same offsets, so a change of
    // width or order has to be made in both.
    return fmt::format("{:02}{:02}{:02}{:04}{:02}{:02}{}{:02}", date.day, date.month,
                       date.year % 100, std::clamp(info.playtime_minutes, 0, maxNamedPlaytime),
                       std::clamp<long>(std::lround(info.pos.x), 0, 99),
                       std::clamp<long>(std::lround(info.pos.y), 0, 99), info.autosave ? 1 : 0,
                       std::clamp(info.currChapter, 0, maxNamedChapter));
}

// Reads the fields from left to right and stops at the first that fails, leaving it and those
// after it at their starting values. The fields read before it are kept, and the one failure is
// logged with the name.
game::GameSaveDisplayInfo displayInfoFromFileName(const std::string& fileName,
                                                  const std::string& fileFullPath) {
    game::GameSaveDisplayInfo info;
    info.timeStamp = nowWithOffset();
    info.pos = {9, 0};
    info.path = fileFullPath;
    const std::string name = withoutExtension(fileName);
    // Each field is its digits alone: a sign or a space would give a negative play time or
    // slot that no save was written with.
    const auto number = [&name](std::size_t at, std::size_t count) {
        // The bound is tested before substr, which throws when its start lies past the end; a
        // short name thus gives an empty optional.
        if (at + count > name.size()) {
            return std::optional<std::int32_t>{};
        }
        const std::string_view field = std::string_view(name).substr(at, count);
        if (!allDigits(field)) {
            return std::optional<std::int32_t>{};
        }
        return engine::parseInt32(field);
    };
    std::string failure;
    const auto day = number(0, 2);
    const auto month = number(2, 2);
    const auto year = number(4, 2);
    // The name holds two year digits, read as 2000 to 2099, and no time of day, so the time stamp
    // becomes local midnight: 050324 is the start of 5 March 2024. All three numbers must be
    // present before they are dereferenced.
    const auto midnight =
        day && month && year ? localMidnight(2000 + *year, *month, *day) : std::nullopt;
    if (!midnight) {
        failure = "the name holds no valid date";
    } else {
        info.timeStamp = *midnight;
        if (const auto playtime = number(6, 4)) {
            info.playtime_minutes = *playtime;
            const auto page = number(10, 2);
            const auto slot = number(12, 2);
            if (page && slot) {
                info.pos = {static_cast<float>(*page), static_cast<float>(*slot)};
                if (const auto autosave = number(14, 1)) {
                    info.autosave = *autosave != 0;
                    if (const auto chapter = number(15, 2)) {
                        info.currChapter = *chapter;
                    } else {
                        failure = "the name holds no chapter";
                    }
                } else {
                    failure = "the name holds no autosave mark";
                }
            } else {
                failure = "the name holds no page and slot";
            }
        } else {
            failure = "the name holds no play time";
        }
    }
    if (!failure.empty()) {
        engine::EngineLog::error(failure + "\ninput: " + fileName);
    }
    return info;
}

// Tests the form only: 17 digits once the ending is gone. Whether the first six make a real date
// is found out later, in displayInfoFromFileName.
bool quickFileNameValidator(const std::string& fname) {
    const std::string name = withoutExtension(fname);
    if (name.size() != 17 || !allDigits(name)) {
        return false;  // digits only: "+1234567890123456" would hide the real save of a slot
    }
    // Seventeen zeros would pass the digit test, but day 00 of month 00 is no date.
    return name.find_first_not_of('0') != std::string::npos;
}

std::string ToString(const game::GameSaveDisplayInfo& info) {
    const int minutes = info.playtime_minutes;
    // Hours appear from 60 minutes on, and the rest is not padded: 59 gives 59min, 60 gives 1h0min
    // and 125 gives 2h5min.
    const std::string playtime = minutes >= 60 ? fmt::format("{}h{}min", minutes / 60, minutes % 60)
                                               : fmt::format("{}min", minutes);
    const LocalFields date = localFields(info.timeStamp);
    // The date is shown month first, while the file name puts the day first.
    return std::string(info.autosave ? "AutoSave" : "ManualSave") + dots + "\n" +
           "Chapter: " + std::to_string(info.currChapter) + dots + "\n" + "Playtime: " + playtime +
           dots + "\n" + fmt::format("Date: {}/{}/{:04}", date.month, date.day, date.year) + dots;
}

// If counts ran from 1 to 100 over 12 slots, count 100 would take slot 3 and the next count of 1
// slot 0, overwriting count 97 while the older count 89 stayed in slot 4. A wrap at a multiple of
// the slot count keeps the oldest autosave next in line.
static_assert(game::GameSettings::autosaveRotation == autosaveSlots &&
                  game::GameSettings::autosaveCountWrap % autosaveSlots == 0,
              "the autosave counter wraps where the slot ring does");

// Counts start at 1 and slots at 0, hence the subtraction: count 1 gives slot 0, count 12 slot 11
// and count 13 slot 0 again. Each call advances the counter, so call it once for each autosave.
int nextAutosaveSlot(game::GameSettings& settings) {
    return (settings.incrementAutosaveCount() - 1) % autosaveSlots;
}

// Fills only the header, path included; nothing is written to disk. The path is fixed here from
// the present time and play time, so the record keeps its file name however long it takes to fill.
game::GameSave newGameSave(const game::I_SavesSeam& director, bool isAutosave, int savePage,
                           int saveSlot) {
    game::GameSave save;
    save.info = makeDisplayInfo(
        saveFolderPath(director.persistantDataFolderPath()), nowWithOffset(),
        {static_cast<float>(savePage), static_cast<float>(saveSlot)},
        static_cast<int>(director.playTimeInMinutes()), director.chapter(), isAutosave);
    return save;
}

// The folder must exist before atomicWrite runs; a failure to make it is returned as it is and
// nothing is written.
engine::Result<void> writeSaveFileText(const std::string& path, std::string_view text) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // A bare file name has no parent path, so there is no folder to make and the write goes ahead.
    if (!folder.empty() && !engine::folderExists(folder)) {
        if (engine::Result<void> made = engine::createFolder(folder); !made) {
            return made;
        }
    }
    return engine::atomicWrite(path, text);
}

namespace {

// Returns false in every case, so a caller can report and fail in one statement.
bool saveFailed(const std::string& why) {
    const std::string message = "GameSave failed to serialize itself: " + why;
    engine::EngineLog::error(message);
    reportToConsole(message);
    return false;
}

// The record as its file's text, or none (the reason logged and on the console).
std::optional<std::string> saveFileText(const game::GameSave& save) {
    // The path is tested before the record is turned into text; serializeGameSave dereferences it
    // without a test of its own once this function has returned a text.
    if (!save.info.path || save.info.path->empty()) {
        saveFailed("the save has no path");
        return std::nullopt;
    }
    engine::Result<std::string> xml = serializeGameSaveXml(save);
    if (!xml) {
        saveFailed(xml.error().message);
        return std::nullopt;
    }
    return std::move(*xml);
}

}  // namespace

// Does the whole work on the calling thread and returns once the file is written or has failed.
// serializeGameSaveInBackground is the variant that leaves the XML and the disk to the writer.
bool serializeGameSave(const game::GameSave& save, game::GameSettings* settings) {
    const std::optional<std::string> xml = saveFileText(save);
    if (!xml) {
        return false;
    }
    if (engine::Result<void> written = writeSaveFileText(*save.info.path, *xml); !written) {
        return saveFailed(written.error().message);
    }
    // Reached only after the write succeeded, so a failed save does not replace the latest one in
    // the settings.
    if (settings != nullptr) {
        settings->refreshLatestSave(*save.info.path, save.info.autosave);
    }
    return true;
}

bool serializeGameSaveInBackground(game::GameSave save, engine::MainThreadQueue* queue,
                                   std::function<void(const engine::Result<void>& result)> done) {
    if (!save.info.path || save.info.path->empty()) {
        return saveFailed("the save has no path");
    }
    // The record holds values only, but for the clips it names: those are the frame loop's
    // (their text is their tag and path), so the snapshot leaves them behind.
    if (save.loadedAudio) {
        for (game::AudioClipInfo& clip : *save.loadedAudio) {
            clip.clip.reset();
        }
    }
    // Path, autosave mark, page and slot are copied out before the record is moved into the lambda
    // below; read after the move, they could be empty.
    const std::string path = *save.info.path;
    const bool autosave = save.info.autosave;
    // Pages and slots are held as floats. Rounding gives the same whole number as toNameString and
    // deleteSlotFiles use, where a cast would turn 2.9999 into 2.
    const auto page = static_cast<int>(std::lround(save.info.pos.x));
    const auto slot = static_cast<int>(std::lround(save.info.pos.y));
    // The lambda owns the record, so the XML can be made later without touching the caller's game
    // state.
    SaveWriter::MakeText text = [record = std::move(save)] {
        return serializeGameSaveXml(record);
    };
    // Autosaves of one slot have differing names, as date and play time are part of them, so the
    // writer is also told the folder, page and slot. A manual save goes only to its own path.
    if (autosave) {
        SaveWriter::instance().writeReplacingSlot(
            path, std::move(text), std::filesystem::path(path).parent_path().string(), page, slot,
            queue, std::move(done));
    } else {
        SaveWriter::instance().write(path, std::move(text), queue, std::move(done));
    }
    // True means the record was handed over, not that it is on disk; that result goes to done. The
    // settings are not touched on this path, so the caller has to record the latest save itself.
    return true;
}

// Changes the record in place and returns the messages without logging them, because each caller
// puts its own prefix on them.
std::vector<std::string> keepSaveNumbersInRange(game::GameSave& save) {
    std::vector<std::string> changed;
    // A float that is NaN or infinite becomes the fallback, since clamp cannot mend a NaN; then
    // the value is clamped. A volume of 1.5 becomes 1, a NaN volume 1 and a line of -3 becomes 0.
    const auto keep = [&changed](auto& value, auto low, auto high, auto fallback,
                                 const std::string& what) {
        using T = std::remove_reference_t<decltype(value)>;
        const auto before = value;
        if constexpr (std::is_floating_point_v<T>) {
            if (!std::isfinite(value)) {
                value = static_cast<T>(fallback);
            }
        }
        value = std::clamp(value, static_cast<T>(low), static_cast<T>(high));
        // Written as a negated equality so that a NaN, which equals nothing, is reported along
        // with its replacement.
        if (!(before == value)) {
            changed.push_back(fmt::format("{} {} is kept to {}", what, before, value));
        }
    };
    constexpr float noLimit = std::numeric_limits<float>::max();
    constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
    keep(save.info.playtime_minutes, 0, most, 0, "the play time");
    keep(save.info.currChapter, 0, most, 0, "the chapter");
    keep(save.info.pos.x, 0.0f, noLimit, 0.0f, "the save page");
    keep(save.info.pos.y, 0.0f, noLimit, 0.0f, "the save slot");
    if (save.audioChannelsStatus) {
        for (game::AudioChannelInfo& c : *save.audioChannelsStatus) {
            const std::string name = "audio channel " + c.cmdNameTag.value_or("?");
            // The channels play pitches below 2 and volumes of 0 to 1.
            if (!std::isfinite(c.pitch) || c.pitch <= 0 || c.pitch >= 2) {
                // A pitch out of range goes back to the normal 1 rather than to the nearest limit,
                // as 0 and 2 are themselves excluded. The message is built first, while the old
                // value is still there.
                changed.push_back(fmt::format("{}'s pitch {} is kept to 1", name, c.pitch));
                c.pitch = 1;
            }
            keep(c.vol, 0.0f, 1.0f, 1.0f, name + "'s volume");
            keep(c.currTime, 0.0f, noLimit, 0.0f, name + "'s time");
        }
    }
    if (save.cmdScriptPositions) {
        for (script::cmdScriptPosition& p : *save.cmdScriptPositions) {
            keep(p.presentLine, 0, most, 0, p.cmdScriptPath + "'s line");
            keep(p.lineBeforePresent, 0, most, 0, p.cmdScriptPath + "'s line before");
        }
    }
    keep(save.cmdScriptInterpreterState.counter_InterpretedCommands, 0, most, 0,
         "the command counter");
    keep(save.cmdScriptInterpreterState.curlyBracketsPairCounter, 0, most, 0, "the brace counter");
    if (save.dialog) {
        for (auto& [owner, panel] : *save.dialog) {
            keep(panel.unreadMsgCount, 0, most, 0, owner + "'s unread count");
        }
    }
    // Here -1 is allowed and is also the lower limit, so a value such as -7 becomes -1 and not 0.
    keep(save.currentResultPlayerChoice, std::int16_t{-1}, std::numeric_limits<std::int16_t>::max(),
         std::int16_t{-1}, "the last choice");
    return changed;
}

std::shared_ptr<game::GameSave> deSerializeGameSave(const std::string& fileName,
                                                    game::GameSettings* settings) {
    // An empty name or a missing file gives null without a log entry; the failures below go
    // through fail, which logs them.
    if (fileName.empty() || !engine::fileExists(fileName)) {
        return nullptr;
    }
    const auto fail = [](const std::string& why) -> std::shared_ptr<game::GameSave> {
        const std::string message = "GameSave failed to load: " + why;
        engine::EngineLog::error(message);
        reportToConsole(message);
        return nullptr;
    };
    // With an error code, file_size reports a failure through it instead of throwing; ec is tested
    // first, because the size means nothing after an error.
    std::error_code ec;
    const auto size = std::filesystem::file_size(fileName, ec);
    if (ec || size > maxSaveFileBytes) {
        return fail(ec ? ec.message() : fileName + " is larger than any save");
    }
    const engine::Result<std::string> text = engine::readWholeFile(fileName);
    if (!text) {
        return fail("cannot read " + fileName);
    }
    engine::Result<game::GameSave> record = parseGameSaveXml(*text);
    if (!record) {
        return fail(fileName + ": " + record.error().message);
    }
    if (!record->cmdScriptPositions || record->cmdScriptPositions->empty()) {
        // Loaded, it would restart the story at its first line with the save's flags.
        return fail(fileName + ": the save holds no script position; it is damaged");
    }
    for (const std::string& change : keepSaveNumbersInRange(*record)) {
        engine::EngineLog::warning("GameSave " + fileName + ": " + change);
    }
    // Copied after the clamping above and before the file name's header replaces it, so the values
    // taken back below are already in range.
    const game::GameSaveDisplayInfo own = record->info;
    record->info = displayInfoFromFileName(fileNameOf(fileName), fileName);
    // A name keeps a play time and a chapter only up to its digits; at that limit the
    // record's own header says what they were.
    if (record->info.playtime_minutes >= maxNamedPlaytime) {
        // A play time of 12000 minutes is named 9999; the record's own 12000 is put back here.
        // Below the limit the name's value stands.
        record->info.playtime_minutes = own.playtime_minutes;
    }
    if (record->info.currChapter >= maxNamedChapter) {
        record->info.currChapter = own.currChapter;
    }
    if (settings != nullptr) {
        settings->refreshLatestSave(fileName, record->info.autosave);
    }
    return std::make_shared<game::GameSave>(std::move(*record));
}

std::map<std::pair<int, int>, game::GameSaveDisplayInfo> loadSaveFiles(const std::string& path) {
    std::map<std::pair<int, int>, game::GameSaveDisplayInfo> found;
    // A folder that cannot be made is logged and the listing still runs.
    if (!engine::folderExists(path)) {
        if (engine::Result<void> made = engine::createFolder(path); !made) {
            engine::EngineLog::error("No save folder: " + made.error().message);
        }
    }
    for (const std::string& file :
         engine::listFiles(path, "*.save", engine::ListDepth::ThisFolder)) {
        const std::string name = fileNameOf(file);
        if (!quickFileNameValidator(name)) {
            continue;
        }
        game::GameSaveDisplayInfo info = displayInfoFromFileName(name, file);
        const std::pair<int, int> key{static_cast<int>(std::lround(info.pos.x)),
                                      static_cast<int>(std::lround(info.pos.y))};
        // try_emplace leaves an existing entry alone, so when two files claim one page and slot,
        // the one listed first is shown.
        found.try_emplace(key, std::move(info));
    }
    return found;
}

// Page and slot are read from each file's name, not from its contents, so a damaged save is
// cleared from its slot too. A name the validator refuses is left in place.
void deleteSlotFiles(const std::string& folder, int page, int slot, const std::string& keep) {
    if (!engine::folderExists(folder)) {
        return;
    }
    for (const std::string& file : engine::listFiles(folder, "*.save")) {
        const std::string name = fileNameOf(file);
        if (!quickFileNameValidator(name)) {
            continue;
        }
        const game::GameSaveDisplayInfo info = displayInfoFromFileName(name, file);
        // The new file is recognised by name alone, so keep may spell its folder differently from
        // the listing.
        if (std::lround(info.pos.x) == page && std::lround(info.pos.y) == slot &&
            std::filesystem::path(file).filename() != std::filesystem::path(keep).filename()) {
            deleteSaveFile(file);
        }
    }
}

void deleteSaveFile(const std::string& fileName) {
    if (!engine::fileExists(fileName)) {
        engine::EngineLog::log("File " + fileName + " not found, could not be deleted");
        return;
    }
    if (engine::Result<void> deleted = engine::deleteFile(fileName); !deleted) {
        engine::EngineLog::error("File " + fileName + " could not be deleted :( \n" +
                                 deleted.error().message);
    }
}

// One save that cannot be moved does not stop the others: the loop goes on and the result turns
// false. An origin without saves gives true.
bool moveSaveFiles(const std::string& pathOrigin, const std::string& pathDestiny) {
    if (pathOrigin == pathDestiny) {
        return true;
    }
    // Both folders are made if missing, and a failure for either ends the call before a file is
    // touched.
    for (const std::string& folder : {pathOrigin, pathDestiny}) {
        if (!engine::folderExists(folder)) {
            if (engine::Result<void> made = engine::createFolder(folder); !made) {
                engine::EngineLog::error("Save files not moved: " + made.error().message);
                return false;
            }
        }
    }
    bool allMoved = true;
    for (const std::string& file :
         engine::listFiles(pathOrigin, "*.save", engine::ListDepth::ThisFolder)) {
        const std::string target = (std::filesystem::path(pathDestiny) / fileNameOf(file)).string();
        // Never over a save that is there: the one that stays where it was is logged.
        if (engine::fileExists(target)) {
            engine::EngineLog::warning("Save " + file + " not moved: " + target +
                                       " already exists; it stays where it is");
            allMoved = false;
            continue;
        }
        // Written as any save is (a whole new file or none), and the original deleted only
        // once the copy stands.
        const engine::Result<std::string> bytes = engine::readWholeFile(file);
        // An unreadable file becomes an error of the same type as a failed write, so one test
        // below covers both and the original stays.
        const engine::Result<void> written = bytes
                                                 ? engine::atomicWrite(target, *bytes)
                                                 : engine::Result<void>(engine::fail("unreadable"));
        if (!written) {
            engine::EngineLog::error("Save " + file + " not moved: " + written.error().message);
            allMoved = false;
            continue;
        }
        // A failed delete does not clear allMoved, since the save has arrived. A later move finds
        // the target taken and leaves the old file where it is.
        if (engine::Result<void> deleted = engine::deleteFile(file); !deleted) {
            // The copy stands; the old file only takes room.
            engine::EngineLog::warning("Save " + file +
                                       " moved but not deleted: " + deleted.error().message);
        }
    }
    return allMoved;
}

std::shared_ptr<game::GameSave> SaveFileReader::deSerializeGameSave(const std::string& path,
                                                                    game::GameSettings* settings) {
    // The namespace is needed: without it the name would find this member and call it again
    // without end.
    return save::deSerializeGameSave(path, settings);
}

std::shared_ptr<game::GameSave> SaveFileReader::readBack(const game::GameSave& record) {
    return readBackGameSave(record);
}

// Unlike loading from disk, this keeps the header the XML gave, with its time of day, and does not
// ask for a script position. Only what the XML holds comes back, so loaded clips return as tag and
// path.
std::shared_ptr<game::GameSave> readBackGameSave(const game::GameSave& record) {
    const engine::Result<std::string> text = serializeGameSaveXml(record);
    if (!text) {
        engine::EngineLog::error("GameSave failed to read back: " + text.error().message);
        return nullptr;
    }
    engine::Result<game::GameSave> read = parseGameSaveXml(*text);
    if (!read) {
        engine::EngineLog::error("GameSave failed to read back: " + read.error().message);
        return nullptr;
    }
    // The same clamping as for a loaded file, so a number that is out of range comes back here as
    // it would from disk.
    for (const std::string& change : keepSaveNumbersInRange(*read)) {
        engine::EngineLog::warning("GameSave read back: " + change);
    }
    return std::make_shared<game::GameSave>(std::move(*read));
}

std::shared_ptr<game::GameSave> newestReadableSave(const std::string& folder,
                                                   game::GameSettings* settings) {
    struct Candidate {
        std::filesystem::file_time_type written;
        std::string path;
    };
    // Write times are read once, before sorting, so the comparison stays consistent even if a file
    // changes meanwhile. A file whose time cannot be read is left out.
    std::vector<Candidate> candidates;
    for (const std::string& file : engine::listFiles(folder, "*.save")) {
        std::error_code ec;
        const auto written = std::filesystem::last_write_time(file, ec);
        if (!ec && quickFileNameValidator(fileNameOf(file))) {
            candidates.push_back({written, file});
        }
    }
    // Newest first; of two written in the same instant, the later name (the later day).
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.written != b.written ? a.written > b.written : a.path > b.path;
    });
    // Each candidate is loaded in full, so the first success is also the one recorded in the
    // settings; failures do not touch them.
    for (const Candidate& c : candidates) {
        if (std::shared_ptr<game::GameSave> save = deSerializeGameSave(c.path, settings)) {
            engine::EngineLog::warning("The latest save could not be read; resuming " + c.path +
                                       ", the newest save that can");
            return save;
        }
    }
    return nullptr;
}

std::shared_ptr<game::GameSave> SaveFileReader::newestReadableSave(
    const std::string& persistantDataFolderPath, game::GameSettings* settings) {
    // Takes the data folder and adds the saves folder itself, where the free function expects the
    // saves folder.
    return save::newestReadableSave(saveFolderPath(persistantDataFolderPath), settings);
}

}  // namespace save
