// Save files: names and headers, the validator, listing, writing over a previous save,
// deleting, moving, the slot text, autosave slots and the director's start from a file.
#include <gtest/gtest.h>

#include <limits>

#include <filesystem>

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Preferences.h"
#include "game/DirectorHarness.h"
#include "game/GameSettings.h"
#include "save/GameSaveFiles.h"
#include "save/SaveTime.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

using namespace save;
using testing_support::LogCapture;
using testing_support::TempFolder;

// Adds twelve hours to local midnight. Where the clocks change that night the result is 11:00 or
// 13:00, still on the same date, and the date is all that a file name keeps.
game::SaveTimeStamp localNoon(int y, int m, int d) {
    game::SaveTimeStamp t = *localMidnight(y, m, d);
    t.utc += std::chrono::hours(12);
    return t;
}

// A name is 17 digits: day, month, year (two each), play time in minutes (four), page, slot (two
// each), autosave (one), chapter (two). So 12022101250307002 is 12 February 2021, 125 minutes,
// page 3, slot 7, a manual save, chapter 2. The last case fills the play time and chapter fields
// to their limits.
TEST(SaveFiles, FileNamesAndHeadersBothWays) {
    struct Case {
        int y, m, d, playtime, page, slot, chapter;
        bool autosave;
        const char* name;
    };
    for (const Case& c : {Case{2021, 3, 5, 9, 0, 0, 1, false, "05032100090000001"},
                          Case{2021, 2, 12, 125, 3, 7, 2, false, "12022101250307002"},
                          Case{2030, 12, 31, 9999, 10, 11, 99, true, "31123099991011199"}}) {
        // A position holds the page as x and the slot as y, both floats, hence the casts.
        const auto info = makeDisplayInfo("/s/Saves/", localNoon(c.y, c.m, c.d),
                                          {static_cast<float>(c.page), static_cast<float>(c.slot)},
                                          c.playtime, c.chapter, c.autosave);
        EXPECT_EQ(toNameString(info), c.name);
        EXPECT_EQ(info.path, std::string("/s/Saves/") + c.name + ".save");

        // The path of the header is the second argument as given; it is not put together from the
        // name.
        const auto header = displayInfoFromFileName(std::string(c.name) + ".save", "/full/path");
        const LocalFields date = localFields(header.timeStamp);
        // The info was made at noon but comes back at 00:00, since the name has no room for the
        // time of day.
        EXPECT_EQ(std::make_tuple(date.year, date.month, date.day, date.hour, date.minute),
                  std::make_tuple(c.y, c.m, c.d, 0, 0));
        EXPECT_EQ(header.playtime_minutes, c.playtime);
        EXPECT_EQ(header.pos,
                  (game::SavePosition{static_cast<float>(c.page), static_cast<float>(c.slot)}));
        EXPECT_EQ(header.autosave, c.autosave);
        EXPECT_EQ(header.currChapter, c.chapter);
        EXPECT_EQ(header.path, "/full/path");
    }
}

TEST(SaveFiles, HeaderOfAnImpossibleDateKeepsWhatWasParsed) {
    LogCapture log;
    const auto header = displayInfoFromFileName("31022100090305001.save", "/p");
    // 31 February stops the parsing at the date, so the page 3 and slot 5 further on are never
    // reached. The position {9, 0} is the one a header starts with.
    EXPECT_EQ(header.pos, (game::SavePosition{9, 0}));
    EXPECT_TRUE(log.contains(engine::LogKind::Error, "\ninput: 31022100090305001.save"));
}

// A field with a sign or a space is no number: the header keeps what it had before it.
TEST(SaveFiles, HeaderFieldsAreDigitsOnly) {
    LogCapture log;
    // The date reads well as 12 May 2021, but the play time field is "-020". A number parser that
    // took signs would accept it as minus 20; here it ends the parsing.
    const auto header = displayInfoFromFileName("120521-0200-1 5001.save", "/p");
    EXPECT_EQ(header.playtime_minutes, 0);
    EXPECT_EQ(header.pos, (game::SavePosition{9, 0}));
    EXPECT_TRUE(log.contains(engine::LogKind::Error, "the name holds no play time"));
    // The play time 0125 and the page 03 are good, the slot "+7" is not. The position stays {9,
    // 0}, not {3, 0}: page and slot are taken together or not at all.
    const auto slot = displayInfoFromFileName("120521012503+7002.save", "/p");
    EXPECT_EQ(slot.playtime_minutes, 125);
    EXPECT_EQ(slot.pos, (game::SavePosition{9, 0}));
}

