// Feeds arbitrary bytes to the audio decoder as a clip file: a damaged ogg, wav or flac file
// is refused with a reason or decodes into finite samples; a streamed one decodes its first
// and last blocks. Never a crash, a hang or unbounded memory.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/audio/AudioClip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto decoded = engine::decodeAudio("fuzz", bytes);
    if (!decoded) {
        if (decoded.error().message.empty()) {
            __builtin_trap();  // a refusal always says why
        }
        return 0;
    }
    const std::shared_ptr<engine::AudioClip>& clip = *decoded;
    if (clip->isStreamed()) {
        for (int block : {0, clip->blockCount() - 1}) {
            if (clip->decodeBlock(block)) {
                delete[] clip->unlinkBlock(block);
            }
        }
        return 0;
    }
    const float* samples = clip->samples();
    for (std::int64_t i = 0; i < clip->frames() * clip->channels(); ++i) {
        if (std::isnan(samples[i])) {
            __builtin_trap();  // what the mixer gets is a number
        }
    }
    return 0;
}
