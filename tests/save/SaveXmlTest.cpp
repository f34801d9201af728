// The XML of game records: a golden text, a full round trip, the shared fixture written by
// another serializer, and damaged documents that must be refused whole.
#include <gtest/gtest.h>

#include "engine/core/Files.h"
#include "save/GameSaveXml.h"
#include "save/SaveTime.h"
#include "support/TempFolder.h"

namespace {

using game::GameSave;
using save::parseGameSaveXml;
using save::serializeGameSaveXml;

// The parse result is dereferenced unchecked, so pass only literals known to be valid. Texts that
// might be refused go through parseIso8601 directly, as in TimeStampsOfAnyYearRoundTrip.
game::SaveTimeStamp stamp(const char* iso) {
    return *save::parseIso8601(iso);
}

// Pins the exact bytes, so the byte order mark, the two-space indent and the order of elements are
// part of the format. Members left unset here, such as loadedAudio and audioChannelsStatus, have
// no element in the expected text, and neither do the three booleans resumesPastDelivered,
// installerArmed and openingCinematicPast while false.
TEST(SaveXml, SmallRecordMatchesTheGoldenTextByteForByte) {
    GameSave save;
    save.info.timeStamp = stamp("2021-02-12T09:03:00.1234567+01:00");
    save.info.path = "/p/Saves/12022101250307002.save";
    save.info.pos = {3, 7};
    save.info.playtime_minutes = 125;
    save.info.currChapter = 2;
    save.flags = {{{"a&b", 44}}};
    // A list that is present but empty, which is written as <dialog />. A list never set would
    // write no element, and the reader keeps the two apart.
    save.dialog.emplace();
    save.cmdScriptPositions = {{{"/CommandScripts/MAIN/MainScript01.cMsg", 2, 1}}};
    // An empty text is still a set one and gives <sendTextBarText />.
    save.sendTextBarText = "";
    // The interpreter state and the player's choice appear although the test never sets them: they
    // are not optional, so their defaults (0, 0, false and -1) are written out.
    const std::string expected =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<GameSave xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
        "  <info>\n"
        "    <timeStamp>2021-02-12T09:03:00.1234567+01:00</timeStamp>\n"
        "    <path>/p/Saves/12022101250307002.save</path>\n"
        "    <pos>\n"
        "      <x>3</x>\n"
        "      <y>7</y>\n"
        "    </pos>\n"
        "    <playtime_minutes>125</playtime_minutes>\n"
        "    <currChapter>2</currChapter>\n"
        "    <autosave>false</autosave>\n"
        "  </info>\n"
        "  <flags>\n"
        "    <KeyValuePairOfStringByte>\n"
        "      <Key>a&amp;b</Key>\n"
        "      <Value>44</Value>\n"
        "    </KeyValuePairOfStringByte>\n"
        "  </flags>\n"
        "  <dialog />\n"
        "  <cmdScriptPositions>\n"
        "    <cmdScriptPosition>\n"
        "      <cmdScriptPath>/CommandScripts/MAIN/MainScript01.cMsg</cmdScriptPath>\n"
        "      <presentLine>2</presentLine>\n"
        "      <lineBeforePresent>1</lineBeforePresent>\n"
        "    </cmdScriptPosition>\n"
        "  </cmdScriptPositions>\n"
        "  <cmdScriptInterpreterState>\n"
        "    <counter_InterpretedCommands>0</counter_InterpretedCommands>\n"
        "    <curlyBracketsPairCounter>0</curlyBracketsPairCounter>\n"
        "    <jumpBracketedSection>false</jumpBracketedSection>\n"
        "  </cmdScriptInterpreterState>\n"
        "  <sendTextBarText />\n"
        "  <currentResultPlayerChoice>-1</currentResultPlayerChoice>\n"
        "</GameSave>\n";
    // A failed serialization becomes an empty string here and shows as a plain mismatch, where
    // dereferencing the result would not be allowed.
    EXPECT_EQ(serializeGameSaveXml(save).value_or(""), expected);
}

// Gives the fields values other than their defaults, so that one forgotten by the writer or the
// reader comes back different. A new field of the record needs a value and a comparison here,
// since the members are compared one by one.
TEST(SaveXml, FullRecordRoundTrip) {
    GameSave save;
    // The fraction is the smallest step that seven digits can hold, and the offset is negative
    // with a half hour: losing a leading zero, the sign or the minutes would change the stamp.
    save.info.timeStamp = stamp("2026-12-23T04:12:09.0000001-05:30");
    save.info.path = "/x/Saves/23122600420000000.save";
    save.info.pos = {10, 11};
    save.info.playtime_minutes = 42;
    save.info.currChapter = 7;
    save.info.autosave = true;
    save.loadedAudio = {{{nullptr, "tag", "Audio/UI/ChatApp/newText", false},
                         {nullptr, "mine", "Sounds/rain.ogg", true}}};
    game::AudioChannelInfo channel;
    channel.channelType = game::AudioChannelInfo::CHANNELTYPE_OST;
    channel.audioMixerGroup = "OSTMain";
    channel.presentAudioClipTag = "theme";
    channel.cmdNameTag = "Main";
    channel.pitch = 0.1f;
    // Neither 0.1f nor a third is a short decimal, so these are values that a writer using too few
    // digits would bring back changed.
    channel.vol = 1.0f / 3.0f;
    channel.currTime = 12.5f;
    channel.loop = true;
    channel.isPlaying = true;
    save.audioChannelsStatus = {{channel, game::AudioChannelInfo{}}};
    // 255 is the largest value a flag's byte can hold; DamagedDocumentsAreRefusedWhole has 256
    // refused.
    save.flags = {{{"isAlive_TAVIK", 1}, {"x", 255}}};
    game::ChatPanelSavedInfo panel;
    // Quotes, angle brackets, an ampersand and letters beyond ASCII in one message: markup
    // characters have to be escaped and read back, and the UTF-8 bytes must pass unchanged.
    panel.ownerAndMessage = {
        {{"TAVIK", "Hello, \"world\" <&> ünïcødé"}, {"PLAYER", "IMAGE@#NewMsgSeparator"}}};
    panel.charCoverBars_activeBars = {{true, false}};
    panel.unreadMsgCount = 2;
    // A panel without the list of bars, next to one that has it, checks that an absent list inside
    // a panel does not come back as an empty one.
    game::ChatPanelSavedInfo noBars;
    noBars.charCoverBars_activeBars.reset();
    save.dialog = {{{"GROUPCHAT01", panel}, {"VELKO", noBars}}};
    save.cmdScriptPositions = {
        {{"/CommandScripts/a.cMsg", 3, 1}, {"/CommandScripts/b.cMsg", 0, 0}}};
    save.cmdScriptInterpreterState = {9, 2, true};
    save.sendTextBarText = "half-typed";
    save.currentlyOpenChatPanelTag = "GROUPCHAT01";
    save.currentResultPlayerChoice = 3;
    save.resumesPastDelivered = true;
    save.installerArmed = true;
    save.openingCinematicPast = true;
    const auto xml = serializeGameSaveXml(save);
    ASSERT_TRUE(xml) << xml.error();
    const auto read = parseGameSaveXml(*xml);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->info, save.info);
    EXPECT_EQ(read->loadedAudio, save.loadedAudio);
    EXPECT_EQ(read->audioChannelsStatus, save.audioChannelsStatus);
    EXPECT_EQ(read->flags, save.flags);
    EXPECT_EQ(read->dialog, save.dialog);
    EXPECT_EQ(read->cmdScriptPositions, save.cmdScriptPositions);
    EXPECT_EQ(read->cmdScriptInterpreterState, save.cmdScriptInterpreterState);
    EXPECT_EQ(read->sendTextBarText, save.sendTextBarText);
    EXPECT_EQ(read->currentlyOpenChatPanelTag, save.currentlyOpenChatPanelTag);
    EXPECT_EQ(read->currentResultPlayerChoice, save.currentResultPlayerChoice);
    EXPECT_TRUE(read->resumesPastDelivered);
    EXPECT_TRUE(read->installerArmed) << "an armed installer is kept";
    EXPECT_TRUE(read->openingCinematicPast) << "a game past its opening is kept so";

