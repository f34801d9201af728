// The high-contrast theme's colours: contrast ratios as readers' eyes weigh them, every text
// colour of the palette against every fill it stands on reaching 7:1 through the theme,
// hues and fades kept, and the theme drawn only while it is on.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/Color.h"
#include "engine/render/DrawTheme.h"
#include "ui/HighContrast.h"

namespace {

using engine::Color32;

Color32 hex(const char* text) {
    return *engine::parseHexColor(text);
}

TEST(Contrast, RatiosRunFromOneToTwentyOne) {
    struct Case {
        const char* a;
        const char* b;
        double ratio;
    };
    const Case cases[] = {
        {"#000000", "#FFFFFF", 21.0}, {"#FFFFFF", "#000000", 21.0},  {"#161B22", "#161B22", 1.0},
        {"#777777", "#FFFFFF", 4.48}, {"#E8EDF2", "#161B22", 14.68},  // the palette's text
        {"#9AA5B1", "#161B22", 6.91},                                 // its secondary text
        {"#FFFFFF", "#2563C9", 5.67},                                 // the player's bubble
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(engine::contrastRatio(hex(c.a), hex(c.b)), c.ratio, 0.01)
            << c.a << " on " << c.b;
    }
    EXPECT_EQ(engine::blendOver({255, 255, 255, 128}, {0, 0, 0, 255}),
              (Color32{128, 128, 128, 255}));
}

// Each text of the palette on each fill the screens put it on, as the theme draws them.
TEST(HighContrast, EveryPaletteTextStandsSevenToOneOnItsFills) {
    const ui::HighContrastTheme theme;
    const char* lightTexts[] = {"#E8EDF2", "#9AA5B1", "#5C6773", "#4EA1FF", "#FFFFFF",
                                "#F85149", "#3FB950", "#D29922", "#7FB8E0", "#A8D08D",
                                "#C5A8F0", "#E8CF7A", "#F0A08A"};
    const char* darkFills[] = {"#0E1116", "#161B22", "#1F2630", "#2A323D",
                               "#24405F", "#2563C9", "#181B21", "#1D1E1D"};
    for (const char* t : lightTexts) {
        for (const char* f : darkFills) {
            EXPECT_GE(engine::contrastRatio(theme.text(hex(t)), theme.fill(hex(f))), 7.0)
                << t << " on " << f;
        }
    }
    const char* darkTexts[] = {"#0E1116", "#000000", "#333333"};
    const char* lightFills[] = {"#4EA1FF", "#E8EDF2", "#FFFFFF", "#F85149", "#3FB950"};
    for (const char* t : darkTexts) {
        for (const char* f : lightFills) {
            EXPECT_GE(engine::contrastRatio(theme.text(hex(t)), theme.fill(hex(f))), 7.0)
                << t << " on " << f;
        }
    }
}

TEST(HighContrast, StrongColoursStayAndHuesAndFadesAreKept) {
    const ui::HighContrastTheme theme;
    EXPECT_EQ(theme.text(hex("#E8EDF2")), hex("#E8EDF2")) << "already strong";
    EXPECT_EQ(theme.fill(hex("#161B22")), hex("#161B22")) << "the surface stays";
    EXPECT_EQ(theme.fill(hex("#FFFFFF80")), hex("#FFFFFF80")) << "a picture's white tint";
    const Color32 bubble = theme.fill(hex("#2563C9"));
    EXPECT_GT(bubble.b, bubble.r) << "the player's bubble stays blue";
    EXPECT_LT(engine::relativeLuminance(bubble), engine::relativeLuminance(hex("#2563C9")));
    EXPECT_EQ(theme.fill(hex("#2563C940")).a, 0x40) << "fills keep their opacity";
    EXPECT_EQ(theme.text(hex("#E8EDF200")).a, 0) << "a text fading in starts at nothing";
    EXPECT_EQ(theme.text(hex("#4EA1FF66")).a, 255) << "a faint hint stands full";
}

TEST(HighContrast, FramesAreDrawnThroughItOnlyWhileItIsOn) {
    ui::applyHighContrast(true);
    EXPECT_TRUE(ui::highContrastApplied());
    ASSERT_NE(engine::drawTheme(), nullptr);
    EXPECT_GT(ui::lockedControlAlpha(), 0.7f);
    ui::applyHighContrast(false);
    EXPECT_FALSE(ui::highContrastApplied());
    EXPECT_EQ(engine::drawTheme(), nullptr);
    EXPECT_FLOAT_EQ(ui::lockedControlAlpha(), 0.4f);
}

}  // namespace
