// Clips and their decoding through libsndfile, from memory.
#include "engine/audio/AudioClip.h"

#include <soxr.h>

#include <cmath>
#include <numeric>

#include <sndfile.h>

#include <algorithm>
#include <cstring>

#include "engine/core/Files.h"

namespace engine {

// Decodes ogg, wav and flac bytes into interleaved float samples, in one of two forms. decodeAudio
// converts a small clip to the output rate and keeps its samples whole; a clip too big for that
// becomes a streamed one, which keeps the encoded bytes and a table of block pointers. decodeBlock
// fills that table, block() reads it, and unlinkBlock takes a block out and hands it to the
// caller. The pointers are atomic, so that a reader can run beside the decoding thread.
AudioClip::AudioClip(std::string name, int channels, int sampleRate, std::vector<float> samples)
    : name_(std::move(name)),
      channels_(channels > 0 ? channels : 1),
      sampleRate_(sampleRate > 0 ? sampleRate : 48000),
      frames_(static_cast<std::int64_t>(samples.size()) / channels_),
      samples_(std::move(samples)) {}

AudioClip::~AudioClip() {
    if (blocks_) {
        // Frees the blocks still in the table; one taken out by unlinkBlock belongs to its caller.
        for (int i = 0; i < blockCount(); ++i) {
            delete[] blocks_[static_cast<std::size_t>(i)].load();
        }
    }
}

const float* AudioClip::block(std::int64_t frame, std::int64_t& first, std::int64_t& count) const {
    if (!isStreamed()) {
        first = 0;
        count = frames_;
        return samples_.data();
    }
    const std::int64_t index = frame / blockFrames;
    // A negative frame needs its own test, because the division rounds towards zero and -5 would
    // land in block 0.
    if (frame < 0 || index >= blockCount()) {
        return nullptr;
    }
    first = index * blockFrames;
    count = std::min(blockFrames, frames_ - first);
    // Null when the block is not decoded yet, though first and count are already set. The acquire
    // pairs with the release in decodeBlock, so a reader that sees the pointer also sees the
    // samples.
    return blocks_[static_cast<std::size_t>(index)].load(std::memory_order_acquire);
}

int AudioClip::blockCount() const {
    // Rounds up so that a partial last block counts: 2500 frames in blocks of 1000 would give 3.
    return isStreamed() ? static_cast<int>((frames_ + blockFrames - 1) / blockFrames) : 0;
}

bool AudioClip::hasBlock(int index) const {
    return isStreamed() && index >= 0 && index < blockCount() &&
           blocks_[static_cast<std::size_t>(index)].load() != nullptr;
}

float* AudioClip::unlinkBlock(int index) {
    if (!isStreamed() || index < 0 || index >= blockCount()) {
        return nullptr;
    }
    // The caller now owns the array and must delete[] it. The exchange does not wait for a reader
    // that got the pointer from block() earlier, so the caller must know that none still uses it.
    // The block can be decoded again later.
    return blocks_[static_cast<std::size_t>(index)].exchange(nullptr);
}

AudioFileFormat sniffAudioFormat(std::string_view bytes) {
    if (bytes.size() >= 4 && bytes.substr(0, 4) == "OggS") {
        return AudioFileFormat::OggVorbis;
    }
    // RIFF is a container for other kinds of data too, so the form type at byte 8 has to be WAVE.
    if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WAVE") {
        return AudioFileFormat::Wav;
    }
    if (bytes.size() >= 4 && bytes.substr(0, 4) == "fLaC") {
        return AudioFileFormat::Flac;
    }
    return AudioFileFormat::Unknown;
}

namespace {

struct MemoryFile {
    // A view, not a copy: the bytes must outlive the libsndfile handle that reads them.
    std::string_view bytes;
    sf_count_t at = 0;
};

sf_count_t memLength(void* user) {
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size());
}

