// AudioClip: decoded audio as interleaved float samples at the clip's own rate, and the
// decoding of ogg (Vorbis), wav and flac files after checking their signature.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class AudioClip {
public:
    AudioClip(std::string name, int channels, int sampleRate, std::vector<float> samples);

    const std::string& name() const { return name_; }
    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    std::int64_t frames() const { return frames_; }
    double length() const { return static_cast<double>(frames_) / sampleRate_; }
    const float* samples() const { return samples_.data(); }

private:
    std::string name_;
    int channels_;
    int sampleRate_;
    std::int64_t frames_;
    std::vector<float> samples_;
};

enum class AudioFileFormat { Unknown, OggVorbis, Wav, Flac };

// What the first bytes say the file is; anything else is not decoded.
AudioFileFormat sniffAudioFormat(std::string_view bytes);
// Decodes the bytes of a file; none (and the reason) for other formats or damaged data.
std::shared_ptr<AudioClip> decodeAudio(std::string name, std::string_view bytes,
                                       std::string* error);
std::shared_ptr<AudioClip> decodeAudioFile(const std::string& path, std::string* error);
// Writes a 16-bit wav file; for generated test and demo clips.
bool writeWav(const std::string& path, const AudioClip& clip);

}  // namespace engine
