// The screen filter passes, on the phone screen's pixels.
#include "engine/render/ScreenFilters.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

namespace engine {

namespace {

void bleed(std::uint8_t* rgba, int width, int height, int pitch, float intensity, float shift,
           ScreenFilterScratch& scratch) {
    const int d = std::clamp(
        static_cast<int>(std::lround(shift * 0.01f * static_cast<float>(width))), -width, width);
    const float mix = std::clamp(intensity / 100.0f, 0.0f, 1.0f);
    if (d == 0 || mix <= 0) {
        return;
    }
    // Each row is copied with its edge pixels repeated `pad` times on either side, so the
    // moved channels are read without bounds checks.
    const int pad = std::abs(d);
    const auto padded = static_cast<std::size_t>(width + 2 * pad) * 4;
    scratch.copy.resize(padded);
    const unsigned keep = static_cast<unsigned>((1 - mix) * 256);
    const unsigned take = 256 - keep;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = rgba + static_cast<std::ptrdiff_t>(y) * pitch;
        std::uint8_t* copy = scratch.copy.data();
        for (int i = 0; i < pad; ++i) {
            std::memcpy(copy + static_cast<std::size_t>(i) * 4, row, 4);
            std::memcpy(copy + static_cast<std::size_t>(pad + width + i) * 4,
                        row + static_cast<std::size_t>(width - 1) * 4, 4);
        }
        std::memcpy(copy + static_cast<std::size_t>(pad) * 4, row,
                    static_cast<std::size_t>(width) * 4);
        // Red comes from the left of the pixel, blue from the right.
        const std::uint8_t* red = copy + static_cast<std::ptrdiff_t>(pad - d) * 4;
        const std::uint8_t* blue = copy + static_cast<std::ptrdiff_t>(pad + d) * 4 + 2;
        int x = 0;
        // Sixteen pixels at a time as words (red in the low byte where words are
        // little-endian), through local arrays the compiler turns into vector instructions.
        constexpr int block = 16;
        for (; std::endian::native == std::endian::little && x + block <= width; x += block) {
            std::uint32_t here[block], left[block], right[block];
            std::memcpy(here, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof here);
            std::memcpy(left, red + static_cast<std::ptrdiff_t>(x) * 4, sizeof left);
            std::memcpy(right, blue - 2 + static_cast<std::ptrdiff_t>(x) * 4, sizeof right);
            for (int i = 0; i < block; ++i) {
                const std::uint32_t r = ((here[i] & 0xFF) * keep + (left[i] & 0xFF) * take) >> 8;
                const std::uint32_t b =
                    (((here[i] >> 16) & 0xFF) * keep + ((right[i] >> 16) & 0xFF) * take) >> 8;
                here[i] = (here[i] & 0xFF00FF00u) | r | (b << 16);
            }
            std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 4, here, sizeof here);
        }
        std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 4;
        red += static_cast<std::ptrdiff_t>(x) * 4;
        blue += static_cast<std::ptrdiff_t>(x) * 4;
        for (; x < width; ++x, p += 4, red += 4, blue += 4) {
            p[0] = static_cast<std::uint8_t>((p[0] * keep + *red * take) >> 8);
            p[2] = static_cast<std::uint8_t>((p[2] * keep + *blue * take) >> 8);
        }
    }
}

// A small deterministic generator, so the same shift gives the same strips.
struct StripRandom {
    std::uint32_t state;
    float next() {  // 0 to 1
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    }
};

