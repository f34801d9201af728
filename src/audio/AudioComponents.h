// The sound manager as scene files name it.
#pragma once

namespace audio {

void registerAudioComponents();

}  // namespace audio
