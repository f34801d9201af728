// The screen filter passes, on the phone screen's pixels.
#include "engine/render/ScreenFilters.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

namespace engine {

namespace {

// The passes' inner loops work on eight pixels at a time in the compiler's vector types,
// made twice where the compiler can: for processors with 256-bit vector units and for any
// x86-64, the better picked when the game starts. Not under the sanitizers, whose runtime
// is not yet up when that choice is made.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && \
    !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define KELVANE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KELVANE_VECTOR_CLONES
#endif

using u32x8 = std::uint32_t __attribute__((vector_size(32)));
using i32x8 = std::int32_t __attribute__((vector_size(32)));
using f32x8 = float __attribute__((vector_size(32)));

// One row of pixels through the colour matrix `m` (rows: red, green, blue out).
KELVANE_VECTOR_CLONES
void tintRow(std::uint8_t* row, int width, const std::array<std::array<float, 3>, 3>& m) {
    const auto channel = [](float v) {
        v = v < 0.0f ? 0.0f : v;
        v = v > 255.0f ? 255.0f : v;
        return static_cast<std::uint32_t>(static_cast<int>(v + 0.5f));
    };
    int x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Whole pixels as words: red in the low byte. The matrix copied here, where no
        // store to the row can reach it, so it stays in registers.
        float w[3][3];
        for (int k = 0; k < 3; ++k) {
            for (int j = 0; j < 3; ++j) {
                w[k][j] = m[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)];
            }
        }
        for (; x + 8 <= width; x += 8) {
            std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 4;
            u32x8 px;
            std::memcpy(&px, p, sizeof px);
            const f32x8 r =
                __builtin_convertvector(__builtin_convertvector(px & 0xFF, i32x8), f32x8);
            const f32x8 g =
                __builtin_convertvector(__builtin_convertvector((px >> 8) & 0xFF, i32x8), f32x8);
            const f32x8 b =
                __builtin_convertvector(__builtin_convertvector((px >> 16) & 0xFF, i32x8), f32x8);
            f32x8 c[3];
            for (int k = 0; k < 3; ++k) {
                f32x8 v = w[k][0] * r + w[k][1] * g + w[k][2] * b;
                v = v < 0.0f ? f32x8{} : v;
                v = v > 255.0f ? f32x8{} + 255.0f : v;
                c[k] = v + 0.5f;
            }
            px = (px & 0xFF000000u) |
                 __builtin_convertvector(__builtin_convertvector(c[0], i32x8), u32x8) |
                 __builtin_convertvector(__builtin_convertvector(c[1], i32x8), u32x8) << 8 |
                 __builtin_convertvector(__builtin_convertvector(c[2], i32x8), u32x8) << 16;
            std::memcpy(p, &px, sizeof px);
        }
    }
    for (std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 4; x < width; ++x, p += 4) {
        const float r = p[0];
        const float g = p[1];
        const float b = p[2];
        p[0] = static_cast<std::uint8_t>(channel(m[0][0] * r + m[0][1] * g + m[0][2] * b));
        p[1] = static_cast<std::uint8_t>(channel(m[1][0] * r + m[1][1] * g + m[1][2] * b));
        p[2] = static_cast<std::uint8_t>(channel(m[2][0] * r + m[2][1] * g + m[2][2] * b));
    }
}

// One row's red from `red` and blue from `blue` (the row moved either way), mixed in by
// `take` of 256.
KELVANE_VECTOR_CLONES
void bleedRow(std::uint8_t* row, const std::uint8_t* red, const std::uint8_t* blue, int width,
              unsigned keep, unsigned take) {
    int x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; x + 8 <= width; x += 8) {
            u32x8 here, left, right;
            std::memcpy(&here, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof here);
            std::memcpy(&left, red + static_cast<std::ptrdiff_t>(x) * 4, sizeof left);
            std::memcpy(&right, blue + static_cast<std::ptrdiff_t>(x) * 4, sizeof right);
            const u32x8 r = ((here & 0xFF) * keep + (left & 0xFF) * take) >> 8;
            const u32x8 b = (((here >> 16) & 0xFF) * keep + ((right >> 16) & 0xFF) * take) >> 8;
            here = (here & 0xFF00FF00u) | r | (b << 16);
            std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 4, &here, sizeof here);
        }
    }
    for (std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 4; x < width; ++x, p += 4) {
        p[0] = static_cast<std::uint8_t>((p[0] * keep + red[x * 4] * take) >> 8);
        p[2] = static_cast<std::uint8_t>((p[2] * keep + blue[x * 4 + 2] * take) >> 8);
    }
}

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
        bleedRow(row, copy + static_cast<std::ptrdiff_t>(pad - d) * 4,
                 copy + static_cast<std::ptrdiff_t>(pad + d) * 4, width, keep, take);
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
    for (int y = 0; y < height; ++y) {
        tintRow(rgba + static_cast<std::ptrdiff_t>(y) * pitch, width, m);
    }
}

