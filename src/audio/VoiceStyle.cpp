// The voices of the self-voicing and the seam to the synthesiser.
#include "audio/VoiceStyle.h"

#include <array>

namespace audio {

namespace {

// Alternating men's and women's variants, with pitches and speeds far enough apart that two
// characters next to each other in the table never sound alike.
const std::array<VoiceStyle, 8> characterTable{{
    {"m3", 45, 50, 170},
    {"f2", 60, 60, 175},
    {"m1", 30, 40, 160},
    {"f4", 72, 70, 185},
    {"m7", 55, 30, 190},
    {"f1", 50, 50, 160},
    {"m2", 38, 65, 180},
    {"f3", 66, 40, 168},
}};

const VoiceStyle interfaceStyle{"", 50, 50, 200};

SpeechSynthesiser& installed() {
    static SpeechSynthesiser synthesiser;
    return synthesiser;
}

}  // namespace

std::span<const VoiceStyle> characterVoices() {
    return characterTable;
}

const VoiceStyle& interfaceVoice() {
    return interfaceStyle;
}

void installSpeechSynthesiser(SpeechSynthesiser synthesiser) {
    installed() = std::move(synthesiser);
}

const SpeechSynthesiser& speechSynthesiser() {
    return installed();
}

}  // namespace audio
