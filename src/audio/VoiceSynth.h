// VoiceSynth: speech through espeak-ng in its synchronous mode, into a buffer, resampled to
// the mix's rate. Kept in a module of its own (kelvane_speech) that only the game and its
// tests link: see NOTICE for what linking it means for the game's binary.
#pragma once

#include <atomic>
#include <memory>
#include <string_view>

#include "audio/VoiceStyle.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Result.h"

namespace audio {

// Speech for `text` (UTF-8, read as plain text) in `style`: a mono clip at the mix's rate.
// Any thread; calls are serialised, as the synthesiser keeps one global state.
engine::Result<std::shared_ptr<engine::AudioClip>> synthesiseSpeech(
    std::string_view text, const VoiceStyle& style, const std::atomic<bool>& cancel);

// Makes synthesiseSpeech the self-voicing's synthesiser.
void installEspeakSynthesiser();

}  // namespace audio