// `in` (`w` values a row, `h` rows) turned on its side into `out` (`h` a row, `w` rows).
void transpose(const float* in, float* out, int w, int h) {
    for (int y = 0; y < h; ++y) {
        const float* row = in + static_cast<std::ptrdiff_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            out[static_cast<std::ptrdiff_t>(x) * h + y] = row[x];
        }
    }
}

// One box blur down the columns of `w` values a row (`h` rows), edges repeated outwards: a
// whole row of sums at a time, which vectorises.
void blurColumns(const float* in, float* out, int w, int h, int radius, std::vector<float>& sum) {
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    const auto row = [&](int y) {
        return in + static_cast<std::ptrdiff_t>(std::clamp(y, 0, h - 1)) * w;
    };
    sum.assign(static_cast<std::size_t>(w), 0.0f);
    float* s = sum.data();
    for (int i = -radius; i <= radius; ++i) {
        const float* r = row(i);
        for (int x = 0; x < w; ++x) {
            s[x] += r[x];
        }
    }
    for (int y = 0; y < h; ++y) {
        float* to = out + static_cast<std::ptrdiff_t>(y) * w;
        const float* add = row(y + radius + 1);
        const float* drop = row(y - radius);
        for (int x = 0; x < w; ++x) {
            to[x] = s[x] * scale;
            s[x] += add[x] - drop[x];
        }
    }
}

void bloom(std::uint8_t* rgba, int width, int height, int pitch, float intensity,
           ScreenFilterScratch& scratch) {
    constexpr int step = 4;  // the glow is worked out at a quarter of the size
    const int w = (width + step - 1) / step;
    const int h = (height + step - 1) / step;
    const auto cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // Each channel on a plane of its own, so the blurs run along plain rows of numbers.
    scratch.small.resize(cells * 3);
    scratch.blurred.resize(cells * 3);
    float* planes[3] = {scratch.small.data(), scratch.small.data() + cells,
                        scratch.small.data() + 2 * cells};
    // Sums of each 4 x 4 cell (four channels of 16 bits a cell), a row of cells at a time.
    scratch.sums.resize(static_cast<std::size_t>(w) * 4);
    std::uint16_t* acc = scratch.sums.data();
    for (int sy = 0; sy < h; ++sy) {
        std::fill(acc, acc + static_cast<std::ptrdiff_t>(w) * 4, std::uint16_t{0});
        const int rows = std::min(step, height - sy * step);
        const std::uint8_t* top = rgba + static_cast<std::ptrdiff_t>(sy * step) * pitch;
        int cx = 0;
#if defined(__SSE2__)
        // A whole cell at a time: its rows' four pixels summed channel by channel in 16 bits,
        // in registers, and stored once.
        const __m128i zero = _mm_setzero_si128();
        for (; (cx + 1) * step <= width; ++cx) {
            __m128i pairs = zero;
            for (int r = 0; r < rows; ++r) {
                const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                    top + static_cast<std::ptrdiff_t>(r) * pitch + cx * step * 4));
                pairs = _mm_add_epi16(
                    pairs, _mm_add_epi16(_mm_unpacklo_epi8(px, zero), _mm_unpackhi_epi8(px, zero)));
            }
            const __m128i four = _mm_add_epi16(pairs, _mm_srli_si128(pairs, 8));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(acc + static_cast<std::ptrdiff_t>(cx) * 4),
                             four);
        }
