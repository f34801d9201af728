// Screen filters: the full-screen passes drawn over the finished phone screen, for the
// glitch looks of the screen effects. Each is a component whose enable switch and numbers
// the screen effects write; the first active, enabled one of each kind takes part.
//  - colour bleeding (`intensity`, `shift`): red and blue drawn apart to either side; the
//    shift moves them by a hundredth of the screen width per unit, the intensity (0 to 100)
//    says how much of the moved channels shows;
//  - corrupted video memory (`shift`): horizontal strips of the screen displaced, by half
//    a hundredth of the width per unit at most, a new pattern whenever the shift changes;
//  - tint (`y`, `u`, `v`): the luminance and the two colour differences scaled, 1 unchanged;
//  - bloom (`intensity`): the bright parts glow.
// They run on the pixels of the phone screen, the same in the window and in captures.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

class FrameLoop;
class GameObject;

class BleedingColorsFilter final : public Cloneable<BleedingColorsFilter> {
public:
    float intensity = 0;
    float shift = 0;
};

class CorruptedVramFilter final : public Cloneable<CorruptedVramFilter> {
public:
    float shift = 0;
};

class TintFilter final : public Cloneable<TintFilter> {
public:
    float y = 1;
    float u = 1;
    float v = 1;
};

class BloomFilter final : public Cloneable<BloomFilter> {
public:
    float intensity = 0;
};

struct ScreenFilterSettings {
    bool bleeding = false;
    float bleedingIntensity = 0;
    float bleedingShift = 0;
    bool corruptedVram = false;
    float vramShift = 0;
    bool tint = false;
    float tintY = 1, tintU = 1, tintV = 1;
    bool bloom = false;
    float bloomIntensity = 0;

    // Whether any pass changes the picture.
    bool any() const;
    friend bool operator==(const ScreenFilterSettings&, const ScreenFilterSettings&) = default;
};

// The settings of the filters in the loop's scenes.
ScreenFilterSettings collectScreenFilters(FrameLoop& loop);
// Takes the component's numbers into the settings when it is an enabled filter of a kind
// not yet taken: called for each component in tree order, it picks the first of each kind.
void noteScreenFilter(const Component& component, ScreenFilterSettings& settings);
// The same for every component of an active subtree.
void noteScreenFilters(const GameObject& object, ScreenFilterSettings& settings);

// Working memory kept between frames, so that a steady frame does not allocate.
struct ScreenFilterScratch {
    std::vector<std::uint8_t> copy;   // a row being worked on
    std::vector<int> rowMoves;        // how far corrupted video memory moves each row
    std::vector<std::uint16_t> sums;  // a row of cells, four channels each
    std::vector<float> small;
    std::vector<float> blurred;
    std::vector<float> glowSums;
    std::vector<std::uint32_t> glow;    // a pixel's bytes for each cell
    std::vector<std::uint32_t> spread;  // a row of cells spread out to pixels
    // What the last whole or partial pass left, for the next one over a few rows: the size
    // it was made for (0: none), the bright cells before the blur and each cell's glow.
    int keptWidth = 0;
    int keptHeight = 0;
    std::vector<float> keptBright;
    std::vector<std::uint32_t> keptGlow;
};

// Runs the enabled passes over RGBA pixels (rows top to bottom, `pitch` bytes apart).
void applyScreenFilters(const ScreenFilterSettings& settings, std::uint8_t* rgba, int width,
                        int height, int pitch, ScreenFilterScratch& scratch);
// The same from the pixels `from` into `to` (of the same size), which is all written: the
// picture is read once, so no copy of it is made first.
void applyScreenFilters(const ScreenFilterSettings& settings, const std::uint8_t* from,
                        int fromPitch, std::uint8_t* to, int toPitch, int width, int height,
                        ScreenFilterScratch& scratch);
// The same where only the source rows `y0` to `y1` changed since the last pass into `to` with
// the same settings and scratch: the rows whose result changes are written again, exactly as
// the whole pass writes them (the glow's cells are summed again for the changed rows only, and
// every row whose glow came out otherwise is drawn again). The band of rows written (all of
// them when the scratch holds no earlier pass of this size).
std::pair<int, int> applyScreenFiltersToRows(const ScreenFilterSettings& settings,
                                             const std::uint8_t* from, int fromPitch,
                                             std::uint8_t* to, int toPitch, int width, int height,
                                             int y0, int y1, ScreenFilterScratch& scratch);

}  // namespace engine
