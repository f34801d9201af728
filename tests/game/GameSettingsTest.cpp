// The settings on the preferences store: defaults, what saveSettings writes, the latest
// saves, the autosave counter and the latest-slot texts.
#include <gtest/gtest.h>

#include <limits>

#include "engine/core/Clock.h"
#include "engine/core/Preferences.h"
#include "game/GameSettings.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

using game::GameSettings;

// Checks the settings object against a preferences store kept in a temporary folder. Loading fills
// the fields from the store and saving writes them back, while the latest-save paths, slot texts
// and autosave counter reach the store without a call to saveSettings. Where a value must survive
// a restart, one store is closed and a second is opened on the same file. Stored values that are
// out of range or of the wrong kind must be replaced by usable ones and not stop the load.
TEST(GameSettings, DefaultsOnAFirstStart) {
    testing_support::TempFolder folder;
    engine::PreferencesStore store(folder / "prefs.xml");
    GameSettings s(store, nullptr);
    s.loadSettings();
    EXPECT_FALSE(s.latestSavePath.has_value());
    EXPECT_EQ(s.fontPreferedSize, 112);
    EXPECT_FLOAT_EQ(s.volume_MASTER, 0.8f);
    EXPECT_FLOAT_EQ(s.volume_SFX, 1.0f);
    EXPECT_FLOAT_EQ(s.volume_OST, 0.5f);
    EXPECT_FLOAT_EQ(s.volume_UI, 1.0f);
    EXPECT_FLOAT_EQ(s.readTimeSpeed.load(), 1.25f);
    EXPECT_FLOAT_EQ(s.whileTypingTextAlpha, 0.65f);
    EXPECT_FALSE(s.allowDebugConsole);
    EXPECT_FALSE(s.disableConfirmationDialog);
    EXPECT_TRUE(s.shouldRunIntroOnStartUp.load());
    EXPECT_FALSE(s.powerSaverMode);
    EXPECT_FALSE(s.reduceFlashing);
    EXPECT_FALSE(s.highContrast);
    EXPECT_FALSE(s.isSkipping.load());
}

TEST(GameSettings, SavingWritesTheMenuFieldsAndTheFrameRate) {
    testing_support::TempFolder folder;
    engine::Clock clock(engine::ClockMode::Virtual);
    {
        // The inner block destroys this store before the file is opened again, so the values read
        // later come from the file and not from memory.
        engine::PreferencesStore store(folder / "prefs.xml");
        GameSettings s(store, &clock);
        s.loadSettings();
        s.volume_OST = 0.25f;
        // Differs from the default of 1.25, so the check after rereading can tell a saved speed
        // from one that was left out.
        s.readTimeSpeed.store(2.0f);
        s.powerSaverMode = true;
        s.reduceFlashing = true;
        s.highContrast = true;
        s.saveSettings();
        // Saving also passes the frame rate to the clock; with powerSaverMode on, it is 30.
        EXPECT_EQ(clock.targetFrameRate(), 30);
    }
    engine::PreferencesStore reread(folder / "prefs.xml");
    GameSettings s(reread, nullptr);
    s.loadSettings();
    EXPECT_FLOAT_EQ(s.volume_OST, 0.25f);
    EXPECT_TRUE(s.powerSaverMode);
    EXPECT_TRUE(s.reduceFlashing);
    EXPECT_TRUE(s.highContrast);
    EXPECT_FLOAT_EQ(s.readTimeSpeed.load(), 1.25f)
        << "the read speed is not written by saveSettings";
}

TEST(GameSettings, LatestSavesCounterAndSlotTexts) {
    testing_support::TempFolder folder;
    engine::PreferencesStore store(folder / "prefs.xml");
    GameSettings s(store, nullptr);
    s.refreshLatestSave("/a.save", true);
    s.refreshLatestSave("/b.save", false);
    EXPECT_EQ(store.getString("latestSavePath"), "/b.save");
    EXPECT_EQ(store.getString("latestAutoSavePath"), "/a.save");
    // Giving no path removes both keys, even though the flag names only the autosave.
    s.refreshLatestSave(std::nullopt, true);
    EXPECT_FALSE(store.hasKey("latestSavePath"));
    EXPECT_FALSE(store.hasKey("latestAutoSavePath"));

    // Returns the new count, not the old one, and stores it at once.
    EXPECT_EQ(s.incrementAutosaveCount(), 1);
    EXPECT_EQ(store.getInt("autosaveCount"), 1);

    // With nothing stored yet, -1 stands for no slot.
    EXPECT_EQ(s.getLastSerializedSaveIndex_manual(), std::make_pair(-1, -1));
    EXPECT_EQ(s.getLastSerializedSaveIndex_autosave(), -1);
    s.saveLastSerializedSaveIndex(3, 7, false);
    // An autosave keeps only the second number, so 0 and 4 are stored as "4", while the manual
    // save keeps both as "3;7".
    s.saveLastSerializedSaveIndex(0, 4, true);
    EXPECT_EQ(store.getString("latestManualSaveIndex"), "3;7");
    EXPECT_EQ(store.getString("latestAutoSaveIndex"), "4");
    EXPECT_EQ(s.getLastSerializedSaveIndex_manual(), std::make_pair(3, 7));
    EXPECT_EQ(s.getLastSerializedSaveIndex_autosave(), 4);
    // A missing part, an empty part, a letter or a third number voids the whole pair; the half
    // that could be read is not kept.
    for (const char* bad : {"3", "a;7", "3;", ";7", "3;7;1"}) {
        store.setString("latestManualSaveIndex", bad);
        EXPECT_EQ(s.getLastSerializedSaveIndex_manual(), std::make_pair(-1, -1)) << bad;
    }
    // The whole text must be a number: the 4 is not picked out from behind the letter.
    store.setString("latestAutoSaveIndex", "x4");
    EXPECT_EQ(s.getLastSerializedSaveIndex_autosave(), -1);
}