// A valid name is exactly 17 digits, with or without the extension. The last two invalid ones have
// the right length but start with a sign or a space, and 17 zeros are refused although they are
// all digits.
TEST(SaveFiles, Validator) {
    for (const char* valid :
         {"05032100090000001.save", "12022101250307002.save", "12022101250307002"}) {
        EXPECT_TRUE(quickFileNameValidator(valid)) << valid;
    }
    for (const char* invalid :
         {"00000000000000000.save", "1234.save", "0503210009000000A.save",
          "050321000900000011.save", ".save", "+1234567890123456.save", " 1234567890123456.save"}) {
        EXPECT_FALSE(quickFileNameValidator(invalid)) << invalid;
    }
}

TEST(SaveFiles, ListingTakesOneFilePerSlotAndSkipsOtherNames) {
    TempFolder folder;
    const std::string saves = folder / "Saves/";
    for (const char* name :
         {"05032100090000001.save", "06032100120000001.save", "12022101250307002.save", "1234.save",
          "0503210009000000A.save", "notes.txt"}) {
        // The content is no save at all, which shows that listing works from the names alone.
        folder.write(std::string("Saves/") + name, "x");
    }
    const auto listed = loadSaveFiles(saves);
    // Six files give two entries: two of them share page 0 and slot 0, one is in page 3 and slot
    // 7, and the other three names do not pass the validator.
    ASSERT_EQ(listed.size(), 2u);
    // The play times 9 and 12 tell the two files of this slot apart.
    EXPECT_EQ(listed.at({0, 0}).playtime_minutes, 9) << "the first file found for a slot wins";
    EXPECT_EQ(listed.at({3, 7}).currChapter, 2);
    // Listing a folder that does not exist makes it and returns nothing, so a first start needs no
    // separate step.
    EXPECT_TRUE(loadSaveFiles(folder / "made/").empty());
    EXPECT_TRUE(engine::folderExists(folder / "made"));
}

TEST(SaveFiles, WriteReadAndLatestPointers) {
    TempFolder folder;
    engine::PreferencesStore store(folder / "prefs.xml");
    game::GameSettings settings(store, nullptr);
    game::GameSave save;
    // Marked as an autosave, so that writing it must set both the latest save and the latest
    // autosave.
    save.info = makeDisplayInfo(folder / "Saves/", localNoon(2021, 3, 5), {0, 4}, 9, 1, true);
    save.flags = {{{"x", 44}}};
    // Without a script position the record would be refused when it is read back.
    save.cmdScriptPositions = {{{"/CommandScripts/MAIN/MainScript01.cMsg", 2, 1}}};
    ASSERT_TRUE(serializeGameSave(save, &settings));
    EXPECT_EQ(store.getString("latestSavePath"), *save.info.path);
    EXPECT_EQ(store.getString("latestAutoSavePath"), *save.info.path);

    // Clears the paths set by the write, so that the ones found below can only come from the read.
    store.deleteAll();
    const auto read = deSerializeGameSave(*save.info.path, &settings);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->flags, save.flags);
    EXPECT_EQ(read->info.pos, (game::SavePosition{0, 4}));
    EXPECT_EQ(store.getString("latestSavePath"), *save.info.path)
        << "reading a save makes it the latest";
    EXPECT_EQ(store.getString("latestAutoSavePath"), *save.info.path);
    // No file and no path both give a null pointer, so callers must check the result before using
    // it.
    EXPECT_EQ(deSerializeGameSave(folder / "none.save", &settings), nullptr);
    EXPECT_EQ(deSerializeGameSave("", &settings), nullptr);
}

