// Conversation exports: each format against its expected file for a small conversation that
// holds what escaping must get right, the file's name for hostile titles, the pictures that
// may be embedded, and writes that fail leaving nothing half written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Files.h"
#include "save/ConversationExport.h"
#include "save/SaveWriter.h"
#include "support/TaggedActor.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using save::ExportedMessage;
using save::ExportFormat;
using Kind = save::ExportedMessage::Kind;

// The path comes from a macro set by the build, not from the folder the test is started in.
const std::string expectedFolder = std::string(KELVANE_TESTS_DIR) + "/save/exports";

// A picture's file: the PNG signature and a few bytes, enough for its data: address.
const std::string pngBytes = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";

// An actor with a tag and nothing to do.
class Named final : public testing_support::TaggedActor {
public:
    using TaggedActor::TaggedActor;
    // The tests need actors only for their tags, so every command is turned down.
    bool command(std::string_view, const script::ScriptArgs&, script::ScriptOutput&) override {
        return false;
    }
};

// The conversation that the expected files were made for: changing a message, the title or the
// time here means changing conversation.html, .md and .txt as well.
save::Conversation fixture() {
    save::Conversation c;
    c.tag = "VELKO";
    c.title = "Velko <Draysen> & \"co\"";
    c.time = {2021, 2, 12, 9, 3, 0};
    // Each message tests one thing: tags, quotes and ampersands for HTML; a heading, a list,
    // emphasis and a link at risk in Markdown; a picture that exists and one that does not; both
    // separators; a line break and control characters. The space after \x01 also ends the hex
    // escape, which would otherwise take in following hex digits.
    c.messages = {
        {Kind::Text, "Velko", false, "Bring <b>tea</b> & \"cake\" at 5 o'clock"},
        {Kind::Text, "Ren", true, "# not a heading\n1. not a list *nor bold* [nor](a link)"},
        {Kind::Picture, "Velko", false, "boathouse.png"},
        {Kind::NewSeparator, "", false, ""},
        {Kind::Picture, "Ren", true, "gone.png"},
        {Kind::Text, "Velko", false, "two\nlines\x01 and a bell\x07"},
        {Kind::OldSeparator, "", false, ""},
    };
    return c;
}

// Stands in for the picture folder without touching the disk. Any name but boathouse.png gives no
// picture, which is how gone.png becomes the missing one.
save::PictureSource fixturePictures() {
    return [](const std::string& name) -> std::optional<save::EmbeddedPicture> {
        if (name == "boathouse.png") {
            return save::EmbeddedPicture{pngBytes, "image/png"};
        }
        return std::nullopt;
    };
}

// Binary mode keeps line ends as they are, so the comparison is byte for byte. A file that is not
// there reads as empty text and shows up as a mismatch.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ConversationExport, EachFormatAsExpected) {
    // The loop follows the list of formats, so a format added there fails here until a
    // conversation file with its extension exists.
    for (const ExportFormat format : save::allExportFormats) {
        const std::string ext(save::extensionOf(format));
        SCOPED_TRACE(ext);
        const std::string text = save::renderConversation(fixture(), format, fixturePictures());
        EXPECT_EQ(text, fileText(expectedFolder + "/conversation." + ext));
    }
}

TEST(ConversationExport, TheWebPageHoldsNoMarkupOfTheStory) {
    const std::string html =
        save::renderConversation(fixture(), ExportFormat::Html, fixturePictures());
    // The search covers the whole page, so the page's own markup may not use a plain <b> either,
    // or this check could no longer tell the two apart.
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_EQ(html.find("<Draysen>"), std::string::npos);
    EXPECT_EQ(html.find('\x01'), std::string::npos);
    // The base64 text is pngBytes: 8 bytes of signature and 6 of "pixels" make 14, which gives 20
    // characters with one "=" of padding.
    EXPECT_NE(html.find("src=\"data:image/png;base64,iVBORw0KGgpwaXhlbHM=\""), std::string::npos);
    // A picture that cannot be found leaves its name in the page, so the reader sees that
    // something was sent.
    EXPECT_NE(html.find("Picture missing: gone.png"), std::string::npos);
}

// Extensions are given without their dot. An unknown or empty one gives no format; there is no
// default to fall back on.
TEST(ConversationExport, FormatsByTheirExtension) {
    EXPECT_EQ(save::parseExportFormat("html"), ExportFormat::Html);
    EXPECT_EQ(save::parseExportFormat("md"), ExportFormat::Markdown);
    EXPECT_EQ(save::parseExportFormat("txt"), ExportFormat::Text);
    EXPECT_EQ(save::parseExportFormat("pdf"), std::nullopt);
    EXPECT_EQ(save::parseExportFormat(""), std::nullopt);
}

