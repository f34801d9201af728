// Every message of the demo story, sent as the story sends it into its conversation, at three
// window sizes and three text sizes: each bubble holds all the lines its text is drawn in, and
// nothing of a panel stands over anything else of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/Boot.h"
#include "chat/ChatApp.h"
#include "chat/ChatMessage.h"
#include "chat/ChatPanel.h"
#include "engine/core/Files.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Host.h"
#include "engine/core/Preferences.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "game/Game.h"
#include "script/CommandScriptInterpreter.h"
#include "script/CommandScript_cmdNames.h"
#include "script/ScriptValues.h"
#include "support/FrameSteps.h"
#include "support/GameStart.h"
#include "support/TempFolder.h"

namespace {

using N = script::CommandScript_cmdNames;

// The path comes from a macro the build must define. The demo's scripts are reached from it
// through "..", so the data folder has to stand beside this one.
const std::string resources = KELVANE_RESOURCES_DIR;

// Both panel and from are actor tags that the tests hand to getActor. They are equal when a
// character writes in their own conversation.
struct Said {
    std::string panel;
    std::string from;
    std::string text;
};

// The messages of the demo's scripts, with the conversation each goes to and its sender.
std::vector<Said> demoMessages() {
    std::vector<Said> out;
    const std::string folder = resources + "/../data/CommandScripts";
    for (const std::string& file :
         engine::listFiles(folder, "*.cMsg", engine::ListDepth::Recursive)) {
        engine::LineReader reader;
        if (!reader.open(file)) {
            continue;
        }
        while (auto line = reader.readLine()) {
            const script::ScannedLine s = script::scanCommandLine(*line);
            if (s.commandTag != N::COMMANDTAG_SAYS && s.commandTag != N::COMMANDTAG_SAYS_AUTO) {
                continue;
            }
            // With two arguments or more, the second being text, the first names the conversation.
            // A line by MIRRA with GROUPCHAT01 and "hi" gives panel GROUPCHAT01, from MIRRA, text
            // "hi"; with "hi" alone, both panel and from are MIRRA.
            const bool owner = s.args.size() >= 2 && script::isText(s.args[1]);
            const std::string text = script::asText(s.args[owner ? 1 : 0]);
            out.push_back({owner ? script::asText(s.args[0]) : s.actorTag, s.actorTag, text});
        }
    }
    return out;
}

struct Look {
    int width;
    int height;
    int textSize;  // the setting: 100 to 170, 112 as it comes
};

class Bubbles : public ::testing::TestWithParam<Look> {
protected:
    // The order matters: whatever the game reads from the folder is written before app::boot. A
    // fatal failure here makes gtest skip the test body, so the tests can use run and the
    // singletons without checking them again.
    void SetUp() override {
        testing_support::skipOpeningCinematic(folder.path());
        {
            // The block ends this store's life before the game boots on the same folder, and the
            // explicit flush shows a failed write here rather than as a wrong text size later.
            engine::PreferencesStore prefs(folder / "prefs.xml");
            prefs.setInt("fontPreferedSize", GetParam().textSize);
            EXPECT_TRUE(prefs.flush());
        }
        app::BootOptions options;
        // The quiet story sends no messages of its own, so the bubbles in the panels are those the
        // tests send. The count at the end of the first test depends on that.
        options.paths = {testing_support::fixturePath("stories/quiet"), resources, folder.path(),
                         folder.path(), folder.path()};
        options.windowWidth = GetParam().width;
        options.windowHeight = GetParam().height;
        options.enterStoryAtStart = true;
        auto booted = app::boot(options);
        ASSERT_TRUE(booted) << booted.error();
        run = std::move(booted).value_or(nullptr);
        run->loop->loadSceneImmediate(app::gameScene);
        ASSERT_TRUE(testing_support::runUntil(
            *run->loop,
            [] {
                const chat::ChatApp* app = chat::ChatApp::Instance();
                return app != nullptr && app->isFullyLoaded() &&
                       app->currentlyOpenChatPanelOwner() != nullptr;
            },
            30));
    }

    // Declared before run, so it is destroyed after it: the game is gone before the folder it was
    // started on.
    testing_support::TempFolder folder;
    std::unique_ptr<app::Booted> run;
};

// A rectangle holds another, to a hundredth of a unit.
bool holds(const engine::Rect& outer, const engine::Rect& inner) {
    // The slack applies to each edge separately, so rounding in the sums does not count as
    // sticking out. Two equal rectangles hold each other.
    constexpr float e = 0.01f;
    return inner.x >= outer.x - e && inner.y >= outer.y - e &&
           inner.x + inner.width <= outer.x + outer.width + e &&
           inner.y + inner.height <= outer.y + outer.height + e;
}

std::string text(const engine::Rect& r) {
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) +
           " x " + std::to_string(r.height) + ")";
}