// A long game or a high chapter still makes a 17-character name: the save keeps its slot,
// and reading takes the true figures from the record itself.
TEST(SaveFiles, ASaveWithFiguresBeyondItsNameStaysInItsSlot) {
    TempFolder folder;
    game::GameSave save;
    // 12345 minutes need five digits where the name has four, and chapter 120 needs three where it
    // has two. Written out in full, either would push the name past 17 characters and the listing
    // would skip it.
    save.info =
        makeDisplayInfo(folder / "Saves/", localNoon(2021, 3, 5), {2, 5}, 12345, 120, false);
    save.cmdScriptPositions = {{{"/CommandScripts/MAIN/MainScript01.cMsg", 2, 1}}};
    ASSERT_EQ(std::filesystem::path(*save.info.path).stem().string().size(), 17u);
    ASSERT_TRUE(serializeGameSave(save, nullptr));
    const auto listed = loadSaveFiles(folder / "Saves/");
    ASSERT_EQ(listed.count({2, 5}), 1u) << "listed in its slot";
    const auto read = deSerializeGameSave(*save.info.path, nullptr);
    ASSERT_TRUE(read);
    // The name cannot hold these figures, so they must come from the content of the file.
    EXPECT_EQ(read->info.playtime_minutes, 12345);
    EXPECT_EQ(read->info.currChapter, 120);
}

TEST(SaveFiles, ASaveWithoutAScriptPositionIsDamaged) {
    TempFolder folder;
    testing_support::LogCapture log;
    game::GameSave save;
    save.info = makeDisplayInfo(folder / "Saves/", localNoon(2021, 3, 5), {0, 1}, 9, 1, false);
    // Writing does not check for a position; the refusal comes when the save is read.
    ASSERT_TRUE(serializeGameSave(save, nullptr));
    EXPECT_EQ(deSerializeGameSave(*save.info.path, nullptr), nullptr)
        << "loaded, it would restart the story at line 1 with the save's flags";
    EXPECT_TRUE(log.contains(engine::LogKind::Error, "holds no script position"));
}

// Numbers of a restored save that no game writes are kept to what the game can use, each
// change said: a NaN pitch or volume would silence the whole mix, a negative line or counter
// would send the runner before the script's start.
TEST(SaveFiles, RestoredNumbersAreKeptInRange) {
    game::GameSave save;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    game::AudioChannelInfo channel;
    channel.cmdNameTag = "Main";
    channel.pitch = nan;
    channel.vol = -3;
    channel.currTime = inf;
    // Starts as a copy of the bad channel and then replaces all three bad numbers, so the two
    // differ in nothing else but the tag.
    game::AudioChannelInfo fine = channel;
    fine.cmdNameTag = "Rain";
    fine.pitch = 0.9f;
    fine.vol = 0.4f;
    fine.currTime = 12.5f;
    save.audioChannelsStatus = {{channel, fine}};
    save.cmdScriptPositions = {{{"/CommandScripts/MAIN/MainScript01.cMsg", -5, -6}}};
    save.cmdScriptInterpreterState.counter_InterpretedCommands = -1;
    save.cmdScriptInterpreterState.curlyBracketsPairCounter = -2;
    game::ChatPanelSavedInfo panel;
    panel.unreadMsgCount = -4;
    save.dialog = {{{"GROUPCHAT01", panel}}};
    save.currentResultPlayerChoice = -7;
    save.info.pos = {nan, -1};
    // Changes the record in place and returns one line for each number it had to change.
    const std::vector<std::string> changed = keepSaveNumbersInRange(save);
    const game::AudioChannelInfo& c = (*save.audioChannelsStatus)[0];
    // The pitch falls back to 1, the normal speed, while the volume and the time fall back to 0.
    EXPECT_EQ(c.pitch, 1.0f);
    EXPECT_EQ(c.vol, 0.0f);
    EXPECT_EQ(c.currTime, 0.0f);
    EXPECT_EQ((*save.audioChannelsStatus)[1], fine) << "good numbers stay as they are";
    EXPECT_EQ((*save.cmdScriptPositions)[0].presentLine, 0);
    EXPECT_EQ((*save.cmdScriptPositions)[0].lineBeforePresent, 0);
    EXPECT_EQ(save.cmdScriptInterpreterState.counter_InterpretedCommands, 0);
    EXPECT_EQ(save.cmdScriptInterpreterState.curlyBracketsPairCounter, 0);
    EXPECT_EQ((*save.dialog)[0].Value.unreadMsgCount, 0);
    // The choice goes to -1, not to 0 like the counters.
    EXPECT_EQ(save.currentResultPlayerChoice, -1);
    EXPECT_EQ(save.info.pos.x, 0.0f);
    EXPECT_EQ(save.info.pos.y, 0.0f);
    // Three for the channel, two for the script lines, two for the interpreter, and one each for
    // the unread count, the choice, the page and the slot: 3 + 2 + 2 + 4 = 11.
    EXPECT_EQ(changed.size(), 11u) << "one line each";
    EXPECT_TRUE(keepSaveNumbersInRange(save).empty()) << "a kept record needs nothing more";
}

