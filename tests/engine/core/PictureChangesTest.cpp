// A picture names the places its pixels changed, so that copies of it are brought up to date
// there only; a change it did not name makes all of it new.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/Picture.h"

namespace {

struct Step {
    enum Kind { Note, Bump } kind;
    int x = 0, y = 0, width = 0, height = 0;
};

struct Case {
    std::string name;
    std::vector<Step> steps;
    std::uint64_t since;
    // The rectangle changed since (x, y, width, height), or none when unknown.
    std::optional<std::array<int, 4>> expected;
};

TEST(PictureChanges, TheChangesSinceAVersionAreKnownOnlyWhenAllWereNamed) {
    const std::vector<Case> cases = {
        {"nothing since", {{Step::Note, 1, 2, 3, 4}}, 1, std::array{0, 0, 0, 0}},
        {"one change", {{Step::Note, 1, 2, 3, 4}}, 0, std::array{1, 2, 3, 4}},
        {"two changes united",
         {{Step::Note, 1, 2, 3, 4}, {Step::Note, 10, 0, 2, 1}},
         0,
         std::array{1, 0, 11, 6}},
        {"only the newer",
         {{Step::Note, 1, 2, 3, 4}, {Step::Note, 10, 0, 2, 1}},
         1,
         std::array{10, 0, 2, 1}},
        {"a change not named", {{Step::Note, 1, 2, 3, 4}, {Step::Bump}}, 0, std::nullopt},
        {"named after one not named", {{Step::Bump}, {Step::Note, 1, 2, 3, 4}}, 0, std::nullopt},
        {"named since one not named",
         {{Step::Bump}, {Step::Note, 1, 2, 3, 4}},
         1,
         std::array{1, 2, 3, 4}},
        {"a version from the future", {{Step::Note, 1, 2, 3, 4}}, 5, std::nullopt},
    };
    for (const Case& c : cases) {
        engine::Picture picture;
        picture.width = 64;
        picture.height = 64;
        for (const Step& s : c.steps) {
            if (s.kind == Step::Note) {
                picture.noteChange(s.x, s.y, s.width, s.height);
            } else {
                ++picture.version;
            }
        }
        const std::optional<engine::PictureChange> got = picture.changedSince(c.since);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_EQ((std::array{got->x, got->y, got->width, got->height}), *c.expected) << c.name;
        }
    }
}

// Older changes than those kept make the rest unknown.
TEST(PictureChanges, ChangesOlderThanThoseKeptAreUnknown) {
    engine::Picture picture;
    picture.width = picture.height = 8;
    for (int i = 0; i < 200; ++i) {
        picture.noteChange(0, 0, 1, 1);
    }
    EXPECT_FALSE(picture.changedSince(0).has_value());
    EXPECT_TRUE(picture.changedSince(picture.version - 10).has_value());
}

}  // namespace