sf_count_t memSeek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(f->bytes.size());
    sf_count_t to = whence == SEEK_SET   ? offset
                    : whence == SEEK_CUR ? f->at + offset
                                         : size + offset;
    // Keeping the position within 0 to size is what lets memRead add it to the data pointer.
    f->at = std::clamp<sf_count_t>(to, 0, size);
    return f->at;
}

sf_count_t memRead(void* ptr, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(f->bytes.size());
    // With 10 bytes left, a request for 4096 returns 10, and at the end it returns 0.
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - f->at));
    std::memcpy(ptr, f->bytes.data() + f->at, static_cast<std::size_t>(n));
    f->at += n;
    return n;
}

sf_count_t memWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t memTell(void* user) {
    return static_cast<MemoryFile*>(user)->at;
}

// An hour of stereo audio at 48 kHz: more than any clip of the game holds.
constexpr sf_count_t maxFrames = sf_count_t{48000} * 3600;

}  // namespace

// The streaming thread's reader of a streamed clip's bytes.
struct AudioClip::Decoder {
    // libsndfile keeps a pointer to this member, so a Decoder must stay at one address while it is
    // open; the clip holds it by unique_ptr.
    MemoryFile file;
    SF_VIRTUAL_IO io{memLength, memSeek, memRead, memWrite, memTell};
    SNDFILE* sf = nullptr;

    ~Decoder() {
        if (sf != nullptr) {
            sf_close(sf);
        }
    }
};

std::shared_ptr<AudioClip> AudioClip::streamed(std::string name, std::string encoded, int channels,
                                               int sampleRate, std::int64_t frames) {
    const bool convert = sampleRate > 0 && sampleRate != outputSampleRate;
    auto clip = std::make_shared<AudioClip>(
        std::move(name), channels, convert ? outputSampleRate : sampleRate, std::vector<float>{});
    // 0 stands for no conversion, and decodeBlock picks its way of reading by it.
    clip->sourceRate_ = convert ? sampleRate : 0;
    clip->sourceFrames_ = frames;
    // Counted at the output rate, rounded down: 441000 frames at 44100 Hz become 480000 at 48000
    // Hz. It must be set before the table is made, because blockCount() works from it.
    clip->frames_ = convert ? frames * outputSampleRate / sampleRate : frames;
    clip->encoded_ = std::move(encoded);
    clip->blocks_ =
        std::make_unique<std::atomic<float*>[]>(static_cast<std::size_t>(clip->blockCount()));
    for (int i = 0; i < clip->blockCount(); ++i) {
        clip->blocks_[static_cast<std::size_t>(i)].store(nullptr);
    }
    return clip;
}

// Returns true when the block is ready, whether decoded now or before, and false for an index out
// of range or a clip that is not streamed.
bool AudioClip::decodeBlock(int index) {
    if (!isStreamed() || index < 0 || index >= blockCount() || hasBlock(index)) {
        return hasBlock(index);
    }
    if (!decoder_) {
        decoder_ = std::make_unique<Decoder>();
        decoder_->file = {encoded_, 0};
        SF_INFO info{};
        decoder_->sf = sf_open_virtual(&decoder_->io, SFM_READ, &info, &decoder_->file);
        if (decoder_->sf == nullptr) {
            return false;
        }
    }
    const std::int64_t first = index * blockFrames;
    const std::int64_t count = std::min(blockFrames, frames_ - first);
    // The trailing () zeroes the array, so frames that the file does not deliver play as silence.
    auto* samples = new float[static_cast<std::size_t>(count * channels_)]();
    const bool decoded =
        sourceRate_ == 0 ? readFrames(first, count, samples) : readConverted(first, count, samples);
    if (!decoded) {
        delete[] samples;
        return false;
    }
    // Published only after the samples are written; from here the table owns the array.
    blocks_[static_cast<std::size_t>(index)].store(samples, std::memory_order_release);
    return true;
}

