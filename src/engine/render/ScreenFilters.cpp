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
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KELVANE_AVX2_KERNELS 1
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
using u32x4 = std::uint32_t __attribute__((vector_size(16)));
using u16x16 = std::uint16_t __attribute__((vector_size(32)));
using i32x8 = std::int32_t __attribute__((vector_size(32)));
using f32x8 = float __attribute__((vector_size(32)));

// The tint's matrix in fixed point: each factor times 2^shift, which keeps the largest
// within 16 bits; with half a unit added to round.
struct FixedTint {
    std::int32_t m[3][3];
    int shift;
};

FixedTint fixedTint(const std::array<std::array<float, 3>, 3>& m) {
    float largest = 0;
    for (const auto& row : m) {
        for (const float v : row) {
            largest = std::max(largest, std::abs(v));
        }
    }
    FixedTint f{};
    f.shift = 14;
    while (f.shift > 0 && largest * static_cast<float>(1 << f.shift) > 32767.0f) {
        --f.shift;
    }
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) {
            f.m[r][c] =
                static_cast<std::int32_t>(std::lround(m[r][c] * static_cast<float>(1 << f.shift)));
        }
    }
    return f;
}

#if defined(KELVANE_AVX2_KERNELS)
// The tint of one row in fixed point on processors with 256-bit integer units: per pixel,
// red and blue side by side and green with a one beside it (which takes the rounding), so
// each channel out is two multiply-adds; the packs clamp to 0..255 on the way back.
__attribute__((target("avx2"))) void tintRowFixed(std::uint8_t* row, int width,
                                                  const FixedTint& f) {
    const auto pair = [](std::int32_t low, std::int32_t high) {
        return static_cast<int>((static_cast<std::uint32_t>(high) << 16) |
                                (static_cast<std::uint32_t>(low) & 0xFFFFu));
    };
    const std::int32_t half = f.shift > 0 ? 1 << (f.shift - 1) : 0;
    __m256i redBlue[3];
    __m256i greenOne[3];
    for (int c = 0; c < 3; ++c) {
        redBlue[c] = _mm256_set1_epi32(pair(f.m[c][0], f.m[c][2]));
        greenOne[c] = _mm256_set1_epi32(pair(f.m[c][1], half));
    }
    const __m256i low = _mm256_set1_epi32(0x00FF00FF);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i one = _mm256_set1_epi32(0x00010000);
    // Within each half: red, blue, green, alpha of four pixels to the pixels themselves.
    const __m256i order = _mm256_setr_epi8(0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15, 0,
                                           8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15);
    const __m128i shift = _mm_cvtsi32_si128(f.shift);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256i* at = reinterpret_cast<__m256i*>(row + static_cast<std::ptrdiff_t>(x) * 4);
        const __m256i px = _mm256_loadu_si256(at);
        const __m256i rb = _mm256_and_si256(px, low);
        const __m256i g1 = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(px, 8), byte), one);
        __m256i out[3];
        for (int c = 0; c < 3; ++c) {
            out[c] = _mm256_sra_epi32(_mm256_add_epi32(_mm256_madd_epi16(rb, redBlue[c]),
                                                       _mm256_madd_epi16(g1, greenOne[c])),
                                      shift);
        }
        const __m256i alpha = _mm256_srli_epi32(px, 24);
        const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(out[0], out[2]),
                                                   _mm256_packs_epi32(out[1], alpha));
        _mm256_storeu_si256(at, _mm256_shuffle_epi8(packed, order));
    }
    for (std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 4; x < width; ++x, p += 4) {
        const std::int32_t r = p[0];
        const std::int32_t g = p[1];
        const std::int32_t b = p[2];
        for (int c = 0; c < 3; ++c) {
            const std::int32_t v =
                (f.m[c][0] * r + f.m[c][1] * g + f.m[c][2] * b + half) >> f.shift;
            p[c] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
        }
    }
}

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// One row of pixels through the colour matrix `m` (rows: red, green, blue out).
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