TEST(ConversationExport, FromTheSavedMessages) {
    Named velko("VELKO");
    Named player("PLAYER");
    // A saved message is a pair of the sender's tag and its text. The "IMAGE@" prefix marks a
    // picture, and two special names after that prefix mark the separators.
    const std::vector<game::KeyValuePair<std::string, std::string>> saved = {
        {"VELKO", "Hello"},
        {"PLAYER", "IMAGE@lake.png"},
        {"PLAYER", "IMAGE@#NewMsgSeparator"},
        {"PLAYER", "IMAGE@#OldMsgSeparator"},
        {"SIVANNE", "from someone the story lacks"},
    };
    const save::Conversation c = save::conversationFromSaved(
        velko, saved,
        [&](std::string_view tag) -> script::I_CommandActor* {
            // Only two tags are known. The null for SIVANNE tests a save that names an actor the
            // story no longer has.
            return tag == "VELKO" ? &velko : tag == "PLAYER" ? &player : nullptr;
        },
        {2021, 2, 14, 23, 40, 0});
    EXPECT_EQ(c.title, "VELKO") << "no title label: the owner's name";
    // All five pairs must come through: separators count as messages, and an unknown sender does
    // not cost its line.
    ASSERT_EQ(c.messages.size(), 5u);
    EXPECT_EQ(c.messages[0].kind, Kind::Text);
    EXPECT_EQ(c.messages[0].text, "Hello");
    EXPECT_FALSE(c.messages[0].fromPlayer);
    EXPECT_EQ(c.messages[1].kind, Kind::Picture);
    // The prefix is cut off, so the text is the bare file name that a PictureSource is asked for.
    EXPECT_EQ(c.messages[1].text, "lake.png");
    EXPECT_TRUE(c.messages[1].fromPlayer);
    EXPECT_EQ(c.messages[2].kind, Kind::NewSeparator);
    EXPECT_EQ(c.messages[3].kind, Kind::OldSeparator);
    // With no actor to ask for a name, the tag itself serves as the sender.
    EXPECT_EQ(c.messages[4].sender, "SIVANNE");
    // The hour and minute are joined by a dot, because a colon is one of the characters that names
    // may not hold.
    EXPECT_EQ(save::exportFileName(c, ExportFormat::Markdown), "VELKO 2021-02-14 23.40.md");
}