// The date and play time are part of the name, so a new save in a slot gets a new name and does
// not overwrite the old file. Unless the slot is cleared first, the listing could go on showing
// the old one.
TEST(SaveFiles, ASlotsFilesGoBeforeANewSaveTakesIt) {
    TempFolder folder;
    const std::string saves = folder / "Saves/";
    // The first two names are both page 10, slot 3, with different dates and play times; the third
    // is slot 4 on the same page and must survive.
    for (const char* name :
         {"05032100091003101.save", "06032100121003101.save", "05032100091004101.save"}) {
        folder.write(std::string("Saves/") + name, "x");
    }
    deleteSlotFiles(saves, 10, 3);
    const auto listed = loadSaveFiles(saves);
    EXPECT_EQ(listed.count({10, 3}), 0u) << "both files of the slot are gone";
    EXPECT_EQ(listed.count({10, 4}), 1u);
}

TEST(SaveFiles, AFailedWriteLeavesThePreviousSaveAndThePointers) {
    LogCapture log;
    TempFolder folder;
    engine::PreferencesStore store(folder / "prefs.xml");
    game::GameSettings settings(store, nullptr);
    game::GameSave save;
    save.info = makeDisplayInfo(folder / "Saves/", localNoon(2021, 3, 5), {0, 0}, 9, 1, false);
    ASSERT_TRUE(serializeGameSave(save, &settings));
    const std::string before = *engine::readWholeFile(*save.info.path);
    // Points the preferences at another path, so that a failed write which still updated them
    // would be seen.
    settings.refreshLatestSave("/elsewhere.save", false);

    // 200 panels with a message of 200 characters each make at least 40,000 characters, far more
    // than the limit set below allows.
    save.dialog = std::vector<game::KeyValuePair<std::string, game::ChatPanelSavedInfo>>(
        200, {"TAVIK", {{{{"TAVIK", std::string(200, 'x')}}}, {}, 0}});
    {
        // The limit lets the first bytes through and then stops the write part way, the case in
        // which a save written in place would be ruined. The block ends the limit before the
        // checks.
        testing_support::FileSizeLimit limit(before.size() + 10);
        EXPECT_FALSE(serializeGameSave(save, &settings));
    }
    EXPECT_EQ(*engine::readWholeFile(*save.info.path), before);
    EXPECT_EQ(store.getString("latestSavePath"), "/elsewhere.save");
    EXPECT_TRUE(log.contains(engine::LogKind::Error, "GameSave failed to serialize itself: "));
}

// The elements are opened but never closed, as in a file that was cut short. It must give a null
// pointer and a logged error, not a half-filled record.
TEST(SaveFiles, UnreadableFileIsReportedAndGivesNoRecord) {
    LogCapture log;
    TempFolder folder;
    const std::string path = folder.write("Saves/05032100090000001.save", "<GameSave><info>");
    EXPECT_EQ(deSerializeGameSave(path, nullptr), nullptr);
    EXPECT_TRUE(log.contains(engine::LogKind::Error, "GameSave failed to load: "));
}