void corruptVram(std::uint8_t* rgba, int width, int height, int pitch, float shift,
                 ScreenFilterScratch& scratch) {
    const float most = shift * 0.005f * static_cast<float>(width);
    if (std::abs(most) < 0.5f) {
        return;
    }
    StripRandom random{std::bit_cast<std::uint32_t>(shift) ^ 0x9E3779B9u};
    const auto rowBytes = static_cast<std::size_t>(width) * 4;
    scratch.copy.resize(rowBytes);
    int y = 0;
    while (y < height) {
        const int strip = std::max(
            1, static_cast<int>((0.01f + 0.05f * random.next()) * static_cast<float>(height)));
        const bool displaced = random.next() < 0.5f;
        const int offset = static_cast<int>(std::lround(most * (random.next() * 2 - 1)));
        // The strip wraps around: what leaves one side comes in at the other.
        const int move = ((offset % width) + width) % width;
        for (int end = std::min(height, y + strip); y < end; ++y) {
            if (!displaced || move == 0) {
                continue;
            }
            std::uint8_t* row = rgba + static_cast<std::ptrdiff_t>(y) * pitch;
            std::memcpy(scratch.copy.data(), row, rowBytes);
            const auto tail = static_cast<std::size_t>(width - move) * 4;
            std::memcpy(row + static_cast<std::size_t>(move) * 4, scratch.copy.data(), tail);
            std::memcpy(row, scratch.copy.data() + tail, rowBytes - tail);
        }
    }
}

void tint(std::uint8_t* rgba, int width, int height, int pitch, float fy, float fu, float fv) {
    // RGB to YUV (the analogue television weights), the factors, and back: one matrix.
    static constexpr std::array<std::array<float, 3>, 3> toYuv = {{
        {0.299f, 0.587f, 0.114f},
        {-0.14713f, -0.28886f, 0.436f},
        {0.615f, -0.51499f, -0.10001f},
    }};
    static constexpr std::array<std::array<float, 3>, 3> toRgb = {{
        {1, 0, 1.13983f},
        {1, -0.39465f, -0.58060f},
        {1, 2.03211f, 0},
    }};
    const std::array<float, 3> factor = {fy, fu, fv};
    std::array<std::array<float, 3>, 3> m{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            float sum = 0;
            for (int k = 0; k < 3; ++k) {
                sum += toRgb[r][k] * factor[k] * toYuv[k][c];
            }
            m[r][c] = sum;
        }
    }
    // In fixed point, 1/1024 steps: the same look, a fraction of the cost.
    std::array<std::array<int, 3>, 3> k{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            k[r][c] = static_cast<int>(std::lround(std::clamp(m[r][c], -2000.0f, 2000.0f) * 1024));
        }
    }
    const auto channel = [](int v) {
        v = (v + 512) >> 10;
        return static_cast<std::uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    };
    // Sixteen pixels at a time through plain arrays, which the compiler turns into vector
    // instructions; the rest of the row (and every pixel on big-endian machines) one by one.
    constexpr int block = 16;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = rgba + static_cast<std::ptrdiff_t>(y) * pitch;
        int x = 0;
        // Whole pixels as words: red in the low byte where words are little-endian.
        for (; std::endian::native == std::endian::little && x + block <= width; x += block) {
            std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 4;
            std::uint32_t pixels[block];
            std::memcpy(pixels, p, sizeof pixels);
            int r[block], g[block], b[block];
            for (int i = 0; i < block; ++i) {
                r[i] = static_cast<int>(pixels[i] & 0xFF);
                g[i] = static_cast<int>((pixels[i] >> 8) & 0xFF);
                b[i] = static_cast<int>((pixels[i] >> 16) & 0xFF);
            }
            for (int i = 0; i < block; ++i) {
                pixels[i] = (pixels[i] & 0xFF000000u) |
                            channel(k[0][0] * r[i] + k[0][1] * g[i] + k[0][2] * b[i]) |
                            (channel(k[1][0] * r[i] + k[1][1] * g[i] + k[1][2] * b[i]) << 8) |
                            (channel(k[2][0] * r[i] + k[2][1] * g[i] + k[2][2] * b[i]) << 16);
            }
            std::memcpy(p, pixels, sizeof pixels);
        }
        for (std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 4; x < width; ++x, p += 4) {
            const int r = p[0];
            const int g = p[1];
            const int b = p[2];
            p[0] = static_cast<std::uint8_t>(channel(k[0][0] * r + k[0][1] * g + k[0][2] * b));
            p[1] = static_cast<std::uint8_t>(channel(k[1][0] * r + k[1][1] * g + k[1][2] * b));
            p[2] = static_cast<std::uint8_t>(channel(k[2][0] * r + k[2][1] * g + k[2][2] * b));
        }
    }
}

