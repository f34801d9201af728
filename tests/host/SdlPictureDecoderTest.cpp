// The SDL host's picture decoder, which works without a window: PNG and JPEG only after
// their signature; the picture cache by path on top of the decoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "engine/core/Files.h"
#include "engine/core/Picture.h"
#include "engine/core/PictureLoader.h"
#include "engine/core/Threads.h"
#include "host/sdl/SdlPictureDecoder.h"
#include "support/TempFolder.h"
#include "support/TestPictures.h"

namespace {

// Why a call failed; empty when it did not.
template <class T>
std::string why(const engine::Result<T>& result) {
    return result ? std::string() : result.error().message;
}

TEST(SdlPictureDecoder, DecodesPngAndRefusesTheRest) {
    host::installPictureDecoder();
    const std::string& png = testing_support::redPixelPng();
    const auto picture = engine::decodePicture(png);
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ((*picture)->width, 1);
    EXPECT_EQ((*picture)->rgba, (std::vector<std::uint8_t>{255, 0, 0, 255}));

    EXPECT_EQ(why(engine::decodePicture("GIF89a not for us")), "not a PNG or JPEG picture");
    EXPECT_FALSE(engine::decodePicture(png.substr(0, 40))) << "a truncated PNG";
    std::string huge = png;
    huge[16] = 0x7f;  // a width of about two billion pixels in the header
    EXPECT_EQ(why(engine::decodePicture(huge)), "the picture is empty or too large");
    EXPECT_FALSE(engine::decodePicture("\xFF\xD8\xFF broken jpeg"));
}

// Real pictures of every kind the game shows pass the checks and decode; hostile ones are
// refused before any decoder sees them, each for its reason.
TEST(SdlPictureDecoder, ChecksTheStructureBeforeDecoding) {
    host::installPictureDecoder();
    const std::string project = std::string(KELVANE_TESTS_DIR) + "/..";
    for (const std::string& path : {testing_support::fixturePath("pictures/baseline.jpg"),
                                    testing_support::fixturePath("pictures/progressive.jpg"),
                                    testing_support::fixturePath("pictures/gray.jpg"),
                                    project + "/data/CommandScriptsImages/lake.png",
                                    project + "/resources/Pictures/Sample/Badge.png"}) {
        const engine::Result<std::string> bytes = engine::readWholeFile(path);
        ASSERT_TRUE(bytes) << path;
        const auto picture = engine::decodePicture(*bytes);
        ASSERT_TRUE(picture) << path << ": " << picture.error();
        EXPECT_GT((*picture)->width, 0);
    }

    // Stray bytes between segments, as some cameras write them, are skipped as decoders do.
    std::string padded =
        *engine::readWholeFile(testing_support::fixturePath("pictures/baseline.jpg"));
    padded.insert(padded.find("\xFF\xC0"), std::string(3, '\0'));
    EXPECT_EQ(why(engine::decodePicture(padded)), "");

    const struct {
        const char* file;
        const char* reason;
    } hostile[] = {
        {"png-chunk-claims-134mb.png", "a PNG chunk claims more bytes than the file holds"},
        {"png-8192-bomb.png", "the picture is empty or too large"},
        {"jpeg-claims-30000x30000.jpg", "the picture is empty or too large"},
        {"jpeg-segment-past-end.jpg", "a JPEG segment claims more bytes than the file holds"},
        {"jpeg-101-scans.jpg", "the JPEG picture has too many scans"},
    };
    for (const auto& c : hostile) {
        const engine::Result<std::string> bytes =
            engine::readWholeFile(testing_support::fixturePath(std::string("hostile/") + c.file));
        ASSERT_TRUE(bytes) << c.file;
        EXPECT_EQ(why(engine::decodePicture(*bytes)), c.reason) << c.file;
    }

    // The caps stand at 4096 pixels a side: the header alone decides.
    std::string png = testing_support::redPixelPng();
    const auto setSide = [&png](std::uint32_t side) {
        for (int i = 0; i < 4; ++i) {
            png[16 + i] = static_cast<char>(side >> (24 - 8 * i));
            png[20 + i] = static_cast<char>(side >> (24 - 8 * i));
        }
    };
    setSide(4096);
    EXPECT_EQ(why(engine::checkPictureStructure(png, engine::PictureFormat::Png)), "");
    setSide(4097);
    EXPECT_EQ(why(engine::checkPictureStructure(png, engine::PictureFormat::Png)),
              "the picture is empty or too large");
    setSide(0);
    EXPECT_EQ(why(engine::checkPictureStructure(png, engine::PictureFormat::Png)),
              "the picture is empty or too large");
    EXPECT_EQ(why(engine::checkPictureStructure(testing_support::redPixelPng().substr(0, 45),
                                                engine::PictureFormat::Png)),
              "a PNG chunk claims more bytes than the file holds");
}

// A picture file over 32 MB is not read at all.
TEST(PictureCache, RefusesAFileOver32MegabytesUnread) {
    testing_support::TempFolder folder;
    const std::string path = folder.path() + "/Huge.png";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(testing_support::redPixelPng().data(), 1, testing_support::redPixelPng().size(),
                    f);
        // A sparse file: its size counts, no disk is used.
        ASSERT_EQ(std::fseek(f, 33 * 1024 * 1024, SEEK_SET), 0);
        std::fputc(0, f);
        std::fclose(f);
    }
    EXPECT_EQ(why(engine::PictureCache::file(path)), path + " is larger than 32 MB");
}