    // The other extreme, a record with nothing set. Members that were absent must come back absent
    // and not as empty lists or texts, because the game can tell the two apart through
    // has_value().
    const auto empty = parseGameSaveXml(*serializeGameSaveXml(GameSave{}));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->flags.has_value()) << "a list never set stays absent";
    EXPECT_FALSE(empty->sendTextBarText.has_value());
    EXPECT_FALSE(empty->openingCinematicPast) << "a save without it has its opening to tell";
}

// Reads a document that this project's writer did not produce, so a mistake shared by writer and
// reader, which a round trip would not show, is caught here. The expected values are those of the
// fixture file: change both together.
TEST(SaveXml, ReadsTheSharedFixtureFieldForField) {
    const auto text =
        engine::readWholeFile(testing_support::fixturePath("saves/12022101250307002.save"));
    ASSERT_TRUE(text);
    const auto save = parseGameSaveXml(*text);
    ASSERT_TRUE(save) << save.error();
    EXPECT_EQ(save->info.currChapter, 2);
    EXPECT_EQ(save->info.playtime_minutes, 125);
    EXPECT_EQ(save->info.pos, (game::SavePosition{3, 7}));
    EXPECT_EQ(save->flags, (std::vector<game::KeyValuePair<std::string, std::uint8_t>>{
                               {"isAlive_TAVIK", 1}, {"x", 44}}));
    // Has to be an ASSERT: front() on the next line needs a list that is present and not empty.
    // The && keeps size() from being asked of an absent list.
    ASSERT_TRUE(save->dialog && save->dialog->size() == 1);
    const auto& panel = save->dialog->front();
    EXPECT_EQ(panel.Key, "GROUPCHAT01");
    EXPECT_EQ(panel.Value.ownerAndMessage,
              (std::vector<game::KeyValuePair<std::string, std::string>>{
                  {"TAVIK", "Hello, \"world\" <&>"}, {"PLAYER", "IMAGE@#NewMsgSeparator"}}));
    EXPECT_EQ(panel.Value.charCoverBars_activeBars, (std::vector<bool>{true, false}));
    EXPECT_EQ(panel.Value.unreadMsgCount, 2);
    EXPECT_EQ(
        save->cmdScriptPositions,
        (std::vector<script::cmdScriptPosition>{{"/CommandScripts/MAIN/MainScript01.cMsg", 2, 1}}));
    EXPECT_EQ(save->cmdScriptInterpreterState.counter_InterpretedCommands, 7);
    ASSERT_TRUE(save->audioChannelsStatus && save->audioChannelsStatus->size() == 1);
    const auto& channel = save->audioChannelsStatus->front();
    EXPECT_EQ(channel.channelType, game::AudioChannelInfo::CHANNELTYPE_OST);
    EXPECT_EQ(channel.cmdNameTag, "Main");
    EXPECT_FLOAT_EQ(channel.vol, 0.3f);
    EXPECT_FLOAT_EQ(channel.currTime, 12.5f);
    ASSERT_TRUE(save->loadedAudio && save->loadedAudio->size() == 1);
    EXPECT_FALSE(save->loadedAudio->front().isFromStreamingAssets);
    EXPECT_EQ(save->currentlyOpenChatPanelTag, "GROUPCHAT01");
    EXPECT_EQ(save->currentResultPlayerChoice, 1);
    EXPECT_FALSE(save->sendTextBarText.has_value());
}

