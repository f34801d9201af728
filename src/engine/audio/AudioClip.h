// AudioClip: audio as interleaved float samples at the clip's own rate, and the decoding
// of ogg (Vorbis), wav and flac files after checking their signature. Short clips are
// decoded whole; long ones (music) keep their encoded bytes and are decoded block by
// block, ahead of where they play, by the engine's streaming thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Result.h"

namespace engine {

class AudioClip {
public:
    // Frames of one decoded block of a streamed clip.
    static constexpr std::int64_t blockFrames = 1 << 16;

    AudioClip(std::string name, int channels, int sampleRate, std::vector<float> samples);
    // A streamed clip over the bytes of its file, of `frames` frames at `sampleRate`. Its
    // blocks are converted to the mix's rate as they are decoded, so it plays at that rate.
    // A file of more than two channels is mixed down to two with `downMix` (two rows of
    // one factor a file channel, left then right).
    static std::shared_ptr<AudioClip> streamed(std::string name, std::string encoded, int channels,
                                               int sampleRate, std::int64_t frames,
                                               const std::vector<float>& downMix = {});
    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    const std::string& name() const { return name_; }
    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    std::int64_t frames() const { return frames_; }
    double length() const { return static_cast<double>(frames_) / sampleRate_; }
    bool isStreamed() const { return !encoded_.empty(); }
    // All samples of a decoded clip; empty for a streamed one.
    const float* samples() const { return samples_.data(); }
    // The decoded samples that hold `frame`: their first frame and frame count; none while
    // a streamed block is not decoded yet. Any thread.
    const float* block(std::int64_t frame, std::int64_t& first, std::int64_t& count) const;
    // The same for a voice that loops the clip: near its start and its end, the samples of
    // the clip converted as a loop (its end running on into its start), so a converted
    // clip goes round without a seam.
    const float* loopBlock(std::int64_t frame, std::int64_t& first, std::int64_t& count) const;
    // Frames at either end that the loop's own samples cover.
    static constexpr std::int64_t loopSeamFrames = 2048;
    // Gives the clip its loop's samples: `head` and `tail` of loopSeamFrames frames each,
    // or `head` alone as the whole clip converted as a loop.
    void setLoopSeam(std::vector<float> head, std::vector<float> tail);
    bool hasLoopSeam() const { return seamReady_.load(std::memory_order_acquire); }

    // The streaming thread's side.
    int blockCount() const;
    bool hasBlock(int index) const;
    bool decodeBlock(int index);
    // Takes a block out; the caller frees it once no mix can still be reading it.
    float* unlinkBlock(int index);

private:
    struct Decoder;
    // Decodes frames of the file, as they are or converted to the mix's rate.
    bool readFrames(std::int64_t first, std::int64_t count, float* into);
    bool readConverted(std::int64_t first, std::int64_t count, float* into);

    std::string name_;
    int channels_;
    int sampleRate_;
    std::int64_t frames_;
    std::vector<float> samples_;
    std::string encoded_;
    // The file's own rate and length, when its blocks are converted to the mix's rate.
    int sourceRate_ = 0;
    std::int64_t sourceFrames_ = 0;
    // A converted streamed clip whose length at the mix's rate is a whole number of frames
    // gets its loop's ends when its first block is decoded.
    void makeStreamedLoopSeam();

    // The loop's own samples at the ends (or, in loopHead_ alone, the whole clip); read
    // once seamReady_ says they are there.
    std::vector<float> loopHead_;
    std::vector<float> loopTail_;
    std::atomic<bool> seamReady_{false};
    bool seamTried_ = false;  // the streaming thread's own
    // The file's channels and their down-mix to two, when it has more.
    int fileChannels_ = 0;
    std::vector<float> downMix_;
    std::unique_ptr<std::atomic<float*>[]> blocks_;
    std::unique_ptr<Decoder> decoder_;
};

// Audio files larger than this are not read: the game's longest music is a few megabytes,
// and a decoder handed a huge damaged file may hold on to memory it never gives back.
constexpr std::size_t maxAudioFileBytes = 64u * 1024 * 1024;

// Decoded clips larger than this are streamed.
constexpr std::size_t streamThresholdBytes = 8u * 1024 * 1024;

enum class AudioFileFormat { Unknown, OggVorbis, Wav, Flac };

// What the first bytes say the file is; anything else is not decoded.
AudioFileFormat sniffAudioFormat(std::string_view bytes);
// Decodes the bytes of a file; none (and the reason) for other formats or damaged data.
// The rate the mix plays at; decoded clips are converted to it when they are loaded.
inline constexpr int outputSampleRate = 48000;

// The factors that mix each channel of a file into left and right (two rows of `channels`):
// front left and right as they are, the centre and the surrounds at -3 dB into both or their
// side, the low-frequency channel left out. `positions` are the file's channel positions
// (libsndfile's channel map), or empty for the usual order of the format.
std::vector<float> downMixFactors(int channels, const std::vector<int>& positions,
                                  AudioFileFormat format);
// Mixes `frames` frames of `channels` interleaved channels down to two.
void downMixFrames(const float* in, std::int64_t frames, int channels,
                   const std::vector<float>& factors, float* out);
// Samples that are no number become silence and wild ones are held to +-8 (18 dB over full
// scale): a damaged or hostile file never puts a NaN or an infinity into the mix.
void cleanSamples(float* samples, std::size_t count);

// Interleaved samples at another rate (band-limited, high quality), or the reason.
Result<std::vector<float>> resampled(const std::vector<float>& samples, int channels, int fromRate,
                                     int toRate);
// The same at any ratio, with exactly `outFrames` frames out.
Result<std::vector<float>> resampledTo(const std::vector<float>& samples, int channels,
                                       double fromRate, double toRate, std::size_t outFrames);

// The clip of an ogg, wav or flac file's bytes, or the reason there is none.
Result<std::shared_ptr<AudioClip>> decodeAudio(std::string name, std::string_view bytes);
// With a folder, a path below it is opened inside it (see openBeneath).
Result<std::shared_ptr<AudioClip>> decodeAudioFile(const std::string& path,
                                                   const std::string& folder = {});
// Writes a 16-bit wav file; for generated test and demo clips.
bool writeWav(const std::string& path, const AudioClip& clip);
// Writes the clip as a 16-bit or float wav or an ogg (Vorbis) file; float samples are
// written as they are, whatever they hold.
enum class WriteAs { Wav16, WavFloat, OggVorbis };
bool writeAudio(const std::string& path, const AudioClip& clip, WriteAs as);

}  // namespace engine