TEST_P(Bubbles, EveryLineOfEveryDemoMessageStandsInsideItsBubble) {
    const std::vector<Said> said = demoMessages();
    // Without this floor an empty list would pass, because the loops would check nothing and the
    // last comparison would be 0 with 0.
    ASSERT_GE(said.size(), 30u);
    game::Game& director = *game::Game::Instance();
    chat::ChatApp& app = *chat::ChatApp::Instance();
    // No frame is run between the starts, so the messages of all conversations are under way
    // together, not one after the other.
    for (const Said& s : said) {
        director.startRoutine(
            app.addChatMessage(director.getActor(s.panel), director.getActor(s.from), s.text),
            "demo message");
    }
    const auto shown = [&app] {
        std::size_t n = 0;
        for (const std::string& tag : app.panelOrder()) {
            n += app.panelOf(tag)->messages().size();
        }
        return n;
    };
    ASSERT_TRUE(testing_support::runUntil(
        *run->loop, [&] { return shown() >= said.size(); }, 60));
    // The count is reached once the last message has joined its panel's list, which happens before
    // its fade and typing are over. Another second of frames runs before anything is measured.
    testing_support::advance(*run->loop, 1);
    const engine::FontFace* font = run->host->font();
    ASSERT_NE(font, nullptr) << "measured with the window's font";
    const float scale = run->host->pixelsPerUnit();
    int checked = 0;
    for (const std::string& tag : app.panelOrder()) {
        for (const auto& h : app.panelOf(tag)->messages()) {
            const chat::ChatMessage* m = h.get();
            // A message skipped here is also missing from checked, so a demo message left without
            // a visible label fails the count at the end instead of slipping through.
            if (m == nullptr || m->isAnImage() || m->label() == nullptr ||
                !m->label()->gameObject().activeSelf()) {
                continue;
            }
            const engine::Text& label = *m->label();
            const auto& rect = *label.gameObject().getComponent<engine::RectTransform>();
            // The text is laid out anew with the window's own font, the label's width and the
            // window's scale, since another font or scale could break the lines elsewhere. The
            // resulting height is what the label must have room for.
            const engine::TextLayoutResult& laid = label.layout(*font, rect.rect().width, scale);
            EXPECT_LE(laid.height, rect.rect().height + 0.01f)
                << tag << ": \"" << m->message() << "\" is drawn in " << laid.lines.size()
                << " lines, taller than its label";
            EXPECT_LE(laid.width, rect.rect().width + 0.01f) << tag << ": " << m->message();
            // World rectangles from here on, because label, bubble and message are different
            // objects whose local rectangles do not share an origin. The two checks form a chain:
            // label inside bubble, bubble inside message.
            const engine::Rect body = m->body()->worldRect();
            EXPECT_TRUE(holds(body, rect.worldRect()))
                << tag << ": \"" << m->message() << "\" label " << text(rect.worldRect())
                << " outside its bubble " << text(body);
            EXPECT_TRUE(holds(m->rect()->worldRect(), body)) << tag << ": " << m->message();
            ++checked;
        }
    }
    EXPECT_EQ(checked, static_cast<int>(said.size()));
}

struct Drawn {
    std::string path;
    engine::Rect rect;
};

// What shows of a tree: its texts and pictures, with their rectangles cut to `view` (the
// scroll view's, where the tree scrolls), the hidden and the see-through left out.
void collectDrawn(const engine::GameObject& object, const std::optional<engine::Rect>& view,
                  std::vector<Drawn>& out) {
    // Returning here leaves out the whole subtree, not only this object.
    if (!object.activeInHierarchy() || engine::effectiveAlpha(object) <= 0) {
        return;
    }
    const auto* rect = object.getComponent<engine::RectTransform>();
    const auto* label = object.getComponent<engine::Text>();
    const auto* image = object.getComponent<engine::Image>();
    const auto* raw = object.getComponent<engine::RawImage>();
    // An Image counts by its colour alone, while a RawImage also needs a texture. An object with
    // several of these is still added once, as they share its rectangle.
    const bool shows = (label != nullptr && !label->text.empty() && label->color.a > 0) ||
                       (image != nullptr && image->color.a > 0) ||
                       (raw != nullptr && raw->color.a > 0 && raw->texture);
    if (rect != nullptr && shows) {
        engine::Rect r = rect->worldRect();
        // The cut keeps the common part. With a view from 0 to 100, a picture from 80 to 130
        // becomes 80 to 100, width 20; one from 120 to 170 gets width 100 - 120 = -20 and is
        // dropped by the size test below.
        if (view) {
            const float x0 = std::max(r.x, view->x);
            const float y0 = std::max(r.y, view->y);
            const float x1 = std::min(r.x + r.width, view->x + view->width);
            const float y1 = std::min(r.y + r.height, view->y + view->height);
            r = {x0, y0, x1 - x0, y1 - y0};
        }
        if (r.width > 0 && r.height > 0) {
            out.push_back({object.path(), r});
        }
    }
    for (std::size_t i = 0; i < object.childCount(); ++i) {
        collectDrawn(object.child(i), view, out);
    }
}