void boxBlur(const std::vector<float>& in, std::vector<float>& out, int w, int h, int radius,
             bool horizontal) {
    out.resize(in.size());
    const int along = horizontal ? w : h;
    const int across = horizontal ? h : w;
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    for (int j = 0; j < across; ++j) {
        for (int c = 0; c < 3; ++c) {
            const auto at = [&](int i) {
                const int ci = std::clamp(i, 0, along - 1);
                const int x = horizontal ? ci : j;
                const int y = horizontal ? j : ci;
                return static_cast<std::size_t>((y * w + x) * 3 + c);
            };
            float sum = 0;
            for (int i = -radius; i <= radius; ++i) {
                sum += in[at(i)];
            }
            for (int i = 0; i < along; ++i) {
                out[at(i)] = sum * scale;
                sum += in[at(i + radius + 1)] - in[at(i - radius)];
            }
        }
    }
}

void bloom(std::uint8_t* rgba, int width, int height, int pitch, float intensity,
           ScreenFilterScratch& scratch) {
    constexpr int step = 4;  // the glow is worked out at a quarter of the size
    const int w = (width + step - 1) / step;
    const int h = (height + step - 1) / step;
    const auto cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // Sums of each 4 x 4 cell, row by row of the screen.
    scratch.sums.assign(cells * 3, 0);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* p = rgba + static_cast<std::ptrdiff_t>(y) * pitch;
        std::uint32_t* cell =
            &scratch.sums[static_cast<std::size_t>(y / step) * static_cast<std::size_t>(w) * 3];
        // Four pixels summed in registers, then added to their cell once.
        for (int x = 0; x < width; x += step, cell += 3) {
            std::uint32_t r = 0;
            std::uint32_t g = 0;
            std::uint32_t b = 0;
            for (int end = std::min(width, x + step);
                 p < rgba + static_cast<std::ptrdiff_t>(y) * pitch + end * 4; p += 4) {
                r += p[0];
                g += p[1];
                b += p[2];
            }
            cell[0] += r;
            cell[1] += g;
            cell[2] += b;
        }
    }
    // Only what is bright glows.
    scratch.small.resize(cells * 3);
    for (int sy = 0; sy < h; ++sy) {
        const int rows = std::min(step, height - sy * step);
        for (int sx = 0; sx < w; ++sx) {
            const int count = rows * std::min(step, width - sx * step);
            const std::size_t i = (static_cast<std::size_t>(sy) * static_cast<std::size_t>(w) +
                                   static_cast<std::size_t>(sx)) *
                                  3;
            const float r = static_cast<float>(scratch.sums[i]) / static_cast<float>(count);
            const float g = static_cast<float>(scratch.sums[i + 1]) / static_cast<float>(count);
            const float b = static_cast<float>(scratch.sums[i + 2]) / static_cast<float>(count);
            const float lum = (0.299f * r + 0.587f * g + 0.114f * b) / 255.0f;
            const float k = std::clamp((lum - 0.6f) / 0.4f, 0.0f, 1.0f);
            scratch.small[i] = r * k;
            scratch.small[i + 1] = g * k;
            scratch.small[i + 2] = b * k;
        }
    }
    // Two box blurs each way come close to a soft round glow.
    const int radius = std::max(1, h / 100);
    boxBlur(scratch.small, scratch.blurred, w, h, radius, true);
    boxBlur(scratch.blurred, scratch.small, w, h, radius, false);
    boxBlur(scratch.small, scratch.blurred, w, h, radius, true);
    boxBlur(scratch.blurred, scratch.small, w, h, radius, false);
    const float gain = 0.5f * intensity;
    scratch.glow.resize(cells * 3);
    for (std::size_t i = 0; i < cells * 3; ++i) {
        scratch.glow[i] =
            static_cast<std::uint16_t>(std::clamp(scratch.small[i] * gain + 0.5f, 0.0f, 255.0f));
    }
    // Each row of cells spread out to a row of pixels once, then added to its four rows
    // byte by byte with saturation, which the compiler turns into vector instructions.
    const auto rowBytes = static_cast<std::size_t>(width) * 4;
    scratch.copy.resize(rowBytes);
    std::uint8_t* spread = scratch.copy.data();
    for (int y = 0; y < height; ++y) {
        if (y % step == 0) {
            const std::uint16_t* glowRow =
                &scratch.glow[static_cast<std::size_t>(y / step) * static_cast<std::size_t>(w) * 3];
            for (int x = 0; x < width; ++x) {
                const std::uint16_t* glow = glowRow + static_cast<std::size_t>(x / step) * 3;
                std::uint8_t* q = spread + static_cast<std::size_t>(x) * 4;
                q[0] = static_cast<std::uint8_t>(glow[0]);
                q[1] = static_cast<std::uint8_t>(glow[1]);
                q[2] = static_cast<std::uint8_t>(glow[2]);
                q[3] = 0;
            }
        }
        std::uint8_t* p = rgba + static_cast<std::ptrdiff_t>(y) * pitch;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const unsigned sum = static_cast<unsigned>(p[i]) + spread[i];
            p[i] = static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
        }
    }
}

}  // namespace