// Each of the four lines ends in 38 dots. The play time is split into hours and minutes without
// padding, so 125 gives "2h5min", and below an hour the hours are left out: 59 gives "59min". The
// date is month, day, year.
TEST(SaveFiles, SlotText) {
    const auto info = makeDisplayInfo("/s/", localNoon(2021, 2, 12), {3, 7}, 125, 2, false);
    const std::string dots(38, '.');
    EXPECT_EQ(ToString(info), "ManualSave" + dots + "\nChapter: 2" + dots + "\nPlaytime: 2h5min" +
                                  dots + "\nDate: 2/12/2021" + dots);
    const auto shortGame = makeDisplayInfo("/s/", localNoon(2021, 2, 12), {10, 0}, 59, 1, true);
    EXPECT_EQ(ToString(shortGame).substr(0, 8), "AutoSave");
    EXPECT_NE(ToString(shortGame).find("Playtime: 59min"), std::string::npos);
}

TEST(SaveFiles, DeleteAndMove) {
    LogCapture log;
    TempFolder folder;
    // Deleting a file that is already gone is logged as an ordinary message, not as an error.
    deleteSaveFile(folder / "gone.save");
    EXPECT_TRUE(log.contains(engine::LogKind::Log, "File " + (folder / "gone.save") +
                                                       " not found, could not be deleted"));
    folder.write("Demo/Saves/05032100090000001.save", "a");
    folder.write("Demo/Saves/12022101250307002.save", "b");
    // The target folder does not exist before this call, so moving must make it.
    EXPECT_TRUE(moveSaveFiles(folder / "Demo/Saves/", folder / "Main/Saves/"));
    EXPECT_EQ(engine::listFiles(folder / "Main/Saves", "*.save").size(), 2u);
    EXPECT_TRUE(engine::listFiles(folder / "Demo/Saves", "*.save").empty());
    // A save whose name is taken is not copied over the one there: it stays, and it says so.
    folder.write("Demo/Saves/12022101250307002.save", "demo");
    // One save left behind is enough for false. The caller learns that the old folder still holds
    // something.
    EXPECT_FALSE(moveSaveFiles(folder / "Demo/Saves/", folder / "Main/Saves/"));
    // The text "b" shows that the save already there won, and the check after it that the other
    // one was not lost.
    EXPECT_EQ(engine::readWholeFile(folder / "Main/Saves/12022101250307002.save"), "b");
    EXPECT_TRUE(engine::fileExists(folder / "Demo/Saves/12022101250307002.save"));
    EXPECT_TRUE(log.contains(engine::LogKind::Warning, "already exists; it stays where it is"));
    // The last folder of the given path is exchanged for the demo's and "Saves/" is added; the
    // part before it stays.
    EXPECT_EQ(demoSaveFolderPath("/home/u/.local/share/ProjectKelvane"),
              "/home/u/.local/share/KelvaneLostPhoneVisualNovelDemo/Saves/");
}

TEST(SaveFiles, AutosaveSlotsRotateThroughTwelve) {
    TempFolder folder;
    engine::PreferencesStore store(folder / "prefs.xml");
    game::GameSettings settings(store, nullptr);
    std::vector<int> slots;
    // One call more than there are slots, to see the step from 11 back to 0.
    for (int i = 0; i < 13; ++i) {
        slots.push_back(nextAutosaveSlot(settings));
    }
    EXPECT_EQ(slots, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}));
}

