// The windowed-sinc tables of the pitch interpolation.
#include "engine/audio/PitchKernel.h"

#include <cmath>
#include <numbers>

namespace engine {

namespace {

// The zeroth-order modified Bessel function of the first kind, for the Kaiser window.
double besselI0(double x) {
    double sum = 1;
    double term = 1;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

}  // namespace

const PitchKernel& PitchKernel::shared() {
    static const PitchKernel kernel;
    return kernel;
}

PitchKernel::PitchKernel() {
    constexpr std::array<float, 6> tops{1.0f, 1.25f, 1.5f, 2.0f, 3.0f, 4.0f};
    constexpr double beta = 8.6;  // side lobes near -90 dB
    const double window0 = besselI0(beta);
    for (std::size_t b = 0; b < bands_.size(); ++b) {
        Band& band = bands_[b];
        band.maxStep = tops[b];
        const int half = static_cast<int>(std::ceil(8.0 * tops[b]));
        band.taps = 2 * half;
        // The pass band ends at 0.45 of the rate heard (0.9 of its half), so 21.6 kHz of a
        // 48 kHz clip pass and the transition lies where nothing folds back.
        const double cutoff = 0.45 / tops[b];  // cycles a clip frame
        band.table.assign(
            (static_cast<std::size_t>(phases) + 1) * static_cast<std::size_t>(band.taps), 0.0f);
        band.stereo.assign(
            (static_cast<std::size_t>(phases) + 1) * 2 * static_cast<std::size_t>(band.taps), 0.0f);
        for (int p = 0; p <= phases; ++p) {
            const double frac = static_cast<double>(p) / phases;
            double sum = 0;
            std::vector<double> row(static_cast<std::size_t>(band.taps));
            for (int k = 0; k < band.taps; ++k) {
                // Tap k reads the sample at k - (half - 1) from the position's sample.
                const double t = static_cast<double>(k - (half - 1)) - frac;
                const double x = 2 * cutoff * t;
                const double sinc =
                    x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
                const double r = t / half;
                const double w =
                    std::fabs(r) < 1 ? besselI0(beta * std::sqrt(1 - r * r)) / window0 : 0;
                row[static_cast<std::size_t>(k)] = sinc * w;
                sum += sinc * w;
            }
            // Each phase passes a constant level as it is.
            for (int k = 0; k < band.taps; ++k) {
                const auto c = static_cast<float>(row[static_cast<std::size_t>(k)] / sum);
                const auto at = static_cast<std::size_t>(p) * static_cast<std::size_t>(band.taps) +
                                static_cast<std::size_t>(k);
                band.table[at] = c;
                band.stereo[2 * at] = c;
                band.stereo[2 * at + 1] = c;
            }
        }
    }
}

const PitchKernel::Band& PitchKernel::band(double step) const {
    for (const Band& b : bands_) {
        if (step <= b.maxStep) {
            return b;
        }
    }
    return bands_.back();
}

}  // namespace engine