TEST(ConversationExport, HostileTitlesMakeNamesThatStayInTheFolder) {
    struct Case {
        std::string title;
        std::string name;  // before the time and extension
    };
    // Example: "../../etc/passwd" first becomes ".._.._etc_passwd", then loses its leading dots
    // and ends as "_.._etc_passwd". A title of dots alone has nothing left and becomes
    // "Conversation", while an empty title uses the tag. The limit is 120 bytes, not characters:
    // 119 x and a two-byte letter make 121, the cut splits the letter, and the broken half turns
    // into "_".
    const std::vector<Case> cases = {
        {"Tavik Orrel", "Tavik Orrel"},
        {"../../etc/passwd", "_.._etc_passwd"},
        {"..", "Conversation"},
        {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
        {".hidden", "hidden"},
        {"  spaced   out  ", "spaced out"},
        {"tab\there\nnewline", "tab_here_newline"},
        {"S\xC3\xB6lenne", "S\xC3\xB6lenne"},
        {"broken \xC3( utf \xFF", "broken _( utf _"},
        {"", "VELKO"},
        {std::string(200, 'x'), std::string(120, 'x')},
        {std::string(119, 'x') + "\xC3\xB6", std::string(119, 'x') + "_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        save::Conversation conversation;
        conversation.tag = "VELKO";
        conversation.title = c.title;
        const std::string name = save::exportFileName(conversation, ExportFormat::Text);
        // No time is set above, so the date and time expected here are the defaults of
        // save::Conversation.
        EXPECT_EQ(name, c.name + " 2021-02-12 09.03.txt");
        EXPECT_EQ(name.find('/'), std::string::npos);
        // The two are equal only when the name is a single path part, so joining it to the export
        // folder cannot lead elsewhere.
        EXPECT_EQ(fs::path(name).filename().string(), name);
    }
}

TEST(ConversationExport, PicturesOnlyFromTheirFolderAndOnlyPictures) {
    testing_support::TempFolder folder;
    const fs::path images = fs::path(folder / "images");
    fs::create_directories(images);
    std::ofstream(images / "ok.png", std::ios::binary) << pngBytes;
    std::ofstream(images / "photo.jpg", std::ios::binary) << "\xFF\xD8\xFF\xE0jpeg";
    // The extension promises a picture but the bytes are markup: the type must come from the
    // content, not the name.
    std::ofstream(images / "script.png", std::ios::binary) << "<svg onload=alert(1)>";
    // A good picture in the wrong place, so only its location can be the reason for the refusal
    // below.
    std::ofstream(fs::path(folder / "outside.png"), std::ios::binary) << pngBytes;
    const save::PictureSource pictures = save::picturesOf(images.string());
    ASSERT_TRUE(pictures("ok.png"));
    EXPECT_EQ(pictures("ok.png")->mediaType, "image/png");
    EXPECT_EQ(pictures("ok.png")->bytes, pngBytes);
    ASSERT_TRUE(pictures("photo.jpg"));
    EXPECT_EQ(pictures("photo.jpg")->mediaType, "image/jpeg");
    EXPECT_FALSE(pictures("script.png")) << "not a picture by its signature";
    EXPECT_FALSE(pictures("../outside.png")) << "outside the folder";
    EXPECT_FALSE(pictures("missing.png"));
}

// Lists folders as well as files, which the failed write test relies on. The names are sorted
// because a directory iterator gives them in no fixed order.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ConversationExport, WritesEveryFormatOnTheWriterThread) {
    testing_support::TempFolder folder;
    const std::string exports = folder / "Exports";
    // Empty until the callback runs, so the checks below can tell an export that never reported
    // from one that reported an error.
    std::optional<engine::Result<std::vector<std::string>>> heard;
    save::exportConversationInBackground(
        exports, fixture(), {std::begin(save::allExportFormats), std::end(save::allExportFormats)},
        fixturePictures(), nullptr,
        [&](const engine::Result<std::vector<std::string>>& paths) { heard = paths; });
    // The export runs in the background and its callback writes to a local variable, so the test
    // must wait before it looks at the result or the folder.
    ASSERT_TRUE(save::SaveWriter::instance().waitUntilIdle(10));
    ASSERT_TRUE(heard);
    ASSERT_TRUE(*heard) << heard->error().message;
    // The angle brackets and quotes of the fixture's title become "_", while the ampersand is
    // allowed and stays.
    const std::string stem = "Velko _Draysen_ & _co_ 2021-02-12 09.03";
    // The full list is compared, so a temporary file left in the folder would fail the test too.
    EXPECT_EQ(namesIn(exports),
              (std::vector<std::string>{stem + ".html", stem + ".md", stem + ".txt"}));
    EXPECT_EQ((*heard)->size(), 3u);
    EXPECT_EQ(fileText(fs::path(exports) / (stem + ".md")),
              save::renderConversation(fixture(), ExportFormat::Markdown, fixturePictures()));
}

TEST(ConversationExport, AFailedWriteIsToldAndLeavesNoHalfFile) {
    testing_support::TempFolder folder;
    const fs::path exports = fs::path(folder / "Exports");
    const save::Conversation c = fixture();
    // A folder stands where the file would go: it cannot be replaced.
    fs::create_directories(exports / save::exportFileName(c, ExportFormat::Html));
    const engine::Result<std::string> written =
        save::writeConversationExport(exports.string(), c, ExportFormat::Html, fixturePictures());
    ASSERT_FALSE(written);
    EXPECT_FALSE(written.error().message.empty());
    // The one name left is the folder put there beforehand.
    EXPECT_EQ(namesIn(exports),
              std::vector<std::string>{save::exportFileName(c, ExportFormat::Html)})
        << "no temporary file left behind";

    // The same through the writer: the failure reaches the caller, the others stand whole.
    std::optional<engine::Result<std::vector<std::string>>> heard;
    // One format cannot be written and one can. The result as a whole is an error, yet the text
    // file must still be written.
    save::exportConversationInBackground(
        exports.string(), c, {ExportFormat::Html, ExportFormat::Text}, fixturePictures(), nullptr,
        [&](const engine::Result<std::vector<std::string>>& paths) { heard = paths; });
    ASSERT_TRUE(save::SaveWriter::instance().waitUntilIdle(10));
    ASSERT_TRUE(heard);
    EXPECT_FALSE(*heard);
    EXPECT_EQ(namesIn(exports).size(), 2u) << "the folder in the way and the whole text file";

    // No folder can be made where a file stands.
    std::ofstream(fs::path(folder / "NotAFolder")) << "x";
    // The export folder's own path is taken by a plain file, so the failure comes before there is
    // any place for the export.
    EXPECT_FALSE(save::writeConversationExport(folder / "NotAFolder", c, ExportFormat::Text,
                                               fixturePictures()));
}

}  // namespace
