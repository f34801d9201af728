// The video player on a one-second clip of our own (fixtures/video/one-second.webm: half a
// second of red, then half a second of blue, 10 frames a second, 64 x 36): frames shown at
// their times, looping, stopping, pausing, a clip that ends, and files it cannot play.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/video/VideoPlayer.h"
#include "engine/video/VideoSurface.h"
#include "support/TempFolder.h"

namespace {

using engine::VideoPlayer;

// Waits for the decoder thread (not for time to pass in the game: the player's own time
// only moves with update()).
bool waitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Steps the player a tenth of a second at a time, each step once the next frame is decoded,
// and gives the colour of the picture's middle after each: 'r', 'b' or '?'.
std::string colours(VideoPlayer& player, int steps) {
    std::string out;
    for (int i = 0; i < steps; ++i) {
        EXPECT_TRUE(waitFor([&] { return player.decoderAhead(); }));
        player.update(0.1);
        const auto picture = player.picture();
        if (!picture) {
            out += '-';
            continue;
        }
        const std::size_t middle =
            (static_cast<std::size_t>(picture->height / 2) * picture->width + picture->width / 2) *
            4;
        const std::uint8_t r = picture->rgba[middle];
        const std::uint8_t b = picture->rgba[middle + 2];
        out += r > 200 && b < 60 ? 'r' : b > 200 && r < 60 ? 'b' : '?';
    }
    return out;
}

const std::string clip = testing_support::fixturePath("video/one-second.webm");

TEST(VideoPlayer, ShowsEachFrameAtItsTimeAndLoops) {
    VideoPlayer player;
    player.prepare(clip);
    ASSERT_TRUE(waitFor([&] { return player.isPrepared() || player.hasFailed(); }));
    ASSERT_TRUE(player.isPrepared()) << player.error();
    EXPECT_NEAR(player.length(), 1.0, 0.05);
    ASSERT_TRUE(waitFor([&] { return player.decoderAhead(); }));
    player.update(0);
    ASSERT_TRUE(player.picture()) << "the first frame shows before playing";
    EXPECT_EQ(player.picture()->width, 64);
    EXPECT_EQ(player.picture()->height, 36);
    const std::uint64_t version = player.picture()->version;
    player.play();
    player.update(0.05);  // sampled between frames from here on
    // Time 0.15 to 2.55: red until 0.5, blue until 1.0, and round again.
    EXPECT_EQ(colours(player, 25), "rrrrbbbbbrrrrrbbbbbrrrrrb");
    EXPECT_GT(player.picture()->version, version) << "a new frame moves the version";
    EXPECT_TRUE(player.isPlaying());
}

// Whether a shared library whose file name holds `name` is mapped into this process.
bool mapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(name) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// FFmpeg's libraries (and the many they bring) are loaded with the decoder module by the
// first video, not at every start of the program.
TEST(VideoPlayer, TheDecoderIsLoadedByTheFirstVideo) {
    if (mapped("kelvane-video-codec")) {
        GTEST_SKIP() << "a video played earlier in this process";
    }
    EXPECT_FALSE(mapped("libavcodec")) << "the program loads FFmpeg as it starts";
    VideoPlayer player;
    player.prepare(clip);
    ASSERT_TRUE(waitFor([&] { return player.isPrepared() || player.hasFailed(); }));
    ASSERT_TRUE(player.isPrepared()) << player.error();
    EXPECT_TRUE(mapped("kelvane-video-codec"));
    EXPECT_TRUE(mapped("libavcodec"));
}

TEST(VideoPlayer, PausesStopsAndEnds) {
    VideoPlayer player;
    player.setLooping(false);
    player.prepare(clip);
    ASSERT_TRUE(waitFor([&] { return player.isPrepared(); }));
    player.play();
    player.update(0.05);
    EXPECT_EQ(colours(player, 6), "rrrrbb");
    player.pause();
    const std::uint64_t shown = player.framesShown();
    player.update(1.0);
    EXPECT_EQ(player.framesShown(), shown) << "paused, the frame stays";
    EXPECT_NEAR(player.time(), 0.65, 1e-9);
    player.stop();
    player.play();
    player.update(0.05);
    EXPECT_EQ(colours(player, 3), "rrr") << "stopped, it starts again from the beginning";
    EXPECT_EQ(colours(player, 12), "rbbbbbbbbbbb") << "at the end the last frame stays";
    EXPECT_TRUE(player.hasEnded());
    EXPECT_FALSE(player.isPlaying());
}

TEST(VideoPlayer, FilesItCannotPlayAreReportedAndShowNothing) {
    testing_support::TempFolder folder;
    std::ofstream(folder / "garbage.webm") << "this is no video at all";
    for (const std::string& path :
         {std::string(folder / "missing.webm"), std::string(folder / "garbage.webm")}) {
        VideoPlayer player;
        player.prepare(path);
        ASSERT_TRUE(waitFor([&] { return player.hasFailed() || player.isPrepared(); })) << path;
        EXPECT_TRUE(player.hasFailed()) << path;
        EXPECT_NE(player.error().find(path), std::string::npos) << player.error();
        player.play();
        player.update(0.5);
        EXPECT_FALSE(player.picture()) << path;
    }
}

}  // namespace