// One row's pixels from `here`, with red from `red` and blue from `blue` (the row moved
// either way) mixed in by `take` of 256, into `out`.
KELVANE_VECTOR_CLONES
void bleedRow(std::uint8_t* out, const std::uint8_t* here, const std::uint8_t* red,
              const std::uint8_t* blue, int width, unsigned keep, unsigned take) {
    int x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; x + 8 <= width; x += 8) {
            u32x8 px, left, right;
            std::memcpy(&px, here + static_cast<std::ptrdiff_t>(x) * 4, sizeof px);
            std::memcpy(&left, red + static_cast<std::ptrdiff_t>(x) * 4, sizeof left);
            std::memcpy(&right, blue + static_cast<std::ptrdiff_t>(x) * 4, sizeof right);
            // Red and blue in 16-bit halves of each pixel, where their weighted sums fit.
            const u16x16 ours = (u16x16)(px & 0x00FF00FFu);
            const u16x16 moved = (u16x16)((left & 0xFFu) | (right & 0x00FF0000u));
            const u16x16 mixed = (ours * static_cast<std::uint16_t>(keep) +
                                  moved * static_cast<std::uint16_t>(take)) >>
                                 8;
            px = (px & 0xFF00FF00u) | (u32x8)mixed;
            std::memcpy(out + static_cast<std::ptrdiff_t>(x) * 4, &px, sizeof px);
        }
    }
    for (; x < width; ++x) {
        const std::uint8_t* p = here + static_cast<std::ptrdiff_t>(x) * 4;
        std::uint8_t* o = out + static_cast<std::ptrdiff_t>(x) * 4;
        o[0] = static_cast<std::uint8_t>((p[0] * keep + red[x * 4] * take) >> 8);
        o[1] = p[1];
        o[2] = static_cast<std::uint8_t>((p[2] * keep + blue[x * 4 + 2] * take) >> 8);
        o[3] = p[3];
    }
}

// How colour bleeding moves red and blue apart, and how much of them shows.
struct Bleeding {
    int shift = 0;  // pixels; red from the left, blue from the right
    unsigned keep = 256;
    unsigned take = 0;
    bool active() const { return shift != 0 && take > 0; }
};

Bleeding bleeding(int width, float intensity, float shift) {
    Bleeding b;
    b.shift = std::clamp(static_cast<int>(std::lround(shift * 0.01f * static_cast<float>(width))),
                         -width, width);
    const float mix = std::clamp(intensity / 100.0f, 0.0f, 1.0f);
    b.keep = static_cast<unsigned>((1 - mix) * 256);
    b.take = 256 - b.keep;
    return b;
}

// A small deterministic generator, so the same shift gives the same strips.
struct StripRandom {
    std::uint32_t state;
    float next() {  // 0 to 1
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    }
};

// Corrupted video memory: how far to the right each row moves (0 where it stays), in
// strips of rows; whether any row moves.
bool vramMoves(int width, int height, float shift, std::vector<int>& moves) {
    moves.assign(static_cast<std::size_t>(height), 0);
    const float most = shift * 0.005f * static_cast<float>(width);
    if (std::abs(most) < 0.5f) {
        return false;
    }
    StripRandom random{std::bit_cast<std::uint32_t>(shift) ^ 0x9E3779B9u};
    bool any = false;
    int y = 0;
    while (y < height) {
        const int strip = std::max(
            1, static_cast<int>((0.01f + 0.05f * random.next()) * static_cast<float>(height)));
        const bool displaced = random.next() < 0.5f;
        const int offset = static_cast<int>(std::lround(most * (random.next() * 2 - 1)));
        // The strip wraps around: what leaves one side comes in at the other.
        const int move = displaced ? ((offset % width) + width) % width : 0;
        any = any || move != 0;
        for (const int end = std::min(height, y + strip); y < end; ++y) {
            moves[static_cast<std::size_t>(y)] = move;
        }
    }
    return any;
}

// The tint's colour matrix: RGB to YUV (the analogue television weights), the factors,
// and back.
std::array<std::array<float, 3>, 3> tintMatrix(float fy, float fu, float fv) {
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
    return m;
}

