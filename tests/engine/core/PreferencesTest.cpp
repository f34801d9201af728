// Preferences: typed values survive a new store, and a damaged file is never half-applied.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>

#include "engine/core/Files.h"
#include "engine/core/Preferences.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

using engine::PreferencesStore;
using testing_support::TempFolder;

TEST(Preferences, RoundTripThroughANewStore) {
    TempFolder dir;
    std::string path = dir / "config/prefs.xml";
    {
        PreferencesStore prefs(path);
        prefs.setInt("latestAutoSaveIndex", 4);
        prefs.setFloat("readTimeSpeed", 1.1f);
        prefs.setString("latestManualSaveIndex", "3;7 <&> \"x\"");
        // Whitespace-only and carriage-return texts are values like any other.
        prefs.setString("spaces", "   ");
        prefs.setString("lineEnds", "a\r\nb\rc");
        prefs.setInt("deleted", 1);
        prefs.deleteKey("deleted");
        ASSERT_TRUE(prefs.flush());
    }
    PreferencesStore again(path);
    EXPECT_EQ(again.getInt("latestAutoSaveIndex"), 4);
    EXPECT_EQ(again.getFloat("readTimeSpeed"), 1.1f);
    EXPECT_EQ(again.getString("latestManualSaveIndex"), "3;7 <&> \"x\"");
    EXPECT_EQ(again.getString("spaces", "unset"), "   ");
    EXPECT_EQ(again.getString("lineEnds"), "a\r\nb\rc");
    EXPECT_FALSE(again.hasKey("deleted"));
    // Another kind, or a missing key, reads as the default.
    EXPECT_EQ(again.getInt("readTimeSpeed", -1), -1);
    EXPECT_EQ(again.getString("missing", "none"), "none");
}

// A file that cannot be read at all starts empty; a bad entry is dropped alone; either way
// the damaged original is kept as prefs.xml.bad before the first rewrite.
// Every NaN reads as the one NaN: the sign is not kept, so a value read, written and read
// again is the same (before, "-nan" read with its sign and came back without it).
TEST(Preferences, ANaNOfAnySignReadsBackAsTheSameNaN) {
    for (const char* text : {"NaN", "nan", "-nan", "-NaN", "nan(0x1234)", "-nan(7)"}) {
        const std::string xml =
            std::string("<preferences><float name=\"v\">") + text + "</float></preferences>";
        const engine::ReadPreferences first = engine::readPreferencesXml(xml, "test");
        ASSERT_EQ(first.values.count("v"), 1u) << text;
        const float read = std::get<float>(first.values.at("v"));
        EXPECT_TRUE(std::isnan(read)) << text;
        EXPECT_FALSE(std::signbit(read)) << text;
        const std::string written = engine::preferencesXml(first.values);
        EXPECT_NE(written.find(">NaN<"), std::string::npos) << written;
        const float again =
            std::get<float>(engine::readPreferencesXml(written, "again").values.at("v"));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(again), std::bit_cast<std::uint32_t>(read)) << text;
    }
}

TEST(Preferences, DamageIsLoggedOnlyTheBadIsDroppedAndTheOriginalIsKept) {
    TempFolder dir;
    testing_support::LogCapture log;
    const struct {
        std::string content;
        bool keepsA;
    } cases[] = {
        {"<preferences><int name=\"a\">1</int><int name=\"b\">", false},  // cut off
        {"<preferences><int name=\"a\">1</int><int name=\"b\">x</int></preferences>", true},
        {"<preferences><int name=\"b\">99999999999</int><int name=\"a\">1</int></preferences>",
         true},  // out of range
        {"<settings/>", false},
        {"\x01\x02 not xml", false},
        {"<preferences><int name=\"a\">1</int><!--" +
             std::string(engine::maxPreferencesBytes, ' ') + "--></preferences>",
         false},  // just over 1 MB
    };
    for (const auto& c : cases) {
        const std::string path = dir.write("prefs.xml", c.content);
        std::filesystem::remove(path + ".bad");
        PreferencesStore prefs(path);
        EXPECT_EQ(prefs.hasKey("a"), c.keepsA) << c.content.substr(0, 80);
        EXPECT_FALSE(prefs.hasKey("b"));
        prefs.setInt("c", 3);
        ASSERT_TRUE(prefs.flush());
        EXPECT_EQ(engine::readWholeFile(path + ".bad"), c.content) << "the original is kept";
        PreferencesStore reread(path);
        EXPECT_EQ(reread.getInt("c"), 3);
    }
    EXPECT_EQ(log.count(engine::LogKind::Error), std::size(cases));
}

TEST(Preferences, FlushThatFailsKeepsTheOldFile) {
    TempFolder dir;
    testing_support::LogCapture log;
    std::string path = dir / "prefs.xml";
    PreferencesStore prefs(path);
    prefs.setInt("a", 1);
    ASSERT_TRUE(prefs.flush());
    std::string before = *engine::readWholeFile(path);
    prefs.setString("long", std::string(10000, 'x'));
    {
        testing_support::FileSizeLimit limit(1024);
        EXPECT_FALSE(prefs.flush());
    }
    EXPECT_EQ(*engine::readWholeFile(path), before);
    EXPECT_TRUE(log.contains(engine::LogKind::Error, "Preferences not saved"));
}