namespace {

// A raw image with a video surface shows the video's frames once decoded; the frame loop runs
// on meanwhile, never waiting for it, and a copy of the object plays a video of its own.
TEST(VideoSurface, PlaysIntoItsRawImage) {
    engine::PictureCache::setResourcesFolder(testing_support::fixturePath(""));
    engine::FrameLoop loop(engine::ClockMode::Virtual);
    engine::GameObject& screen = loop.activeScene().createRoot("Background");
    auto& image = screen.addComponent<engine::RawImage>();
    auto& video = screen.addComponent<engine::VideoSurface>();
    video.clip = "video/one-second.webm";
    EXPECT_TRUE(waitFor([&] {
        loop.runFrame();
        return image.texture != nullptr || (video.player() && video.player()->hasFailed());
    }));
    ASSERT_TRUE(image.texture) << (video.player() ? video.player()->error() : "no player");
    EXPECT_EQ(image.texture->width, 64);
    EXPECT_TRUE(video.player()->isPlaying());
    engine::GameObject& copy = engine::GameObject::instantiate(screen, loop.activeScene());
    auto* copied = copy.getComponent<engine::VideoSurface>();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied->player(), video.player());
    engine::PictureCache::setResourcesFolder(KELVANE_RESOURCES_DIR);
}

// A surface not played opens nothing (no decoder thread, no frames, no decoder module), nor
// does one played and paused again in the same frame; played, it opens at the next update.
TEST(VideoSurface, OpensItsVideoOnlyWhenPlayedAtAnUpdate) {
    engine::PictureCache::setResourcesFolder(testing_support::fixturePath(""));
    engine::FrameLoop loop(engine::ClockMode::Virtual);
    engine::GameObject& screen = loop.activeScene().createRoot("Background");
    auto& image = screen.addComponent<engine::RawImage>();
    auto& video = screen.addComponent<engine::VideoSurface>();
    video.clip = "video/one-second.webm";
    video.playOnAwake = false;
    for (int i = 0; i < 3; ++i) {
        loop.runFrame();
    }
    EXPECT_EQ(video.player(), nullptr) << "not played: not opened";
    video.play();
    video.pause();
    loop.runFrame();
    EXPECT_EQ(video.player(), nullptr) << "played and paused in one frame: not opened";
    video.play();
    loop.runFrame();
    ASSERT_NE(video.player(), nullptr);
    EXPECT_TRUE(video.player()->isPlaying());
    EXPECT_TRUE(waitFor([&] {
        loop.runFrame();
        return image.texture != nullptr || video.player()->hasFailed();
    }));
    EXPECT_NE(image.texture, nullptr);
    engine::PictureCache::setResourcesFolder(KELVANE_RESOURCES_DIR);
}

// Where nothing is shown, a surface decodes nothing and its image keeps its picture.
TEST(VideoSurface, DecodesNothingWhereVideosAreNotShown) {
    engine::PictureCache::setResourcesFolder(testing_support::fixturePath(""));
    engine::VideoSurface::setVideosShown(false);
    engine::FrameLoop loop(engine::ClockMode::Virtual);
    engine::GameObject& screen = loop.activeScene().createRoot("Background");
    auto& image = screen.addComponent<engine::RawImage>();
    auto& video = screen.addComponent<engine::VideoSurface>();
    video.clip = "video/one-second.webm";
    for (int i = 0; i < 10; ++i) {
        loop.runFrame();
    }
    EXPECT_EQ(video.player(), nullptr);
    EXPECT_EQ(image.texture, nullptr);
    video.play();  // nothing to play: no harm
    engine::VideoSurface::setVideosShown(true);
    engine::PictureCache::setResourcesFolder(KELVANE_RESOURCES_DIR);
}

}  // namespace