bool AudioClip::readFrames(std::int64_t first, std::int64_t count, float* into) {
    // A failed seek is the one error reported. A short read still succeeds and leaves the rest of
    // the buffer as it was.
    if (sf_seek(decoder_->sf, first, SEEK_SET) < 0) {
        return false;
    }
    sf_readf_float(decoder_->sf, into, count);
    return true;
}

bool AudioClip::readConverted(std::int64_t first, std::int64_t count, float* into) {
    // Output frame f stands at source frame f * p / q. The block is converted from a stretch
    // of the file that starts on a source frame falling exactly on an output frame (a
    // multiple of p) and reaches a filter's length beyond the block on either side, so the
    // block joins its neighbours as if the whole file had been converted at once.
    const std::int64_t g =
        std::gcd(static_cast<std::int64_t>(sourceRate_), static_cast<std::int64_t>(sampleRate_));
    // For 44100 to 48000 Hz g is 300, so p is 147 and q is 160.
    const std::int64_t p = sourceRate_ / g;
    const std::int64_t q = sampleRate_ / g;
    constexpr std::int64_t margin = 2048;  // source frames, well beyond the filter's reach
    // At those rates, a block starting at output frame 48000 maps to source frame 44100; less the
    // margin that is 42052, rounded down to a multiple of 147 it is 42042. That is output frame
    // 45760, so 2240 converted frames are skipped below.
    const std::int64_t from = std::max<std::int64_t>(0, first * p / q - margin) / p * p;
    // The block's end is rounded up to a whole source frame, and the margin is cut off at the end
    // of the file.
    const std::int64_t to = std::min(sourceFrames_, ((first + count) * p + q - 1) / q + margin);
    const std::int64_t outFirst = from / p * q;
    std::vector<float> source(static_cast<std::size_t>((to - from) * channels_));
    if (!readFrames(from, to - from, source.data())) {
        return false;
    }
    std::optional<std::vector<float>> converted =
        resampled(source, channels_, sourceRate_, sampleRate_, nullptr);
    if (!converted) {
        return false;
    }
    const std::int64_t available = static_cast<std::int64_t>(converted->size()) / channels_;
    const std::int64_t skip = first - outFirst;
    // Near the end of the clip the conversion can yield fewer frames than the block holds; the
    // rest keeps the zeros from decodeBlock.
    const std::int64_t n = std::clamp<std::int64_t>(available - skip, 0, count);
    std::copy_n(converted->begin() + skip * channels_, n * channels_, into);
    return true;
}

std::shared_ptr<AudioClip> decodeAudio(std::string name, std::string_view bytes,
                                       std::string* error) {
    const auto fail = [error](std::string why) -> std::shared_ptr<AudioClip> {
        if (error != nullptr) {
            *error = std::move(why);
        }
        return nullptr;
    };
    // Tested before opening, because libsndfile reads more formats than the three accepted here.
    if (sniffAudioFormat(bytes) == AudioFileFormat::Unknown) {
        return fail(name + " is not an ogg, wav or flac file");
    }
    MemoryFile file{bytes, 0};
    SF_VIRTUAL_IO io{memLength, memSeek, memRead, memWrite, memTell};
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (sf == nullptr) {
        return fail(name + ": " + sf_strerror(nullptr));
    }
    // These limits also bound the sizes worked out below: at most 172.8 million frames of 8
    // channels.
    if (info.channels < 1 || info.channels > 8 || info.samplerate < 1000 ||
        info.samplerate > 384000 || info.frames < 0 || info.frames > maxFrames) {
        sf_close(sf);
        return fail(name + ": unsupported channel count, rate or length");
    }
    // Its size once converted to the mix's rate decides: a clip at a low rate grows by the
    // conversion (1 kHz by 48 times).
    const double convertedBytes =
        static_cast<double>(info.frames) * info.channels * sizeof(float) *
        std::max(1.0, static_cast<double>(outputSampleRate) / static_cast<double>(info.samplerate));
    // A minute of stereo at 24 kHz is 11.52 MB of floats and counts as 23.04 MB at 48 kHz. A rate
    // above the output's is not counted smaller, since the samples are decoded in full before they
    // are converted.
    if (convertedBytes > static_cast<double>(streamThresholdBytes)) {
        sf_close(sf);
        // The bytes are copied, because the clip goes on decoding after the caller's view may have
        // ended.
        return AudioClip::streamed(std::move(name), std::string(bytes), info.channels,
                                   info.samplerate, info.frames);
    }
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t read = sf_readf_float(sf, samples.data(), info.frames);
    sf_close(sf);
    // A file can deliver fewer frames than its header promises; the buffer is cut to what was
    // read, and a negative result gives an empty clip.
    samples.resize(static_cast<std::size_t>(std::max<sf_count_t>(0, read) * info.channels));
    if (info.samplerate != outputSampleRate) {
        // Converted once, when it is loaded, with a band-limited resampler: playing it then
        // costs nothing and leaves no images (the mix interpolates only for pitch).
        std::string why;
        std::optional<std::vector<float>> converted =
            resampled(samples, info.channels, info.samplerate, outputSampleRate, &why);
        if (!converted) {
            return fail(name + ": " + why);
        }
        return std::make_shared<AudioClip>(std::move(name), info.channels, outputSampleRate,
                                           std::move(*converted));
    }
    return std::make_shared<AudioClip>(std::move(name), info.channels, info.samplerate,
                                       std::move(samples));
}