// `in` (`w` values a row, `h` rows) turned on its side into `out` (`h` a row, `w` rows), in
// tiles of 8 x 8, so that both sides are read and written a few cache lines at a time.
void transpose(const float* in, float* out, int w, int h) {
    constexpr int tile = 8;
    for (int y0 = 0; y0 < h; y0 += tile) {
        const int y1 = std::min(h, y0 + tile);
        for (int x0 = 0; x0 < w; x0 += tile) {
            const int x1 = std::min(w, x0 + tile);
            for (int x = x0; x < x1; ++x) {
                float* to = out + static_cast<std::ptrdiff_t>(x) * h;
                for (int y = y0; y < y1; ++y) {
                    to[y] = in[static_cast<std::ptrdiff_t>(y) * w + x];
                }
            }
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

// The glow is worked out at a quarter of the size: one cell for each 4 x 4 pixels.
constexpr int bloomStep = 4;

struct BloomCells {
    int w = 0;  // cells a row
    int h = 0;  // rows of cells
    std::size_t cells = 0;
    float* planes[3] = {};  // each channel on a plane of its own
};

BloomCells bloomCells(int width, int height, ScreenFilterScratch& scratch) {
    BloomCells c;
    c.w = (width + bloomStep - 1) / bloomStep;
    c.h = (height + bloomStep - 1) / bloomStep;
    c.cells = static_cast<std::size_t>(c.w) * static_cast<std::size_t>(c.h);
    // The bright cells are kept from frame to frame where they are made; the blur works
    // from them in planes of its own.
    scratch.keptBright.resize(c.cells * 3);
    scratch.small.resize(c.cells * 3);
    scratch.blurred.resize(c.cells * 3);
    scratch.sums.resize(static_cast<std::size_t>(c.w) * 4);
    for (std::size_t i = 0; i < 3; ++i) {
        c.planes[i] = scratch.keptBright.data() + i * c.cells;
    }
    return c;
}

// The bright part of one row of cells `sy`, from the `rows` pixel rows from `top`.
void bloomCellRow(const BloomCells& c, int sy, const std::uint8_t* top, int pitch, int rows,
                  int width, std::uint16_t* acc) {
    // Sums of each cell (four channels of 16 bits a cell).
    std::fill(acc, acc + static_cast<std::ptrdiff_t>(c.w) * 4, std::uint16_t{0});
    int cx = 0;
#if defined(__SSE2__)
    // A whole cell at a time: its rows' four pixels summed channel by channel in 16 bits, in
    // registers, and stored once.
    const __m128i zero = _mm_setzero_si128();
    for (; (cx + 1) * bloomStep <= width; ++cx) {
        __m128i pairs = zero;
        for (int r = 0; r < rows; ++r) {
            const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                top + static_cast<std::ptrdiff_t>(r) * pitch + cx * bloomStep * 4));
            pairs = _mm_add_epi16(
                pairs, _mm_add_epi16(_mm_unpacklo_epi8(px, zero), _mm_unpackhi_epi8(px, zero)));
        }
        const __m128i four = _mm_add_epi16(pairs, _mm_srli_si128(pairs, 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(acc + static_cast<std::ptrdiff_t>(cx) * 4),
                         four);
    }
#endif
    for (; cx < c.w; ++cx) {
        std::uint16_t* a = acc + static_cast<std::ptrdiff_t>(cx) * 4;
        for (int r = 0; r < rows; ++r) {
            const std::uint8_t* p = top + static_cast<std::ptrdiff_t>(r) * pitch;
            for (int x = cx * bloomStep; x < std::min(width, (cx + 1) * bloomStep); ++x) {
                a[0] = static_cast<std::uint16_t>(a[0] + p[x * 4]);
                a[1] = static_cast<std::uint16_t>(a[1] + p[x * 4 + 1]);
                a[2] = static_cast<std::uint16_t>(a[2] + p[x * 4 + 2]);
            }
        }
    }
    // Only what is bright glows.
    const float full = 1.0f / static_cast<float>(rows * bloomStep);
    for (int sx = 0; sx < c.w; ++sx) {
        const int columns = std::min(bloomStep, width - sx * bloomStep);
        const float share = columns == bloomStep ? full : 1.0f / static_cast<float>(rows * columns);
        const std::uint16_t* a = acc + static_cast<std::ptrdiff_t>(sx) * 4;
        const float r = static_cast<float>(a[0]) * share;
        const float g = static_cast<float>(a[1]) * share;
        const float b = static_cast<float>(a[2]) * share;
        const float lum = (0.299f * r + 0.587f * g + 0.114f * b) * (1.0f / 255.0f);
        float k = (lum - 0.6f) * 2.5f;  // clamped to 0..1 without branches
        k = k < 0.0f ? 0.0f : k;
        k = k > 1.0f ? 1.0f : k;
        const std::size_t i = static_cast<std::size_t>(sy) * static_cast<std::size_t>(c.w) +
                              static_cast<std::size_t>(sx);
        c.planes[0][i] = r * k;
        c.planes[1][i] = g * k;
        c.planes[2][i] = b * k;
    }
}

// The bright cells blurred into a glow, each cell's as a pixel's bytes in scratch.glow.
void blurGlow(const BloomCells& c, float intensity, ScreenFilterScratch& scratch) {
    const int w = c.w;
    const int h = c.h;
    // Two box blurs each way come close to a soft round glow.
    const int radius = std::max(1, h / 100);
    // The blurs are separable and linear, so both along the rows come first: on the plane
    // turned on its side, where they run down whole rows at a time as the column blurs do.
    float* planes[3] = {};
    for (std::size_t i = 0; i < 3; ++i) {
        float* plane = planes[i] = scratch.small.data() + i * c.cells;
        float* other = scratch.blurred.data() + i * c.cells;
        transpose(c.planes[i], other, w, h);
        blurColumns(other, plane, h, w, radius, scratch.glowSums);
        blurColumns(plane, other, h, w, radius, scratch.glowSums);
        transpose(other, plane, h, w);
        blurColumns(plane, other, w, h, radius, scratch.glowSums);
        blurColumns(other, plane, w, h, radius, scratch.glowSums);
    }
    // The glow of each cell as a pixel's bytes (no alpha), to be added with saturation.
    const float gain = 0.5f * intensity;
    scratch.glow.resize(c.cells);
    std::uint32_t* glow = scratch.glow.data();
    const auto byte = [gain](float v) {
        return static_cast<std::uint32_t>(std::clamp(v * gain + 0.5f, 0.0f, 255.0f));
    };
    for (std::size_t i = 0; i < c.cells; ++i) {
        glow[i] = byte(planes[0][i]) | byte(planes[1][i]) << 8 | byte(planes[2][i]) << 16;
    }
}

// The glow added to the pixel rows `y0` to `y1`.
void spreadGlow(const BloomCells& c, std::uint8_t* rgba, int width, int y0, int y1, int pitch,
                ScreenFilterScratch& scratch) {
    const int w = c.w;
    const std::uint32_t* glow = scratch.glow.data();
    // Each row of cells spread out to a row of pixels once, then added to its four rows.
    const auto rowBytes = static_cast<std::size_t>(width) * 4;
    scratch.spread.resize(static_cast<std::size_t>(width));
    std::uint32_t* out = scratch.spread.data();
    const auto* spread = reinterpret_cast<const std::uint8_t*>(out);
    for (int y = y0; y < y1; ++y) {
        if (y == y0 || y % bloomStep == 0) {
            const std::uint32_t* cellRow = glow + static_cast<std::ptrdiff_t>(y / bloomStep) * w;
            int cx = 0;
            for (; (cx + 1) * bloomStep <= width; ++cx) {
                const u32x4 four = u32x4{} + cellRow[cx];
                std::memcpy(out + static_cast<std::ptrdiff_t>(cx) * bloomStep, &four, sizeof four);
            }
            for (int x = cx * bloomStep; x < width; ++x) {
                out[x] = cellRow[cx];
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

namespace {

// The passes that work a row at a time (memory strips, colours apart, the tint), from the
// source row into the target row: each target row depends on its source row alone.
class RowPasses {
public:
    RowPasses(const ScreenFilterSettings& s, int width, int height, ScreenFilterScratch& scratch)
        : width_(width), scratch_(scratch) {
        vram_ = s.corruptedVram && vramMoves(width, height, s.vramShift, scratch.rowMoves);
        bleed_ = s.bleeding ? bleeding(width, s.bleedingIntensity, s.bleedingShift) : Bleeding{};
        tinted_ = s.tint && !(s.tintY == 1 && s.tintU == 1 && s.tintV == 1);
        matrix_ = tintMatrix(s.tintY, s.tintU, s.tintV);
#if defined(KELVANE_AVX2_KERNELS)
        fixedPoint_ = hasAvx2();
        fixed_ = fixedTint(matrix_);
#endif
        // A row being worked on, with its edge pixels repeated `pad` times on either side,
        // so the moved channels are read without bounds checks.
        pad_ = bleed_.active() ? std::abs(bleed_.shift) : 0;
        scratch.copy.resize(static_cast<std::size_t>(width + 2 * pad_) * 4);
    }

    void run(const std::uint8_t* in, std::uint8_t* out, int y) {
        const auto rowBytes = static_cast<std::size_t>(width_) * 4;
        std::uint8_t* copy = scratch_.copy.data();
        std::uint8_t* middle = copy + static_cast<std::ptrdiff_t>(pad_) * 4;
        const int move = vram_ ? scratch_.rowMoves[static_cast<std::size_t>(y)] : 0;
        const std::uint8_t* row = in;
        if (move != 0 || bleed_.active()) {
            const auto tail = static_cast<std::size_t>(width_ - move) * 4;
            std::memcpy(middle + static_cast<std::size_t>(move) * 4, in, tail);
            std::memcpy(middle, in + tail, rowBytes - tail);
            row = middle;
        }
        if (bleed_.active()) {
            for (int i = 0; i < pad_; ++i) {
                std::memcpy(copy + static_cast<std::size_t>(i) * 4, middle, 4);
                std::memcpy(copy + static_cast<std::size_t>(pad_ + width_ + i) * 4,
                            middle + static_cast<std::size_t>(width_ - 1) * 4, 4);
            }
            // Red comes from the left of the pixel, blue from the right.
            bleedRow(out, middle, middle - static_cast<std::ptrdiff_t>(bleed_.shift) * 4,
                     middle + static_cast<std::ptrdiff_t>(bleed_.shift) * 4, width_, bleed_.keep,
                     bleed_.take);
        } else if (row != out) {
            std::memcpy(out, row, rowBytes);
        }
        if (tinted_) {
#if defined(KELVANE_AVX2_KERNELS)
            if (fixedPoint_) {
                tintRowFixed(out, width_, fixed_);
            } else {
                tintRow(out, width_, matrix_);
            }
#else
            tintRow(out, width_, matrix_);
#endif
        }
    }

private:
    int width_;
    ScreenFilterScratch& scratch_;
    bool vram_ = false;
    Bleeding bleed_;
    bool tinted_ = false;
    std::array<std::array<float, 3>, 3> matrix_{};
#if defined(KELVANE_AVX2_KERNELS)
    bool fixedPoint_ = false;
    FixedTint fixed_{};
#endif
    int pad_ = 0;
};

// The bright part of the cell row `sy`, from the filtered pixels of its rows in `to`.
void cellRowFrom(const BloomCells& cells, int sy, std::uint8_t* to, int toPitch, int width,
                 int height, ScreenFilterScratch& scratch) {
    const int top = sy * bloomStep;
    bloomCellRow(cells, sy, to + static_cast<std::ptrdiff_t>(top) * toPitch, toPitch,
                 std::min(bloomStep, height - top), width, scratch.sums.data());
}

// What the next frame's filters over part of the screen start from: the bright cells before
// the blur (made where they are kept) and the glow of each cell.
void keepGlow(ScreenFilterScratch& scratch, int width, int height) {
    scratch.keptWidth = width;
    scratch.keptHeight = height;
}

}  // namespace

void applyScreenFilters(const ScreenFilterSettings& s, const std::uint8_t* from, int fromPitch,
                        std::uint8_t* to, int toPitch, int width, int height,
                        ScreenFilterScratch& scratch) {
    scratch.keptWidth = 0;
    if (width <= 0 || height <= 0 || from == nullptr || to == nullptr) {
        return;
    }
    // The order of a glitch: memory strips, colours apart, the tint over all, then the glow.
    // All but the glow's spreading are done a row at a time while the row is at hand, and
    // the glow's cells are summed as each four rows are finished.
    RowPasses rows(s, width, height, scratch);
    const bool glows = s.bloom && s.bloomIntensity > 0;
    const BloomCells cells = glows ? bloomCells(width, height, scratch) : BloomCells{};
    for (int y = 0; y < height; ++y) {
        rows.run(from + static_cast<std::ptrdiff_t>(y) * fromPitch,
                 to + static_cast<std::ptrdiff_t>(y) * toPitch, y);
        if (glows && (y % bloomStep == bloomStep - 1 || y == height - 1)) {
            cellRowFrom(cells, y / bloomStep, to, toPitch, width, height, scratch);
        }
    }
    if (glows) {
        keepGlow(scratch, width, height);
        blurGlow(cells, s.bloomIntensity, scratch);
        spreadGlow(cells, to, width, 0, height, toPitch, scratch);
        scratch.keptGlow.swap(scratch.glow);  // the glow is all made again by the next blur
    } else {
        scratch.keptWidth = width;
        scratch.keptHeight = height;
    }
}

std::pair<int, int> applyScreenFiltersToRows(const ScreenFilterSettings& s,
                                             const std::uint8_t* from, int fromPitch,
                                             std::uint8_t* to, int toPitch, int width, int height,
                                             int y0, int y1, ScreenFilterScratch& scratch) {
    const bool glows = s.bloom && s.bloomIntensity > 0;
    if (scratch.keptWidth != width || scratch.keptHeight != height ||
        (glows && scratch.keptBright.empty())) {
        applyScreenFilters(s, from, fromPitch, to, toPitch, width, height, scratch);
        return {0, height};
    }
    y0 = std::clamp(y0, 0, height);
    y1 = std::clamp(y1, y0, height);
    RowPasses rows(s, width, height, scratch);
    if (!glows) {
        for (int y = y0; y < y1; ++y) {
            rows.run(from + static_cast<std::ptrdiff_t>(y) * fromPitch,
                     to + static_cast<std::ptrdiff_t>(y) * toPitch, y);
        }
        return {y0, y1};
    }
    // The changed rows widened to whole rows of cells: their cells are summed again, the
    // others kept from the last frame, and the glow of all of them blurred again.
    const BloomCells cells = bloomCells(width, height, scratch);
    const int a = y0 / bloomStep * bloomStep;
    const int b = std::min(height, (y1 + bloomStep - 1) / bloomStep * bloomStep);
    for (int y = a; y < b; ++y) {
        rows.run(from + static_cast<std::ptrdiff_t>(y) * fromPitch,
                 to + static_cast<std::ptrdiff_t>(y) * toPitch, y);
        if (y % bloomStep == bloomStep - 1 || y == height - 1) {
            cellRowFrom(cells, y / bloomStep, to, toPitch, width, height, scratch);
        }
    }
    keepGlow(scratch, width, height);
    blurGlow(cells, s.bloomIntensity, scratch);
    // Every row whose cells glow otherwise than they did is drawn again, with the changed
    // ones: the rows between them too, so that one band of rows changes.
    int first = a / bloomStep;
    int last = (b + bloomStep - 1) / bloomStep;  // one past
    for (int cy = 0; cy < cells.h; ++cy) {
        const auto* now = scratch.glow.data() + static_cast<std::ptrdiff_t>(cy) * cells.w;
        const auto* was = scratch.keptGlow.data() + static_cast<std::ptrdiff_t>(cy) * cells.w;
        if (!std::equal(now, now + cells.w, was)) {
            first = std::min(first, cy);
            last = std::max(last, cy + 1);
        }
    }
    const int bandTop = first * bloomStep;
    const int bandBottom = std::min(height, last * bloomStep);
    for (int y = bandTop; y < bandBottom; ++y) {
        if (y < a || y >= b) {
            rows.run(from + static_cast<std::ptrdiff_t>(y) * fromPitch,
                     to + static_cast<std::ptrdiff_t>(y) * toPitch, y);
        }
    }
    spreadGlow(cells, to, width, bandTop, bandBottom, toPitch, scratch);
    scratch.keptGlow.swap(scratch.glow);
    return {bandTop, bandBottom};
}

void applyScreenFilters(const ScreenFilterSettings& s, std::uint8_t* rgba, int width, int height,
                        int pitch, ScreenFilterScratch& scratch) {
    applyScreenFilters(s, rgba, pitch, rgba, pitch, width, height, scratch);
}

}  // namespace engine
