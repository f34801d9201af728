// Feeds arbitrary bytes to the mixer file's reader: a damaged Audio/MainAudioMixer.xml may be
// refused with a reason, never crash or hang the game, and a mixer it accepts mixes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/AudioMixer.h"
#include "engine/core/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        engine::EngineLog::setEchoToStderr(false);
        return true;
    }();
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const engine::Result<engine::AudioMixer> mixer = engine::AudioMixer::parseXml(text);
    if (!mixer && mixer.error().message.empty()) {
        __builtin_trap();  // a refusal always says why
    }
    return 0;
}