// A refusal must come as an error with a message, never as a partly filled record. The cases cover
// broken XML, a wrong root, values of the wrong type or range, a missing key and excessive depth.
TEST(SaveXml, DamagedDocumentsAreRefusedWhole) {
    const std::string good = *serializeGameSaveXml(GameSave{});
    // Opens 100000 elements inside one another and closes as many, so the tags balance and the
    // document is not merely truncated. A reader that recursed once per level could run out of
    // stack here; it must return a refusal instead.
    std::string deep = "<GameSave>";
    for (int i = 0; i < 100000; ++i) {
        deep += "<a>";
    }
    for (int i = 0; i < 100000; ++i) {
        deep += "</a>";
    }
    deep += "</GameSave>";
    struct Case {
        const char* name;
        std::string text;
    };
    // The numbers sit just where a careless conversion would let them through. 40000 fits an int,
    // so only the field's own narrower range refuses it; the twenty nines exceed even an unsigned
    // 64-bit integer; 256 is one above a byte and would wrap to 0. 30 February has the right shape
    // of a date but names no day.
    const std::vector<Case> cases{
        {"truncated", good.substr(0, good.size() / 2)},
        {"empty", ""},
        {"another root", "<Other/>"},
        {"text where a number belongs",
         "<GameSave><currentResultPlayerChoice>one</currentResultPlayerChoice></GameSave>"},
        {"number beyond its field",
         "<GameSave><currentResultPlayerChoice>40000</currentResultPlayerChoice></GameSave>"},
        {"huge number",
         "<GameSave><info><playtime_minutes>99999999999999999999</playtime_minutes></info></"
         "GameSave>"},
        {"flag above 255",
         "<GameSave><flags><KeyValuePairOfStringByte><Key>a</Key><Value>256</Value>"
         "</KeyValuePairOfStringByte></flags></GameSave>"},
        {"flag without key",
         "<GameSave><flags><KeyValuePairOfStringByte><Value>1</Value>"
         "</KeyValuePairOfStringByte></flags></GameSave>"},
        {"bad boolean", "<GameSave><info><autosave>yes</autosave></info></GameSave>"},
        {"bad date",
         "<GameSave><info><timeStamp>2021-02-30T00:00:00</timeStamp></info></GameSave>"},
        {"elements where a value belongs",
         "<GameSave><sendTextBarText><b>x</b></sendTextBarText></GameSave>"},
        {"deeply nested", deep},
    };
    for (const Case& c : cases) {
        const auto refused = parseGameSaveXml(c.text);
        // Stops at a document wrongly accepted, because error() below may only be asked of a
        // failed result.
        ASSERT_FALSE(refused) << c.name;
        EXPECT_FALSE(refused.error().message.empty()) << c.name;
    }
}

