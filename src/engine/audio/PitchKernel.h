// PitchKernel: band-limited interpolation of a clip's samples at any position, for voices
// whose pitch is not 1 (a voice's own pitch times its group's). A windowed sinc (Kaiser,
// eight zero crossings each side) in 128 phases, the coefficients between two phases taken
// in a straight line. Played faster than its rate, a clip would fold what lies above the
// output's half rate back into what is heard: there the kernel's cutoff falls with the speed
// (one kernel for each band of speeds, longer as it goes lower), so nothing folds. Built
// once; reading it takes no lock and no allocation.
#pragma once

#include <array>
#include <vector>

namespace engine {

class PitchKernel {
public:
    static constexpr int phases = 128;

    struct Band {
        float maxStep = 1;  // the speeds up to this one use it
        int taps = 16;      // even: taps / 2 samples either side of the position
        // (phases + 1) rows of `taps` coefficients; row p for a position p / phases past a
        // sample, the first coefficient for the sample taps / 2 - 1 before it.
        std::vector<float> table;
        // The same with each coefficient twice, for interleaved stereo frames.
        std::vector<float> stereo;
        const float* row(int phase) const {
            return table.data() + static_cast<std::size_t>(phase) * static_cast<std::size_t>(taps);
        }
        const float* stereoRow(int phase) const {
            return stereo.data() +
                   static_cast<std::size_t>(phase) * static_cast<std::size_t>(2 * taps);
        }
    };

    // The kernel the process shares.
    static const PitchKernel& shared();
    // The band for a step (clip frames an output frame).
    const Band& band(double step) const;
    // The interpolated sample at `between` (0 to 1) past phase `phase`, from `taps` frames
    // at `s` (mono, or interleaved stereo into both).
    // (Here, so that the mix's loop has them inline.)
    static float mono(const Band& band, int phase, float between, const float* s);
    static void stereo(const Band& band, int phase, float between, const float* s, float& left,
                       float& right);

private:
    PitchKernel();
    std::array<Band, 6> bands_;
};

namespace pitch_kernel_detail {

// Four floats in one vector register (GCC's and Clang's vector extension): the dot products
// below run four taps at a time.
typedef float Lanes __attribute__((vector_size(16)));

inline Lanes load(const float* p) {
    Lanes v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace pitch_kernel_detail

// The dot products of the samples with the two phases around the position, joined in a
// straight line at the end.
inline float PitchKernel::mono(const Band& band, int phase, float between, const float* s) {
    const float* c0 = band.row(phase);
    const float* c1 = band.row(phase + 1);
    using pitch_kernel_detail::Lanes;
    using pitch_kernel_detail::load;
    Lanes a{};
    Lanes b{};
    for (int k = 0; k < band.taps; k += 4) {
        const Lanes x = load(s + k);
        a += load(c0 + k) * x;
        b += load(c1 + k) * x;
    }
    const float x = a[0] + a[1] + a[2] + a[3];
    const float y = b[0] + b[1] + b[2] + b[3];
    return x + between * (y - x);
}

inline void PitchKernel::stereo(const Band& band, int phase, float between, const float* s,
                                float& left, float& right) {
    const float* c0 = band.stereoRow(phase);
    const float* c1 = band.stereoRow(phase + 1);
    using pitch_kernel_detail::Lanes;
    using pitch_kernel_detail::load;
    Lanes a{};
    Lanes b{};
    for (int k = 0; k < 2 * band.taps; k += 4) {
        const Lanes x = load(s + k);  // left, right, left, right
        a += load(c0 + k) * x;
        b += load(c1 + k) * x;
    }
    const float xl = a[0] + a[2];
    const float xr = a[1] + a[3];
    left = xl + between * (b[0] + b[2] - xl);
    right = xr + between * (b[1] + b[3] - xr);
}

}  // namespace engine
