// Exporting a conversation, played as a player: the real game scene on the null host, in
// virtual time; the top bar's export button pressed by a tap, by the keyboard and by a
// controller, and the files in Exports/ read back. A folder that cannot take the file is said
// on screen and leaves nothing half written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chat/ChatApp.h"
#include "chat/ChatExport.h"
#include "engine/core/GameObject.h"
#include "save/SaveWriter.h"
#include "support/BootedGame.h"
#include "support/InputDriver.h"

namespace {

namespace fs = std::filesystem;
using engine::Key;
using testing_support::press;

const std::string button = "Phone/ChatApp/TopBar_menu/exportBtn";
// The name the three files share: the contact's full name and the story's own time. The script
// sets 09:03, and the file name carries it as 09.03, with a dot for the colon.
const std::string stem = "Velko Draysen 2021-02-12 09.03";

// A file that cannot be opened gives an empty string, so a missing export fails the comparison
// instead of throwing. Binary mode keeps line ends as they were written.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A missing folder gives an empty list. The names are sorted because directory iteration has no
// set order, and subfolders are listed like files, which the failure test relies on.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    if (fs::is_directory(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

class Export : public testing_support::BootedGame {
protected:
    Export() : BootedGame("e2e") {}
    void SetUp() override {
        // The tags, ampersand and quotes in the first message exercise the HTML escaping. The flag
        // is set after the last message, so waiting for it covers them all, and the long sleep
        // then holds the story still while a test exports.
        app::BootOptions o = storyOptions(
            "GAME:SET_CURRENTTIME(\"2021-02-12 09:03\");\n"
            "GAME:CHANGECHATPANEL(\"VELKO\");\n"
            "GAME:SET_ONLINE(\"ALL\");\n"
            "VELKO:SAYS(\"Bring <b>tea</b> & 'cake'\", 0.5);\n"
            "VELKO:IMAGE(\"boathouse\", \"boathouse.png\");\n"
            "PLAYER:SAYS(\"VELKO\", \"On my way.\", 0.5);\n"
            "GAME:FLAG_SETVALUE(\"said\", 1);\n"
            "GAME:SLEEP(100000);\n");
        const fs::path images = fs::path(o.paths.assetFolder) / "CommandScriptsImages";
        fs::create_directories(images);
        fs::copy_file(
            fs::path(KELVANE_RESOURCES_DIR) / "../data/CommandScriptsImages/boathouse.png",
            images / "boathouse.png");
        boot(o);
        ASSERT_TRUE(until(
            [&] {
                chat::ChatApp* app = chat::ChatApp::Instance();
                // The player's reply waits twice, once to be typed and once to be sent, and Enter
                // answers both. The null check covers polls made before the messenger exists.
                if (app != nullptr && (app->awaitingType() || app->awaitingSend())) {
                    press(loop(), Key::Enter);
                }
                return flag("said") == 1;
            },
            60))
            << "the story's messages delivered";
        testing_support::advance(loop(), 1);
    }
    chat::ChatExport& exporter() {
        return *loop().findObject("Phone/ChatApp")->getComponent<chat::ChatExport>();
    }
    fs::path exports() { return fs::path(folder / "user") / "Exports"; }
    // The writer's files on disk, and its answer on the screen.
    void written() {
        // The wait comes first: the frames after it let the game pick up the writer's answer,
        // which the notice checks depend on.
        ASSERT_TRUE(save::SaveWriter::instance().waitUntilIdle(10));
        loop().runFrame();
        loop().runFrame();
    }
    void expectTheThreeFiles() {
        // The whole list is compared, so a leftover temporary file fails here as surely as a
        // missing format.
        EXPECT_EQ(namesIn(exports()),
                  (std::vector<std::string>{stem + ".html", stem + ".md", stem + ".txt"}));
        EXPECT_EQ(fileText(exports() / (stem + ".txt")),
                  "Velko Draysen\n2021-02-12 09:03\n\n"
                  "Velko: Bring <b>tea</b> & 'cake'\n"
                  "Velko: [picture: boathouse.png]\n"
                  "Ren: On my way.\n");
        const std::string html = fileText(exports() / (stem + ".html"));
        // The text file keeps the message as typed, but the page must carry its angle brackets,
        // ampersand and quotes as entities, or the message would turn into markup.
        EXPECT_NE(html.find("<p>Bring &lt;b&gt;tea&lt;/b&gt; &amp; &#39;cake&#39;</p>"),
                  std::string::npos);
        EXPECT_NE(html.find("<img src=\"data:image/png;base64,iVBORw0KGgo"), std::string::npos)
            << "the picture the player saw, inside the page";
        EXPECT_TRUE(exporter().noticeShown());
        EXPECT_EQ(exporter().noticeText(), "Exported to Exports/\n" + stem + " (.html, .md, .txt)");
    }
};

TEST_F(Export, ATapWritesTheOpenConversationInEveryFormat) {
    testing_support::tap(loop(), button);
    written();
    expectTheThreeFiles();
    testing_support::advance(loop(), chat::ChatExport::shownSeconds + 0.5);
    EXPECT_FALSE(exporter().noticeShown()) << "the line goes after a few seconds";
}

TEST_F(Export, TheKeyboardAndTheControllerReachTheButton) {
    // Bounded at 40 presses, so a button missing from the Tab order fails the assertion below
    // instead of looping forever.
    for (int i = 0; i < 40 && focusedName() != "exportBtn"; ++i) {
        press(loop(), Key::Tab);
    }
    ASSERT_EQ(focusedName(), "exportBtn");
    press(loop(), Key::Enter);
    written();
    expectTheThreeFiles();

    // With the first files gone, the second check can pass only on what the controller press
    // writes. Focus is still on the button from the Enter press.
    fs::remove_all(exports());
    press(loop(), engine::PadButton::A);
    written();
    expectTheThreeFiles();
}

TEST_F(Export, AFolderThatCannotTakeTheFileIsSaidAndNothingIsLeftHalfWritten) {
    // A folder bearing the page's name blocks that one format, while the other two can still be
    // written.
    fs::create_directories(exports() / (stem + ".html"));
    testing_support::tap(loop(), button);
    written();
    EXPECT_TRUE(exporter().noticeShown());
    EXPECT_EQ(exporter().noticeText(), "Could not export: the Exports folder cannot be written");
    EXPECT_EQ(namesIn(exports()),
              (std::vector<std::string>{stem + ".html", stem + ".md", stem + ".txt"}))
        << "the folder in the way and the two whole files; no temporary file";
    EXPECT_TRUE(fs::is_directory(exports() / (stem + ".html")));
}

}  // namespace
