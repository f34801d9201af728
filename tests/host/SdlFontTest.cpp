// The SDL host's font and picture decoder, which work without a window: real glyph
// widths and line heights for text layout, and PNG and JPEG only after their signature;
// the picture cache by path on top of the decoder.
#include <gtest/gtest.h>

#include "engine/core/Picture.h"
#include "host/sdl/SdlFont.h"
#include "host/sdl/SdlPictureDecoder.h"
#include "support/TempFolder.h"
#include "support/TestPictures.h"

namespace {

// Checks the font's glyph widths and line heights, the decoding of pictures from bytes in memory,
// and the cache that finds pictures by name in a resources folder. The font is judged by how its
// measures relate, not by fixed pixel numbers. The two picture tests install the decoder before
// they decode, and the cache test also points the cache at a temporary folder first. A refused
// picture comes back as null, with the reason in the error string.
TEST(SdlFont, MeasuresWithDejaVuSans) {
    std::string error;
    const auto font = host::SdlFont::openDejaVuSans(&error);
    ASSERT_NE(font, nullptr) << error;
    const float w = font->glyph(U'W', 32, false, false).advance;
    const float i = font->glyph(U'i', 32, false, false).advance;
    EXPECT_GT(w, 2 * i);
    EXPECT_GT(font->glyph(U'W', 32, true, false).advance, w) << "bold is wider";
    EXPECT_NEAR(font->glyph(U'W', 64, false, false).advance, 2 * w, 2.0f);
    EXPECT_GT(font->lineHeight(64), font->lineHeight(32));
    const engine::TextLayoutResult layout =
        engine::layoutText("Has anyone heard from Ren since the lake?", *font, 32, 300);
    EXPECT_GT(layout.lines.size(), 1u);
    EXPECT_LE(layout.width, 300);
    EXPECT_FLOAT_EQ(layout.height, font->lineHeight(32) * static_cast<float>(layout.lines.size()));
}

TEST(SdlPictureDecoder, DecodesPngAndRefusesTheRest) {
    host::installPictureDecoder();
    const std::string& png = testing_support::redPixelPng();
    std::string error;
    const auto picture = engine::decodePicture(png, &error);
    ASSERT_NE(picture, nullptr) << error;
    EXPECT_EQ(picture->width, 1);
    EXPECT_EQ(picture->rgba, (std::vector<std::uint8_t>{255, 0, 0, 255}));

    EXPECT_EQ(engine::decodePicture("GIF89a not for us", &error), nullptr);
    EXPECT_EQ(error, "not a PNG or JPEG picture");
    EXPECT_EQ(engine::decodePicture(png.substr(0, 40), &error), nullptr) << "a truncated PNG";
    std::string huge = png;
    // The width stands in bytes 16 to 19, high byte first, after the 8-byte signature, the chunk's
    // 4-byte length and its 4-byte type. The picture is 1 wide, so this makes it 0x7F000001, or
    // 2,130,706,433.
    huge[16] = 0x7f;  // a width of about two billion pixels in the header
    EXPECT_EQ(engine::decodePicture(huge, &error), nullptr);
    EXPECT_EQ(error, "the picture is empty or too large");
    EXPECT_EQ(engine::decodePicture("\xFF\xD8\xFF broken jpeg", &error), nullptr);
}

TEST(PictureCache, DecodesEachPathOnceWhileHeldAndKeepsNamesInsideTheResources) {
    host::installPictureDecoder();
    testing_support::TempFolder folder;
    folder.write("Pictures/Red.png", testing_support::redPixelPng());
    engine::PictureCache::setResourcesFolder(folder.path());
    std::string error;
    const auto first = engine::PictureCache::resource("Pictures/Red", &error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(first->width, 1);
    // Compares pointers, not pixels: the same picture object comes back while the first result
    // still holds it.
    EXPECT_EQ(engine::PictureCache::resource("Pictures/Red", &error), first) << "shared";

    EXPECT_EQ(engine::PictureCache::resource("Pictures/Blue", &error), nullptr);
    EXPECT_NE(error.find("Pictures/Blue"), std::string::npos) << error;
    // The name is refused for its leading "..", with an error of its own, not reported as a
    // picture that was not found.
    EXPECT_EQ(engine::PictureCache::resource("../Pictures/Red", &error), nullptr);
    EXPECT_NE(error.find("leaves the resources"), std::string::npos) << error;
    EXPECT_EQ(engine::PictureCache::resource("/etc/passwd", &error), nullptr);
}

}  // namespace
