// VoiceReader: the self-voicing. When the player turns it on, each new message is read aloud
// with its sender's name in that character's own voice, and the focused control's label is
// read when the keys move the focus, as screen readers do. The speech is made on a thread
// of its own and plays through the mixer's "Voice" group, under its own volume. It only
// listens: it never holds the story, so the story's timing is the same with it or without
// it. Skipping silences it, and stops what it is saying.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "audio/VoiceStyle.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Threads.h"
#include "engine/ui/InputSystem.h"
#include "script/I_CommandActor.h"

namespace engine {
class AudioEngine;
class MainThreadQueue;
}  // namespace engine

namespace game {
class GameSettings;
}

namespace audio {

class VoiceReader final : public engine::Cloneable<VoiceReader>, public engine::InputObserver {
public:
    static constexpr const char* mixerGroup = "Voice";

    VoiceReader() = default;
    // A copy is a fresh reader: no speech, no thread.
    VoiceReader(const VoiceReader& other) : engine::Cloneable<VoiceReader>(other) {}
    ~VoiceReader() override;

    static VoiceReader* Instance();

    // Frame loop. The player's switch (the settings' and its key's).
    bool isOn() const;
    void setOn(bool on);
    // A new message in a conversation: "<sender>: <text>", or that the sender sent a
    // picture, in the sender's voice, after what is being read already.
    void readMessage(const script::I_CommandActor& sender, std::string_view text, bool isPicture);
    // A control's label: what was being read stops for it.
    void readLabel(std::string label);
    // Stops what is being read and forgets what was waiting.
    void silence();
    // The character's voice: its place among the story's speakers, in the table.
    VoiceStyle voiceOf(const script::I_CommandActor& sender) const;

    // What was read out, newest last (the last few), with the mixer group it played on and
    // its length: the debug console's and the tests' record.
    struct Spoken {
        std::string text;
        int group = -1;
        std::int64_t frames = 0;
    };
    const std::deque<Spoken>& spoken() const { return spoken_; }
    // Whether speech is being made, waits or plays.
    bool busy() const;
    // The voice of the mix that reads now, or -1.
    int playingVoice() const { return voice_; }

    // engine::InputObserver.
    bool observeAction(const engine::ActionEvent& event) override;
    void focusMovedByKeys(engine::GameObject& focused) override;

protected:
    void awake() override;
    void update() override;
    void onDestroy() override;

private:
    struct Job {
        std::uint64_t epoch = 0;
        std::string text;
        VoiceStyle style;
    };
    game::GameSettings* settings() const;
    bool heard() const;
    void speak(std::string text, const VoiceStyle& style);
    // The speech thread's body: jobs made into clips, handed back through the queue.
    void runSpeechThread(const SpeechSynthesiser& synthesise,
                         const engine::Handle<VoiceReader>& self);
    void stopThread();
    void arrived(std::uint64_t epoch, std::string text, std::shared_ptr<engine::AudioClip> clip);
    void releaseVoice();

    engine::AudioEngine* engine_ = nullptr;
    engine::MainThreadQueue* queue_ = nullptr;
    int group_ = -1;
    // Frame loop's own. What was asked for since the last silence carries this epoch.
    std::uint64_t epoch_ = 1;
    std::uint64_t inFlight_ = 0;  // jobs handed to the thread whose speech has not come back
    struct Ready {
        std::string text;
        std::shared_ptr<engine::AudioClip> clip;
    };
    std::deque<Ready> ready_;
    int voice_ = -1;
    std::shared_ptr<const engine::AudioClip> playing_;
    std::deque<Spoken> spoken_;
    bool reportedNoSynthesiser_ = false;

    // The speech thread's jobs, guarded by monitor_.
    engine::Monitor monitor_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::uint64_t wantedEpoch_ = 1;
    // Set when what the thread is making is no longer wanted.
    std::atomic<bool> cancel_{false};
    std::unique_ptr<engine::Thread> thread_;
};

// What a screen reader says for a control: its own text, the text inside it (a button's
// label) or its row's caption, then a slider's value or a switch's state.
std::string focusLabel(const engine::GameObject& control);

}  // namespace audio