#endif
        for (; cx < w; ++cx) {
            std::uint16_t* a = acc + static_cast<std::ptrdiff_t>(cx) * 4;
            for (int r = 0; r < rows; ++r) {
                const std::uint8_t* p = top + static_cast<std::ptrdiff_t>(r) * pitch;
                for (int x = cx * step; x < std::min(width, (cx + 1) * step); ++x) {
                    a[0] = static_cast<std::uint16_t>(a[0] + p[x * 4]);
                    a[1] = static_cast<std::uint16_t>(a[1] + p[x * 4 + 1]);
                    a[2] = static_cast<std::uint16_t>(a[2] + p[x * 4 + 2]);
                }
            }
        }
        // Only what is bright glows.
        const float full = 1.0f / static_cast<float>(rows * step);
        for (int sx = 0; sx < w; ++sx) {
            const int columns = std::min(step, width - sx * step);
            const float share = columns == step ? full : 1.0f / static_cast<float>(rows * columns);
            const std::uint16_t* a = acc + static_cast<std::ptrdiff_t>(sx) * 4;
            const float r = static_cast<float>(a[0]) * share;
            const float g = static_cast<float>(a[1]) * share;
            const float b = static_cast<float>(a[2]) * share;
            const float lum = (0.299f * r + 0.587f * g + 0.114f * b) * (1.0f / 255.0f);
            const float k = std::clamp((lum - 0.6f) * 2.5f, 0.0f, 1.0f);
            const std::size_t i = static_cast<std::size_t>(sy) * static_cast<std::size_t>(w) +
                                  static_cast<std::size_t>(sx);
            planes[0][i] = r * k;
            planes[1][i] = g * k;
            planes[2][i] = b * k;
        }
    }
    // Two box blurs each way come close to a soft round glow.
    const int radius = std::max(1, h / 100);
    // The blurs are separable and linear, so both along the rows come first: on the plane
    // turned on its side, where they run down whole rows at a time as the column blurs do.
    for (int c = 0; c < 3; ++c) {
        float* plane = planes[c];
        float* other = scratch.blurred.data() + static_cast<std::size_t>(c) * cells;
        transpose(plane, other, w, h);
        blurColumns(other, plane, h, w, radius, scratch.glowSums);
        blurColumns(plane, other, h, w, radius, scratch.glowSums);
        transpose(other, plane, h, w);
        blurColumns(plane, other, w, h, radius, scratch.glowSums);
        blurColumns(other, plane, w, h, radius, scratch.glowSums);
    }
    // The glow of each cell as a pixel's bytes (no alpha), to be added with saturation.
    const float gain = 0.5f * intensity;
    scratch.glow.resize(cells);
    std::uint32_t* glow = scratch.glow.data();
    const auto byte = [gain](float v) {
        return static_cast<std::uint32_t>(std::clamp(v * gain + 0.5f, 0.0f, 255.0f));
    };
    for (std::size_t i = 0; i < cells; ++i) {
        glow[i] = byte(planes[0][i]) | byte(planes[1][i]) << 8 | byte(planes[2][i]) << 16;
    }
    // Each row of cells spread out to a row of pixels once, then added to its four rows.
    const auto rowBytes = static_cast<std::size_t>(width) * 4;
    scratch.spread.resize(static_cast<std::size_t>(width));
    std::uint32_t* out = scratch.spread.data();
    const auto* spread = reinterpret_cast<const std::uint8_t*>(out);
    for (int y = 0; y < height; ++y) {
        if (y % step == 0) {
            const std::uint32_t* cellRow = glow + static_cast<std::ptrdiff_t>(y / step) * w;
            for (int cx = 0; cx < w; ++cx) {
                const std::uint32_t v = cellRow[cx];
                const int end = std::min(width, (cx + 1) * step);
                for (int x = cx * step; x < end; ++x) {
                    out[x] = v;
                }
            }
        }
        std::uint8_t* p = rgba + static_cast<std::ptrdiff_t>(y) * pitch;
        std::size_t i = 0;
#if defined(__SSE2__)
        for (; i + 16 <= rowBytes; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(spread + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_adds_epu8(a, b));
        }
#endif
        for (; i < rowBytes; ++i) {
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