// The loader decodes on its own thread; in virtual time the frame loop's settling waits for
// it, so every request is answered before the clock moves on: a picture, or the reason.
TEST(PictureLoader, AnswersEveryRequestBeforeVirtualTimeMovesOn) {
    host::installPictureDecoder();
    testing_support::TempFolder folder;
    folder.write("red.png", testing_support::redPixelPng());
    engine::ParkingLot::instance().setVirtualTime(true, 0);
    {
        engine::PictureLoader loader;
        const auto red = loader.load(folder.path() + "/red.png");
        const auto bomb = loader.load(testing_support::fixturePath("hostile/png-8192-bomb.png"));
        const auto missing = loader.load(folder.path() + "/missing.png");
        ASSERT_TRUE(engine::ParkingLot::instance().settle());
        ASSERT_TRUE(red->ready && bomb->ready && missing->ready);
        ASSERT_NE(red->picture, nullptr) << red->error;
        EXPECT_EQ(red->picture->width, 1);
        EXPECT_EQ(bomb->picture, nullptr);
        EXPECT_EQ(bomb->error, "the picture is empty or too large");
        EXPECT_EQ(missing->error, "cannot read " + folder.path() + "/missing.png");
    }
    engine::ParkingLot::instance().setVirtualTime(false, 0);
}

TEST(PictureCache, DecodesEachPathOnceWhileHeldAndKeepsNamesInsideTheResources) {
    host::installPictureDecoder();
    testing_support::TempFolder folder;
    folder.write("Pictures/Red.png", testing_support::redPixelPng());
    engine::PictureCache::setResourcesFolder(folder.path());
    const auto first = engine::PictureCache::resource("Pictures/Red");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ((*first)->width, 1);
    EXPECT_EQ(engine::PictureCache::resource("Pictures/Red").value_or(nullptr), *first) << "shared";

    const std::string blue = why(engine::PictureCache::resource("Pictures/Blue"));
    EXPECT_NE(blue.find("Pictures/Blue"), std::string::npos) << blue;
    const std::string up = why(engine::PictureCache::resource("../Pictures/Red"));
    EXPECT_NE(up.find("leaves the resources"), std::string::npos) << up;
    EXPECT_FALSE(engine::PictureCache::resource("/etc/passwd"));
}

}  // namespace
