// Speech through espeak-ng, synchronously into a buffer.
#include "audio/VoiceSynth.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace audio {

namespace {

// The synthesiser keeps one global state (voice, parameters, the callback): every use
// holds this lock, from the first initialisation on.
std::mutex& speechLock() {
    static std::mutex lock;
    return lock;
}

// What the callback fills; set under the lock for the one synthesis that runs.
struct Capture {
    std::vector<short> pcm;
    const std::atomic<bool>* cancel = nullptr;
};
Capture* capturing = nullptr;

int onSamples(short* wav, int count, espeak_EVENT* /*events*/) {
    if (capturing == nullptr) {
        return 0;
    }
    if (capturing->cancel != nullptr && capturing->cancel->load(std::memory_order_relaxed)) {
        return 1;  // ends this synthesis
    }
    if (wav != nullptr && count > 0) {
        capturing->pcm.insert(capturing->pcm.end(), wav, wav + count);
    }
    return 0;
}

// The synthesiser's output rate once it is set up, or the reason it could not be. Called
// under the lock.
engine::Result<int> initialised() {
    static int rate = 0;
    if (rate == 0) {
        // DONT_EXIT: damaged or missing voice data is an error here, never the end of the game.
        const int r =
            espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, espeakINITIALIZE_DONT_EXIT);
        rate = r > 0 ? r : -1;
        if (rate > 0) {
            espeak_SetSynthCallback(onSamples);
        }
    }
    if (rate < 0) {
        return engine::fail(
            "the speech synthesiser could not start (is espeak-ng-data "
            "installed?)");
    }
    return rate;
}

// Long messages are read up to here: a reader hears the rest on screen.
constexpr std::size_t maxSpokenBytes = 2000;

}  // namespace

engine::Result<std::shared_ptr<engine::AudioClip>> synthesiseSpeech(
    std::string_view text, const VoiceStyle& style, const std::atomic<bool>& cancel) {
    std::string spoken(text.substr(0, maxSpokenBytes));
    if (spoken.find_first_not_of(" \t\r\n") == std::string::npos) {
        return engine::fail("nothing to say");
    }
    Capture capture;
    capture.cancel = &cancel;
    int rate = 0;
    {
        std::lock_guard lock(speechLock());
        engine::Result<int> ready = initialised();
        if (!ready) {
            return engine::fail(ready.error().message);
        }
        rate = *ready;
        const std::string voice = style.variant.empty() ? "en" : "en+" + style.variant;
        if (espeak_SetVoiceByName(voice.c_str()) != EE_OK) {
            espeak_SetVoiceByName("en");
        }
        espeak_SetParameter(espeakRATE,
                            std::clamp(style.rate, espeakRATE_MINIMUM, espeakRATE_MAXIMUM), 0);
        espeak_SetParameter(espeakPITCH, std::clamp(style.pitch, 0, 100), 0);
        espeak_SetParameter(espeakRANGE, std::clamp(style.range, 0, 100), 0);
        capturing = &capture;
        const espeak_ERROR result =
            espeak_Synth(spoken.c_str(), spoken.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                         nullptr, nullptr);
        capturing = nullptr;
        if (result != EE_OK) {
            return engine::fail(
                fmt::format("the speech synthesiser failed ({})", static_cast<int>(result)));
        }
    }
    if (cancel.load()) {
        return engine::fail("stopped");
    }
    if (capture.pcm.empty()) {
        return engine::fail("the speech synthesiser made no sound");
    }
    std::vector<float> samples(capture.pcm.size());
    std::transform(capture.pcm.begin(), capture.pcm.end(), samples.begin(),
                   [](short s) { return static_cast<float>(s) / 32768.0f; });
    engine::Result<std::vector<float>> converted =
        engine::resampled(samples, 1, rate, engine::outputSampleRate);
    if (!converted) {
        return engine::fail("speech not converted: " + converted.error().message);
    }
    return std::make_shared<engine::AudioClip>("speech", 1, engine::outputSampleRate,
                                               std::move(*converted));
}

void installEspeakSynthesiser() {
    installSpeechSynthesiser(synthesiseSpeech);
}

}  // namespace audio
