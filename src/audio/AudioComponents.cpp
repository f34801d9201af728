// How the sound manager reads its scene-set properties.
#include "audio/AudioComponents.h"

#include "audio/OfficialSoundTrackPlayer.h"
#include "audio/SoundManager.h"
#include "engine/scene/ComponentRegistry.h"

namespace audio {

// Registers the factory that builds a SoundManager from scene data, filling cmdNameTag from the
// scene's properties, then has the soundtrack player add its own factory to the same registry.
void registerAudioComponents() {
    engine::ComponentRegistry::instance().add("SoundManager", [](const engine::PropertyReader& p) {
        auto manager = std::make_unique<SoundManager>();
        p.read("cmdNameTag", manager->cmdNameTag);
        return manager;
    });
    registerSoundTrackPlayerComponents();
}

}  // namespace audio