// Spans of 0 to 10 and 8 to 20 share 2; with a common height of 5 the area is 10. Both sides must
// be positive by themselves, or two rectangles apart in both directions would multiply two
// negatives into an overlap.
float overlapArea(const engine::Rect& a, const engine::Rect& b) {
    const float w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const float h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// Each conversation of the demo with all its messages and separators, scrolled to its top
// and to its newest: no two texts or pictures stand over each other, unless one holds the
// other whole (a bubble its text, the background everything).
TEST_P(Bubbles, NothingOfAPanelStandsOverAnythingElseOfIt) {
    const std::vector<Said> said = demoMessages();
    game::Game& director = *game::Game::Instance();
    chat::ChatApp& app = *chat::ChatApp::Instance();
    for (const std::string& tag : app.panelOrder()) {
        app.addChatLoadOldMsgSeparator(director.getActor(tag));
        app.addChatNewMsgSeparator(director.getActor(tag));
    }
    for (const Said& s : said) {
        director.startRoutine(
            app.addChatMessage(director.getActor(s.panel), director.getActor(s.from), s.text),
            "demo message");
    }
    // A fixed wait instead of a count. At a fade of about 0.67 s and 0.02 s a character, a message
    // of 200 characters needs about 4.7 s.
    testing_support::advance(*run->loop, 30);
    int looked = 0;
    for (const std::string& tag : app.panelOrder()) {
        // The panel is opened before it is examined because collectDrawn passes over anything
        // inactive or see-through, which would leave nothing to compare.
        app.showChatPanel(director.getActor(tag));
        testing_support::advance(*run->loop, 1);
        chat::ChatPanel& panel = *app.panelOf(tag);
        // 1 is the top of the conversation and 0 its bottom, where the newest message stands. The
        // frame run after the change comes before any rectangle is read.
        for (const float position : {1.0f, 0.0f}) {
            panel.scrollView()->setVerticalNormalizedPosition(position);
            run->loop->runFrame();
            std::vector<Drawn> drawn;
            // Messages scrolled beyond the panel's edge are cut away by this rectangle, so they
            // cannot be reported against things they are never seen with.
            const engine::Rect view =
                panel.gameObject().getComponent<engine::RectTransform>()->worldRect();
            collectDrawn(panel.gameObject(), view, drawn);
            // The background belongs to another tree and does not scroll with the messages, so it
            // is collected separately and uncut into the same list. A conversation without one is
            // checked on its own.
            if (engine::GameObject* background =
                    run->loop->findObject("Phone/ChatApp/ActorBackgrounds/Backgrounds/" + tag)) {
                collectDrawn(*background, std::nullopt, drawn);
            }
            // Starting j after i takes each pair once: 4 things make 6 pairs.
            for (std::size_t i = 0; i < drawn.size(); ++i) {
                for (std::size_t j = i + 1; j < drawn.size(); ++j) {
                    const engine::Rect& a = drawn[i].rect;
                    const engine::Rect& b = drawn[j].rect;
                    // Up to one square unit is forgiven, so neighbours that touch with a rounding
                    // error pass: 0.002 by 400 is 0.8. Holding is tried both ways because the
                    // order in the list does not say which is the container. The failure is not
                    // fatal, so one run reports every clash.
                    if (overlapArea(a, b) > 1 && !holds(a, b) && !holds(b, a)) {
                        ADD_FAILURE()
                            << tag << " scrolled to " << position << ": " << drawn[i].path << " "
                            << text(a) << " stands over " << drawn[j].path << " " << text(b);
                    }
                }
            }
            ++looked;
        }
    }
    EXPECT_EQ(looked, 2 * static_cast<int>(app.panelOrder().size()));
}

// Nine looks over four window sizes, each run through both tests. The generated names, such as
// 540x960_text112, must be unique and keep to letters, digits and underscores, as gtest demands; a
// repeated look would clash.
INSTANTIATE_TEST_SUITE_P(WindowsAndTextSizes, Bubbles,
                         ::testing::Values(Look{540, 960, 112}, Look{540, 960, 100},
                                           Look{540, 960, 170}, Look{1280, 800, 112},
                                           Look{1280, 800, 170}, Look{1920, 1080, 100},
                                           Look{1920, 1080, 170}, Look{800, 600, 112},
                                           Look{800, 600, 170}),
                         [](const auto& look) {
                             return std::to_string(look.param.width) + "x" +
                                    std::to_string(look.param.height) + "_text" +
                                    std::to_string(look.param.textSize);
                         });

}  // namespace