// A hostile counter in the preferences: the rotation goes on in its ring for ever, every
// step defined (before, the 32-bit count overflowed two autosaves after its limit).
TEST(SaveFiles, AnyStoredAutosaveCounterKeepsTheRing) {
    const std::int32_t most = std::numeric_limits<std::int32_t>::max();
    const std::int32_t wrap = game::GameSettings::autosaveCountWrap;
    // Values on both sides of the 32-bit limit and of the wrap, so that the counter crosses each
    // of them during the loop or starts beyond it.
    for (const std::int32_t stored : {most, most - 1, most - 13, wrap - 1, wrap, wrap + 5}) {
        TempFolder folder;
        engine::PreferencesStore store(folder / "prefs.xml");
        store.setInt("autosaveCount", stored);
        game::GameSettings settings(store, nullptr);
        // Brings the stored counter into the settings; setting the preference alone would not do
        // that.
        settings.loadSettings();
        // The slot the plain count would give, in 64 bits.
        std::int64_t plain = stored;
        // Forty steps are more than three turns of the ring. Starting from most - 13, the plain
        // count passes the 32-bit limit at step 14.
        for (int i = 0; i < 40; ++i) {
            ++plain;
            const int slot = nextAutosaveSlot(settings);
            // Example: a stored 2147483647 becomes 2147483648 in the plain count, and 2147483647 %
            // 12 is 7, so slot 7 comes first and 8 after it. The wrapped counter must give the
            // same slots, so a wrap may only take away a multiple of twelve.
            ASSERT_EQ(slot, static_cast<int>((plain - 1) % autosaveSlots)) << stored << " +" << i;
            ASSERT_GE(settings.autosaveCount, 1);
            ASSERT_LE(settings.autosaveCount, wrap);
            // The counter is stored at every step, so the ring goes on from the same place after a
            // restart.
            EXPECT_EQ(store.getInt("autosaveCount"), settings.autosaveCount);
        }
    }
}

}  // namespace

namespace {

TEST(SaveFiles, TheDirectorSavesAndLoadsThroughRealFiles) {
    // Declared before the harness, which gets a pointer to it, so that it is destroyed after the
    // harness.
    save::SaveFileReader reader;
    testing_support::DirectorHarness::Options options;
    options.saves = &reader;
    testing_support::DirectorHarness h(options);
    h.preferences.setInt("shouldRunIntroOnStartUp", 0);
    // The chapter command comes first, so the save made later has a chapter other than 1 in its
    // name. HOLD stops the story after its second line, a fixed place to save at.
    h.writeScript("MAIN/MainScript01.cMsg", {"GAME:NEWCHAPTER(4);", R"(VELKO:SAYS("1");)",
                                             R"(VELKO:HOLD("2");)", "", R"(VELKO:SAYS("4");)"});
    h.boot();
    ASSERT_TRUE(h.runUntil([&] { return h.called("LoadingScreen.close()"); }));
    h.hideMainMenu();
    // Both "1" and "2" have been said and the runner is waiting at the HOLD. The save must be made
    // here, not while a line is still on its way.
    ASSERT_TRUE(h.runUntil([&] { return h.said().size() == 2; }));
    h.frames(5);

    game::Game& director = h.game();
    ASSERT_EQ(director.chapter(), 4);
    // A manual save for page 2, slot 5. updateSaveFile must run before it is written, since that
    // call takes the director's present state into the record.
    game::GameSave made = save::newGameSave(director, false, 2, 5);
    director.updateSaveFile(made);
    ASSERT_TRUE(save::serializeGameSave(made, director.settings()));
    // The last 12 characters are page 02, slot 05, manual 0, chapter 04 and ".save". The digits
    // before them depend on the day and the time played, so they are not compared.
    EXPECT_EQ(made.info.path->substr(made.info.path->size() - 12), "0205004.save");
    EXPECT_EQ(h.preferences.getString("latestSavePath"), *made.info.path);

    // No path is passed: the director finds the file through the latestSavePath that the write has
    // just set.
    director.loadLatestSave();
    // The calls add up over the whole test and the start already closed the loading screen once,
    // so called() would be true at once. Only the second close means that the load is done.
    const auto closes = [&h] {
        const auto calls = h.calls();
        return std::count(calls.begin(), calls.end(), "LoadingScreen.close()");
    };
    ASSERT_TRUE(h.runUntil([&] { return closes() == 2; }));
    h.hideMainMenu();
    // The lines said add up as well: two from before the load and one after it. A story that began
    // again from the top would say "1" third.
    ASSERT_TRUE(h.runUntil([&] { return h.said().size() == 3; }));
    // The story goes on after the HOLD and past the empty line, which shows that the position was
    // read back from the file.
    EXPECT_EQ(h.said().back(), "4");
    EXPECT_EQ(director.chapter(), 4);
}

}  // namespace
