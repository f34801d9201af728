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
        const float* row(int phase) const {
            return table.data() + static_cast<std::size_t>(phase) * static_cast<std::size_t>(taps);
        }
    };

    // The kernel the process shares.
    static const PitchKernel& shared();
    // The band for a step (clip frames an output frame).
    const Band& band(double step) const;

private:
    PitchKernel();
    std::array<Band, 6> bands_;
};

}  // namespace engine