std::optional<std::vector<float>> resampled(const std::vector<float>& samples, int channels,
                                            int fromRate, int toRate, std::string* error) {
    const std::size_t inFrames = samples.size() / static_cast<std::size_t>(channels);
    // Rounded up to leave room for a partial last frame: 1000 frames from 44100 to 48000 Hz need
    // 1089. Both rates and the channel count must be above zero.
    const auto outFrames =
        static_cast<std::size_t>(std::ceil(static_cast<double>(inFrames) * toRate / fromRate));
    std::vector<float> out(outFrames * static_cast<std::size_t>(channels));
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    std::size_t done = 0;
    const soxr_error_t failed =
        soxr_oneshot(fromRate, toRate, static_cast<unsigned>(channels), samples.data(), inFrames,
                     nullptr, out.data(), outFrames, &done, &io, &quality, nullptr);
    if (failed != nullptr) {
        if (error != nullptr) {
            *error = std::string("cannot convert the sample rate: ") + failed;
        }
        return std::nullopt;
    }
    // Cut to the frames soxr actually wrote, so no unwritten zeros trail the clip.
    out.resize(done * static_cast<std::size_t>(channels));
    return out;
}

std::shared_ptr<AudioClip> decodeAudioFile(const std::string& path, std::string* error,
                                           const std::string& folder) {
    const std::optional<std::string> below =
        folder.empty() ? std::nullopt : pathBelow(folder, path);
    const std::optional<std::string> bytes =
        below ? readWholeFileBeneath(folder, *below, maxAudioFileBytes)
              : readWholeFile(path, maxAudioFileBytes);
    if (!bytes) {
        if (error != nullptr) {
            *error = "cannot read " + path + " (or it is over " +
                     std::to_string(maxAudioFileBytes / (1024 * 1024)) + " MB)";
        }
        return nullptr;
    }
    return decodeAudio(path, *bytes, error);
}

bool writeWav(const std::string& path, const AudioClip& clip) {
    // A streamed clip has no whole array of samples to write from.
    if (clip.isStreamed()) {
        return false;
    }
    SF_INFO info{};
    info.channels = clip.channels();
    info.samplerate = clip.sampleRate();
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
    if (sf == nullptr) {
        return false;
    }
    const sf_count_t written = sf_writef_float(sf, clip.samples(), clip.frames());
    // The close comes first in the test, so the file is closed even after a short write, and an
    // error while closing also makes the result false.
    return sf_close(sf) == 0 && written == clip.frames();
}

}  // namespace engine