// Found by fuzzing: years far from 1970 overflowed a nanosecond clock.
TEST(SaveXml, TimeStampsOfAnyYearRoundTrip) {
    // A signed 64-bit count of nanoseconds reaches only about 292 years either side of 1970, and
    // none of these years lies within that. The offsets push the last two further: midnight at
    // +14:00 on the first day of year 1 falls in the year before in UTC, and the last instant of
    // 9999 at -12:00 falls in year 10000.
    for (const char* iso :
         {"1010-02-12T09:03:00.1234567+00:00", "0001-01-01T00:00:00.0000000+14:00",
          "9999-12-31T23:59:59.9999999-12:00"}) {
        const auto parsed = save::parseIso8601(iso);
        ASSERT_TRUE(parsed) << iso;
        // Comparing the text also checks that the offset is kept as written and that all seven
        // digits of the fraction are printed.
        EXPECT_EQ(save::formatIso8601(*parsed), iso);
    }
}

// Every text is savable: characters XML cannot carry go in escaped (any XML reader takes
// the document) and come back as they were, in messages and flag names alike; a text
// without them, and an older record that happens to hold the escape's form, stay as they are.
TEST(SaveXml, EveryTextRoundTripsAndOnlyTextsXmlCannotCarryAreEscaped) {
    // Carriage returns are legal in XML, but a parser turns them into line feeds, so they need the
    // escape too. Two texts hold the escape's own form beside a character that must be escaped:
    // there the literal _x000B_ or _x005F_ has to be protected as well, or reading would decode
    // it. The text of three spaces checks that blanks are not dropped.
    const std::vector<std::string> texts{"a vertical\x0Btab",
                                         "bell\x07",
                                         "line\r\nends\r",
                                         "\xEF\xBF\xBE and \xEF\xBF\xBF",
                                         "_x000B_ written\x01",
                                         "_x005F_\x1F_x12",
                                         "   ",
                                         "\x0B",
                                         "plain _x000B_ text"};
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        GameSave save;
        save.flags = {{{t, 1}}};
        game::ChatPanelSavedInfo panel;
        panel.ownerAndMessage = {{{"TAVIK", t}}};
        save.dialog = {{{"VELKO", panel}}};
        save.sendTextBarText = t;
        const auto xml = serializeGameSaveXml(save);
        ASSERT_TRUE(xml) << xml.error();
        for (const char c : *xml) {
            // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed
            // and would fail the comparison with 0x20.
            const auto u = static_cast<unsigned char>(c);
            EXPECT_TRUE(u >= 0x20 || c == '\n') << "byte " << int(u) << " written as it is";
        }
        // U+FFFE and U+FFFF consist of bytes above 0x20, so the loop over bytes lets them pass and
        // they are looked for separately.
        EXPECT_EQ(xml->find("\xEF\xBF\xBE"), std::string::npos);
        EXPECT_EQ(xml->find("\xEF\xBF\xBF"), std::string::npos);
        const auto read = parseGameSaveXml(*xml);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->flags, save.flags);
        EXPECT_EQ(read->dialog, save.dialog);
        EXPECT_EQ(read->sendTextBarText, save.sendTextBarText);
        // Only these two of the texts need no escaping. The attribute must be missing for them and
        // present for the others, as it is what tells the reader to decode.
        const bool plain = t == "   " || t == "plain _x000B_ text";
        EXPECT_EQ(xml->find("escaped=\"true\"") == std::string::npos, plain);
        if (plain) {
            EXPECT_NE(xml->find(">" + t + "<"), std::string::npos) << "written as it is";
        }
    }
    // With no escaped attribute the form is ordinary text: _x000B_ must stay seven characters and
    // not turn into a vertical tab.
    const auto older = parseGameSaveXml(
        "<GameSave><sendTextBarText>keep _x000B_ as typed</sendTextBarText></GameSave>");
    ASSERT_TRUE(older);
    EXPECT_EQ(older->sendTextBarText, "keep _x000B_ as typed");
}

}  // namespace
