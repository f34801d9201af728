// VoiceStyle: how a voice of the self-voicing sounds (the synthesiser's variant, pitch and
// speed), the small table the characters take theirs from, and the seam through which the
// reader reaches a synthesiser.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/audio/AudioClip.h"
#include "engine/core/Result.h"

namespace audio {

struct VoiceStyle {
    std::string variant;  // the synthesiser's voice variant ("m3", "f2"); empty: its own
    int pitch = 50;       // 0 to 100, 50 the voice's own
    int range = 50;       // pitch range, 0 (monotone) to 100
    int rate = 175;       // words a minute

    friend bool operator==(const VoiceStyle&, const VoiceStyle&) = default;
};

// The characters' voices, each clearly unlike its neighbours; a story's characters take
// them in the order the scene lists them, round again past the end.
std::span<const VoiceStyle> characterVoices();
// The voice of the interface: the focused control's label.
const VoiceStyle& interfaceVoice();

// Speech for `text` in `style` as a mono clip at the mix's rate, or the reason there is
// none. `cancel`, once set, ends the work early (with an error). Called on the speech
// thread; one call at a time.
using SpeechSynthesiser = std::function<engine::Result<std::shared_ptr<engine::AudioClip>>(
    std::string_view text, const VoiceStyle& style, const std::atomic<bool>& cancel)>;

// The synthesiser the self-voicing uses; the game installs one at start (a program
// without one, such as the story tool, has no self-voicing). Main thread, before boot.
void installSpeechSynthesiser(SpeechSynthesiser synthesiser);
const SpeechSynthesiser& speechSynthesiser();

}  // namespace audio