bool ScreenFilterSettings::any() const {
    return (bleeding && bleedingIntensity > 0 && bleedingShift != 0) ||
           (corruptedVram && vramShift != 0) ||
           (tint && !(tintY == 1 && tintU == 1 && tintV == 1)) || (bloom && bloomIntensity > 0);
}

void noteScreenFilter(const Component& c, ScreenFilterSettings& s) {
    if (!c.enabled()) {
        return;
    }
    // The filters are final classes: their keys tell them apart without casts.
    const ComponentTypeKey key = c.typeKey();
    if (key == componentTypeKey<BleedingColorsFilter>() && !s.bleeding) {
        const auto& f = static_cast<const BleedingColorsFilter&>(c);
        s.bleeding = true;
        s.bleedingIntensity = f.intensity;
        s.bleedingShift = f.shift;
    } else if (key == componentTypeKey<CorruptedVramFilter>() && !s.corruptedVram) {
        s.corruptedVram = true;
        s.vramShift = static_cast<const CorruptedVramFilter&>(c).shift;
    } else if (key == componentTypeKey<TintFilter>() && !s.tint) {
        const auto& f = static_cast<const TintFilter&>(c);
        s.tint = true;
        s.tintY = f.y;
        s.tintU = f.u;
        s.tintV = f.v;
    } else if (key == componentTypeKey<BloomFilter>() && !s.bloom) {
        s.bloom = true;
        s.bloomIntensity = static_cast<const BloomFilter&>(c).intensity;
    }
}

void noteScreenFilters(const GameObject& object, ScreenFilterSettings& s) {
    if (!object.activeInHierarchy()) {
        return;
    }
    for (std::size_t i = 0; i < object.componentCount(); ++i) {
        noteScreenFilter(object.component(i), s);
    }
    for (std::size_t i = 0; i < object.childCount(); ++i) {
        noteScreenFilters(object.child(i), s);
    }
}

ScreenFilterSettings collectScreenFilters(FrameLoop& loop) {
    ScreenFilterSettings s;
    for (Scene* scene : {&loop.activeScene(), &loop.persistentScene()}) {
        for (std::size_t i = 0; i < scene->rootCount(); ++i) {
            noteScreenFilters(scene->root(i), s);
        }
    }
    return s;
}

void applyScreenFilters(const ScreenFilterSettings& s, std::uint8_t* rgba, int width, int height,
                        int pitch, ScreenFilterScratch& scratch) {
    if (width <= 0 || height <= 0 || rgba == nullptr) {
        return;
    }
    // The order of a glitch: memory strips, colours apart, the tint over all, then the glow.
    if (s.corruptedVram) {
        corruptVram(rgba, width, height, pitch, s.vramShift, scratch);
    }
    if (s.bleeding) {
        bleed(rgba, width, height, pitch, s.bleedingIntensity, s.bleedingShift, scratch);
    }
    if (s.tint && !(s.tintY == 1 && s.tintU == 1 && s.tintV == 1)) {
        tint(rgba, width, height, pitch, s.tintY, s.tintU, s.tintV);
    }
    if (s.bloom && s.bloomIntensity > 0) {
        bloom(rgba, width, height, pitch, s.bloomIntensity, scratch);
    }
}

}  // namespace engine
