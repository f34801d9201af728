// OfficialSoundTrackPlayer: the music player of the main menu. It lists the soundtrack's
// .ogg files (each with an optional .info text), plays the chosen one looping on its own
// channel in the group that the story's music never silences, and shows the title
// scrolling, a seek slider with the time and length, six spectrum bars and a sliding panel
// with the song's information. While it is open the story's music, effects and interface
// sounds fade to silence; they come back when it closes.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "engine/core/AnimationCurve.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Actions.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputEvents.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/ScreenParts.h"

namespace engine {
class AudioSource;
}

namespace audio {

// The six band levels of a 64-bin spectrum: band b sums bins 10b to 10b + 9 and maps
// through 1 − 2.718^(−50 × clamp(sum × gain, 0, 1)), the gain 0.05 for the lowest band
// and b² above.
std::array<float, 6> spectrumBands(const float* bins);
// "mm:ss" of a position, both truncated.
std::string trackTime(double seconds);

class OfficialSoundTrackPlayer final : public engine::Cloneable<OfficialSoundTrackPlayer>,
                                       public engine::IActionHandler,
                                       public game::UsesScreenSeams {
public:
    static constexpr int QSAMPLES = 64;
    static constexpr const char* myChannelNameTag = "OSTPlayer";

    std::string eqBarsPath = "EQ";  // six children, left to right
    std::string songClonePath = "Songs/List/SongClone";
    std::string pausePlayBtnPath = "Controls/PausePlayBtn";
    std::string backBtnPath = "Header/CloseBtn";
    std::string infoBtnPath = "Header/InfoBtn";
    std::string seekerSliderPath = "Controls/Seeker";
    std::string currentSongTitlePath = "NowPlaying/TitleView/Title";
    std::string currentSongCurrentTimePath = "Controls/Time";
    std::string currentSongLengthPath = "Controls/Length";
    std::string currentSongInfoPath = "InfoPanel/Text";
    std::string songInfoPanelPath = "InfoPanel";
    engine::AnimationCurve songInfoPanelSlideCurve = engine::AnimationCurve::easeInOut(0, 0, 1, 1);

    static OfficialSoundTrackPlayer* Instance();

    void show();
    void hide();
    void play(const std::string& trackName);
    void playPauseToggle();
    void stopAndReset();
    void seekerSliderOnPointerDown();
    void seekerSliderOnPointerUp();
    void toggleSongInfoPanelOpenClose();
    void updateSongInfoText(const std::string& trackName);
    std::array<float, 6> getAudioListenerCurrentRMSValue();

    // The list, the loaded track and what shows.
    const std::vector<std::string>& tracks() const { return tracks_; }
    const std::string& currentSong() const { return currentSong_; }
    const std::string& autoPlaySong() const { return autoPlaySong_; }
    bool isPlaying = false;
    bool isSongInfoPanelOpen = false;
    bool userIsMovingSeekerSlider = false;
    bool isOpen() const { return open_; }
    engine::Text* text(const std::string& path) const;
    engine::Slider* seeker() const { return seeker_.get(); }
    float barHeight(int band) const;
    bool displayRoutinesRunning() const;
    bool pauseIconShown() const;

    // Cancel closes the player; Submit on nothing focused plays or pauses.
    void onAction(engine::ActionEvent& event) override;

protected:
    void awake() override;

private:
    using Self = engine::Handle<OfficialSoundTrackPlayer>;
    void init();
    void buildTrackList();
    void showPauseIcon(bool playing);
    void markCurrentSong();
    void killDisplayRoutines();
    void startSlider();
    void startBars();
    engine::AudioSource* source() const;
    static engine::Routine openClose(Self self, bool open);
    static engine::Routine sliderRoutine(Self self);
    static engine::Routine titleRoutine(Self self, std::string title);
    static engine::Routine barRoutine(Self self);
    static engine::Routine infoPanelSlide(Self self, bool open);

    std::vector<std::string> tracks_;
    std::map<std::string, std::string> songInfo_;
    std::string autoPlaySong_;
    std::string currentSong_;
    std::array<float, QSAMPLES> samples_{};
    std::array<float, 6> eqBarSizeNormalizer_{1, 1, 1, 1, 1, 1};
    std::array<engine::Handle<engine::RectTransform>, 6> eqBars_{};
    engine::Handle<engine::GameObject> songClone_;
    engine::Handle<engine::Button> pausePlay_;
    engine::Handle<engine::GameObject> pauseIcon_;
    engine::Handle<engine::GameObject> playIcon_;
    engine::Handle<engine::Slider> seeker_;
    engine::Handle<engine::RectTransform> panel_;
    bool killEQCoroutine = false;
    bool killSliderCoroutine = false;
    bool killTitleAnimationCoroutine = false;
    bool isRunningAnimation_EQ = false;
    bool isRunningAnimation_Slider = false;
    bool isRunningAnimation_Title = false;
    engine::RoutineId eq_ = 0;
    engine::RoutineId slider_ = 0;
    engine::RoutineId title_ = 0;
    bool initialised_ = false;
    bool open_ = false;
};

void registerSoundTrackPlayerComponents();

}  // namespace audio