// Every setting is kept to its range when it is loaded or saved; what was changed is logged.
TEST(GameSettings, AwkwardStoredValuesAreKeptToTheirRanges) {
    testing_support::TempFolder folder;
    {
        engine::PreferencesStore store(folder / "prefs.xml");
        // 70000 does not fit in 16 bits: 70000 - 65536 = 4464, the value a plain narrowing would
        // give before any range check.
        store.setInt("fontPreferedSize", 70000);
        store.setFloat("volume_MASTER", -3);
        // NaN compares false with every bound, so an ordinary clamp would let it through; it needs
        // a check of its own.
        store.setFloat("volume_SFX", std::numeric_limits<float>::quiet_NaN());
        store.setFloat("volume_OST", std::numeric_limits<float>::infinity());
        store.setFloat("readTimeSpeed", 0);
        store.setFloat("whileTypingTextAlpha", 0);
        store.setInt("autosaveCount", -5);
        ASSERT_TRUE(store.flush());
    }
    testing_support::LogCapture log;
    engine::PreferencesStore store(folder / "prefs.xml");
    GameSettings s(store, nullptr);
    s.loadSettings();
    EXPECT_EQ(s.fontPreferedSize, GameSettings::fontSizeMax) << "not wrapped to 4464";
    EXPECT_EQ(s.volume_MASTER, 0.0f);
    EXPECT_EQ(s.volume_SFX, 1.0f) << "not a number: the default";
    // Infinity is replaced by the default of 0.5, not cut down to the top of the range.
    EXPECT_EQ(s.volume_OST, 0.5f);
    EXPECT_EQ(s.readTimeSpeed.load(), GameSettings::readTimeSpeedMin)
        << "a speed of 0 would hold every automatic message for ever";
    EXPECT_EQ(s.whileTypingTextAlpha, GameSettings::typingAlphaMin);
    EXPECT_EQ(s.autosaveCount, 0);
    // The warning quotes the stored value, not the corrected one, so the log shows what was in the
    // file.
    EXPECT_TRUE(log.contains(engine::LogKind::Warning,
                             "GameSettings: fontPreferedSize 70000 is outside 100 to 170"));
    // The setter applies the range itself, so 99 is cut to the maximum without a load or save.
    s.setReadTimeSpeed(99);
    EXPECT_EQ(s.readTimeSpeed.load(), GameSettings::readTimeSpeedMax);
    // A direct write to the field is not checked at this point; saveSettings corrects the field in
    // memory too, from 7 to 1.
    s.volume_UI = 7;
    s.saveSettings();
    EXPECT_EQ(s.volume_UI, 1.0f) << "kept before it is written";
}

// A stored preference of the wrong kind takes its default and says so; the others load.
TEST(GameSettings, APreferenceOfTheWrongKindIsReported) {
    testing_support::TempFolder folder;
    {
        engine::PreferencesStore store(folder / "prefs.xml");
        // Text is stored under keys that are read as a number and as a switch, next to one good
        // value that must still load.
        store.setString("volume_MASTER", "loud");
        store.setString("reduceFlashing", "yes");
        store.setFloat("volume_SFX", 0.25f);
        ASSERT_TRUE(store.flush());
    }
    testing_support::LogCapture log;
    engine::PreferencesStore store(folder / "prefs.xml");
    GameSettings s(store, nullptr);
    s.loadSettings();
    // Falls back to the default of 0.8, not to 0 as a failed number conversion might give.
    EXPECT_EQ(s.volume_MASTER, 0.8f);
    EXPECT_FALSE(s.reduceFlashing);
    EXPECT_EQ(s.volume_SFX, 0.25f) << "the others still load";
    EXPECT_TRUE(
        log.contains(engine::LogKind::Warning,
                     "GameSettings: the preference volume_MASTER holds \"loud\", not a number; its "
                     "default is used"));
    EXPECT_TRUE(log.contains(engine::LogKind::Warning, "reduceFlashing holds \"yes\""));
}

}  // namespace
