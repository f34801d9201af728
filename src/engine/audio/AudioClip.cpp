// Clips and their decoding through libsndfile, from memory.
#include "engine/audio/AudioClip.h"

#include <soxr.h>

#include <cmath>
#include <numeric>

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/Files.h"
#include "engine/core/Log.h"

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

const float* AudioClip::loopBlock(std::int64_t frame, std::int64_t& first,
                                  std::int64_t& count) const {
    if (!seamReady_.load(std::memory_order_acquire)) {
        return block(frame, first, count);
    }
    if (loopTail_.empty()) {
        first = 0;
        count = frames_;
        return loopHead_.data();
    }
    const std::int64_t seam = loopSeamFrames;
    if (frame < seam) {
        first = 0;
        count = seam;
        return loopHead_.data();
    }
    if (frame >= frames_ - seam) {
        first = frames_ - seam;
        count = seam;
        return loopTail_.data();
    }
    const float* samples = block(frame, first, count);
    if (samples == nullptr) {
        return nullptr;
    }
    // Only the part between the loop's own ends.
    const std::int64_t from = std::max(first, seam);
    const std::int64_t to = std::min(first + count, frames_ - seam);
    samples += (from - first) * channels_;
    first = from;
    count = to - from;
    return samples;
}

void AudioClip::setLoopSeam(std::vector<float> head, std::vector<float> tail) {
    const auto seamSamples = static_cast<std::size_t>(loopSeamFrames * channels_);
    const bool whole = tail.empty() && head.size() == static_cast<std::size_t>(frames_ * channels_);
    const bool ends =
        head.size() == seamSamples && tail.size() == seamSamples && frames_ >= 2 * loopSeamFrames;
    if ((whole || ends) && !seamReady_.load()) {
        loopHead_ = std::move(head);
        loopTail_ = std::move(tail);
        seamReady_.store(true, std::memory_order_release);
    }
}

void AudioClip::makeStreamedLoopSeam() {
    seamTried_ = true;
    const std::int64_t g =
        std::gcd(static_cast<std::int64_t>(sourceRate_), static_cast<std::int64_t>(sampleRate_));
    const std::int64_t p = sourceRate_ / g;
    const std::int64_t q = sampleRate_ / g;
    const std::int64_t seam = loopSeamFrames;
    // A length that is no whole number of frames at the mix's rate has no seam to convert
    // on: such a stream loops with the ends of its blocks.
    if (sourceFrames_ % p != 0 || frames_ < 4 * seam) {
        return;
    }
    // The file's last and first stretches, each a whole number of steps of the ratio long
    // and well beyond the filter's reach, converted as one: the end running on into the
    // start, on the same grid of frames as the blocks.
    const std::int64_t stretch = (2 * seam / q + 2) * p;
    if (2 * stretch > sourceFrames_) {
        return;
    }
    std::vector<float> ends(static_cast<std::size_t>(2 * stretch * channels_));
    if (!readFrames(sourceFrames_ - stretch, stretch, ends.data()) ||
        !readFrames(0, stretch, ends.data() + stretch * channels_)) {
        return;
    }
    const Result<std::vector<float>> converted =
        resampled(ends, channels_, sourceRate_, sampleRate_);
    const std::int64_t at = stretch * q / p;  // where the start begins, converted
    if (!converted || static_cast<std::int64_t>(converted->size()) < (at + seam) * channels_) {
        return;
    }
    const auto from = converted->begin();
    setLoopSeam(std::vector<float>(from + at * channels_, from + (at + seam) * channels_),
                std::vector<float>(from + (at - seam) * channels_, from + at * channels_));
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
                                               int sampleRate, std::int64_t frames,
                                               const std::vector<float>& downMix) {
    const bool convert = sampleRate > 0 && sampleRate != outputSampleRate;
    const bool mixed = channels > 2 && downMix.size() == 2 * static_cast<std::size_t>(channels);
    auto clip =
        std::make_shared<AudioClip>(std::move(name), mixed ? 2 : channels,
                                    convert ? outputSampleRate : sampleRate, std::vector<float>{});
    if (mixed) {
        clip->fileChannels_ = channels;
        clip->downMix_ = downMix;
    }
    clip->sourceRate_ = convert ? sampleRate : 0;
    clip->sourceFrames_ = frames;
    clip->frames_ = convert ? frames * outputSampleRate / sampleRate : frames;
    clip->encoded_ = std::move(encoded);
    clip->blocks_ =
        std::make_unique<std::atomic<float*>[]>(static_cast<std::size_t>(clip->blockCount()));
    for (int i = 0; i < clip->blockCount(); ++i) {
        clip->blocks_[static_cast<std::size_t>(i)].store(nullptr);
    }
    return clip;
}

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
    auto* samples = new float[static_cast<std::size_t>(count * channels_)]();
    if (sourceRate_ != 0 && !seamTried_) {
        makeStreamedLoopSeam();
    }
    const bool decoded =
        sourceRate_ == 0 ? readFrames(first, count, samples) : readConverted(first, count, samples);
    if (!decoded) {
        delete[] samples;
        return false;
    }
    blocks_[static_cast<std::size_t>(index)].store(samples, std::memory_order_release);
    return true;
}

bool AudioClip::readFrames(std::int64_t first, std::int64_t count, float* into) {
    if (sf_seek(decoder_->sf, first, SEEK_SET) < 0) {
        return false;
    }
    if (fileChannels_ > 2) {
        std::vector<float> file(static_cast<std::size_t>(count * fileChannels_), 0.0f);
        sf_readf_float(decoder_->sf, file.data(), count);
        cleanSamples(file.data(), file.size());
        downMixFrames(file.data(), count, fileChannels_, downMix_, into);
        return true;
    }
    sf_readf_float(decoder_->sf, into, count);
    cleanSamples(into, static_cast<std::size_t>(count * channels_));
    return true;
}

bool AudioClip::readConverted(std::int64_t first, std::int64_t count, float* into) {
    // Output frame f stands at source frame f * p / q. The block is converted from a stretch
    // of the file that starts on a source frame falling exactly on an output frame (a
    // multiple of p) and reaches a filter's length beyond the block on either side, so the
    // block joins its neighbours as if the whole file had been converted at once.
    const std::int64_t g =
        std::gcd(static_cast<std::int64_t>(sourceRate_), static_cast<std::int64_t>(sampleRate_));
    const std::int64_t p = sourceRate_ / g;
    const std::int64_t q = sampleRate_ / g;
    constexpr std::int64_t margin = 2048;  // source frames, well beyond the filter's reach
    const std::int64_t from = std::max<std::int64_t>(0, first * p / q - margin) / p * p;
    const std::int64_t to = std::min(sourceFrames_, ((first + count) * p + q - 1) / q + margin);
    const std::int64_t outFirst = from / p * q;
    std::vector<float> source(static_cast<std::size_t>((to - from) * channels_));
    if (!readFrames(from, to - from, source.data())) {
        return false;
    }
    Result<std::vector<float>> converted = resampled(source, channels_, sourceRate_, sampleRate_);
    if (!converted) {
        return false;
    }
    const std::int64_t available = static_cast<std::int64_t>(converted->size()) / channels_;
    const std::int64_t skip = first - outFirst;
    const std::int64_t n = std::clamp<std::int64_t>(available - skip, 0, count);
    std::copy_n(converted->begin() + skip * channels_, n * channels_, into);
    return true;
}

void giveLoopSeam(AudioClip& clip, const std::vector<float>& samples, double fromRate,
                  double toRate);

// The band-limited converter every clip goes through, interleaved floats in and out.
static soxr_t makeConverter(double fromRate, double toRate, int channels, soxr_error_t* failed) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    return soxr_create(fromRate, toRate, static_cast<unsigned>(channels), failed, &io, &quality,
                       nullptr);
}

Result<std::shared_ptr<AudioClip>> decodeAudio(std::string name, std::string_view bytes) {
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
    // A file whose end is missing (cut short in a copy or a download) has no length: it is
    // read as far as it decodes.
    const bool lengthKnown = info.frames >= 0 && info.frames <= maxFrames;
    if (info.channels < 1 || info.channels > 8 || info.samplerate < 1000 ||
        info.samplerate > 384000 || (!lengthKnown && info.frames != SF_COUNT_MAX)) {
        sf_close(sf);
        return fail(name + ": unsupported channel count, rate or length");
    }
    const int fileChannels = info.channels;
    const int channels = std::min(fileChannels, 2);
    std::vector<float> mix;
    if (fileChannels > 2) {
        std::vector<int> positions(static_cast<std::size_t>(fileChannels), 0);
        if (sf_command(sf, SFC_GET_CHANNEL_MAP_INFO, positions.data(),
                       static_cast<int>(positions.size() * sizeof(int))) != SF_TRUE) {
            positions.clear();
        }
        mix = downMixFactors(fileChannels, positions, sniffAudioFormat(bytes));
    }
    // Its size once converted to the mix's rate decides: a clip at a low rate grows by the
    // conversion (1 kHz by 48 times).
    const double growth =
        static_cast<double>(channels) * sizeof(float) *
        std::max(1.0, static_cast<double>(outputSampleRate) / static_cast<double>(info.samplerate));
    const auto streamedAbove =
        static_cast<sf_count_t>(static_cast<double>(streamThresholdBytes) / growth);
    if (lengthKnown && info.frames > streamedAbove) {
        sf_close(sf);
        return AudioClip::streamed(std::move(name), std::string(bytes), fileChannels,
                                   info.samplerate, info.frames, mix);
    }
    // Read in pieces, as far as the file decodes; past the size that streams, only counted.
    constexpr sf_count_t piece = 1 << 14;
    std::vector<float> pieceSamples(static_cast<std::size_t>(piece * fileChannels));
    std::vector<float> samples;
    if (lengthKnown) {
        samples.reserve(static_cast<std::size_t>(info.frames * channels));
    }
    sf_count_t read = 0;
    const sf_count_t wanted = lengthKnown ? info.frames : maxFrames;
    while (read < wanted) {
        const sf_count_t n =
            sf_readf_float(sf, pieceSamples.data(), std::min(piece, wanted - read));
        if (n <= 0) {
            break;
        }
        if (read + n <= streamedAbove) {
            cleanSamples(pieceSamples.data(), static_cast<std::size_t>(n * fileChannels));
            const std::size_t at = samples.size();
            samples.resize(at + static_cast<std::size_t>(n * channels));
            if (fileChannels > 2) {
                downMixFrames(pieceSamples.data(), n, fileChannels, mix, samples.data() + at);
            } else {
                std::copy_n(pieceSamples.data(), n * channels, samples.data() + at);
            }
        }
        read += n;
    }
    sf_close(sf);
    const double seconds = static_cast<double>(read) / info.samplerate;
    if (!lengthKnown || read < info.frames) {
        char what[160];
        if (lengthKnown) {
            std::snprintf(what, sizeof what, "%.1f of its %.1f s decode", seconds,
                          static_cast<double>(info.frames) / info.samplerate);
        } else {
            std::snprintf(what, sizeof what, "its end is missing and %.1f s decode", seconds);
        }
        EngineLog::warning(name + " is damaged or cut short: " + what +
                           "; that much plays, the rest is left out");
    }
    if (read == 0) {
        return fail(name + ": nothing in it decodes");
    }
    if (read > streamedAbove) {
        // Long once its length is known: streamed, over the frames that decode.
        return AudioClip::streamed(std::move(name), std::string(bytes), fileChannels,
                                   info.samplerate, read, mix);
    }
    if (info.samplerate != outputSampleRate) {
        // Converted once, when it is loaded, with a band-limited resampler: playing it then
        // costs nothing and leaves no images (the mix interpolates only for pitch). The
        // converted clip lasts a whole number of frames at the mix's rate, the rate a hair
        // off where the length would not be (a millionth), so that as a loop it has a
        // whole period; its ends are converted once more as a loop, the clip running on
        // into its start, which a looping voice plays.
        const double exact = static_cast<double>(read) * outputSampleRate / info.samplerate;
        const auto outFrames = static_cast<std::size_t>(std::max(1.0, std::round(exact)));
        const double toRate =
            static_cast<double>(outFrames) * info.samplerate / static_cast<double>(read);
        Result<std::vector<float>> converted =
            resampledTo(samples, channels, info.samplerate, toRate, outFrames);
        if (!converted) {
            return fail(name + ": " + converted.error().message);
        }
        auto clip = std::make_shared<AudioClip>(std::move(name), channels, outputSampleRate,
                                                std::move(*converted));
        giveLoopSeam(*clip, samples, info.samplerate, toRate);
        return clip;
    }
    return std::make_shared<AudioClip>(std::move(name), channels, info.samplerate,
                                       std::move(samples));
}

void giveLoopSeam(AudioClip& clip, const std::vector<float>& samples, double fromRate,
                  double toRate) {
    // Three rounds of the loop converted: the middle one is the loop as it sounds going
    // round, far from where the conversion starts and ends. The rounds are fed from the
    // clip's own samples and only the seam's frames are kept, so a long clip costs no more
    // than its seam (the three rounds whole were six times the clip, all at once).
    const auto ch = static_cast<std::size_t>(clip.channels());
    const auto frames = static_cast<std::size_t>(clip.frames());
    const std::size_t inFrames = samples.size() / ch;
    const auto seam = static_cast<std::size_t>(AudioClip::loopSeamFrames);
    const bool whole = frames < 4 * seam;
    std::vector<float> head((whole ? frames : seam) * ch, 0.0f);
    std::vector<float> tail(whole ? 0 : seam * ch, 0.0f);
    // Copies what of the converted frames [at, at + n) falls in [from, from + count) into `to`.
    const auto keep = [ch](const float* out, std::size_t at, std::size_t n, std::size_t from,
                           std::size_t count, std::vector<float>& to) {
        const std::size_t first = std::max(at, from);
        const std::size_t end = std::min(at + n, from + count);
        if (first < end) {
            std::copy(out + (first - at) * ch, out + (end - at) * ch,
                      to.begin() + static_cast<std::ptrdiff_t>((first - from) * ch));
        }
    };
    soxr_error_t failed = nullptr;
    soxr_t soxr = makeConverter(fromRate, toRate, clip.channels(), &failed);
    constexpr std::size_t piece = 1 << 15;
    std::vector<float> out(piece * ch);
    const std::size_t allIn = 3 * inFrames;
    const std::size_t room = 3 * frames + 1;
    std::size_t in = 0;
    std::size_t made = 0;
    while (failed == nullptr && made < room && inFrames > 0) {
        const bool last = in >= allIn;
        const std::size_t at = in % inFrames;
        const std::size_t n = last ? 0 : std::min({piece, inFrames - at, allIn - in});
        std::size_t taken = 0;
        std::size_t given = 0;
        failed = soxr_process(soxr, last ? nullptr : samples.data() + at * ch, n, &taken,
                              out.data(), std::min(piece, room - made), &given);
        in += taken;
        keep(out.data(), made, given, frames, head.size() / ch, head);
        if (!whole) {
            keep(out.data(), made, given, 2 * frames - seam, seam, tail);
        }
        made += given;
        if (last && given == 0) {
            break;  // flushed
        }
    }
    soxr_delete(soxr);
    if (failed != nullptr || inFrames == 0) {
        return;  // it loops with the clip's own ends
    }
    clip.setLoopSeam(std::move(head), std::move(tail));
}

void cleanSamples(float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const float v = samples[i];
        samples[i] = std::isfinite(v) ? std::clamp(v, -8.0f, 8.0f) : 0.0f;
    }
}

std::vector<float> downMixFactors(int channels, const std::vector<int>& positions,
                                  AudioFileFormat format) {
    std::vector<int> at = positions;
    if (at.size() != static_cast<std::size_t>(channels)) {
        // The usual orders: Vorbis puts the centre between the fronts and the low-frequency
        // channel last; wav and flac follow the speaker order of wav's channel mask.
        constexpr int FL = SF_CHANNEL_MAP_FRONT_LEFT;
        constexpr int FR = SF_CHANNEL_MAP_FRONT_RIGHT;
        constexpr int FC = SF_CHANNEL_MAP_FRONT_CENTER;
        constexpr int LFE = SF_CHANNEL_MAP_LFE;
        constexpr int RL = SF_CHANNEL_MAP_REAR_LEFT;
        constexpr int RR = SF_CHANNEL_MAP_REAR_RIGHT;
        constexpr int RC = SF_CHANNEL_MAP_REAR_CENTER;
        constexpr int SL = SF_CHANNEL_MAP_SIDE_LEFT;
        constexpr int SR = SF_CHANNEL_MAP_SIDE_RIGHT;
        static const std::vector<int> vorbis[9] = {{},
                                                   {FC},
                                                   {FL, FR},
                                                   {FL, FC, FR},
                                                   {FL, FR, RL, RR},
                                                   {FL, FC, FR, RL, RR},
                                                   {FL, FC, FR, RL, RR, LFE},
                                                   {FL, FC, FR, SL, SR, RC, LFE},
                                                   {FL, FC, FR, SL, SR, RL, RR, LFE}};
        static const std::vector<int> wav[9] = {{},
                                                {FC},
                                                {FL, FR},
                                                {FL, FR, FC},
                                                {FL, FR, RL, RR},
                                                {FL, FR, FC, RL, RR},
                                                {FL, FR, FC, LFE, RL, RR},
                                                {FL, FR, FC, LFE, RC, SL, SR},
                                                {FL, FR, FC, LFE, RL, RR, SL, SR}};
        const auto& order = format == AudioFileFormat::OggVorbis ? vorbis : wav;
        at = channels >= 1 && channels <= 8 ? order[channels] : std::vector<int>{};
        at.resize(static_cast<std::size_t>(channels), SF_CHANNEL_MAP_INVALID);
    }
    constexpr float half = 0.70710678f;  // -3 dB
    std::vector<float> factors(static_cast<std::size_t>(2 * channels), 0.0f);
    for (int c = 0; c < channels; ++c) {
        float l = 0;
        float r = 0;
        switch (at[static_cast<std::size_t>(c)]) {
            case SF_CHANNEL_MAP_LEFT:
            case SF_CHANNEL_MAP_FRONT_LEFT:
            case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
                l = 1;
                break;
            case SF_CHANNEL_MAP_RIGHT:
            case SF_CHANNEL_MAP_FRONT_RIGHT:
            case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
                r = 1;
                break;
            case SF_CHANNEL_MAP_MONO:
            case SF_CHANNEL_MAP_CENTER:
            case SF_CHANNEL_MAP_FRONT_CENTER:
            case SF_CHANNEL_MAP_TOP_FRONT_CENTER:
                l = r = half;
                break;
            case SF_CHANNEL_MAP_REAR_LEFT:
            case SF_CHANNEL_MAP_SIDE_LEFT:
            case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
            case SF_CHANNEL_MAP_TOP_REAR_LEFT:
                l = half;
                break;
            case SF_CHANNEL_MAP_REAR_RIGHT:
            case SF_CHANNEL_MAP_SIDE_RIGHT:
            case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
            case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
                r = half;
                break;
            case SF_CHANNEL_MAP_REAR_CENTER:
            case SF_CHANNEL_MAP_TOP_CENTER:
            case SF_CHANNEL_MAP_TOP_REAR_CENTER:
                l = r = 0.5f;  // -3 dB to each surround, and -3 dB again into the fronts
                break;
            default:  // the low-frequency channel and what has no place are left out
                break;
        }
        factors[static_cast<std::size_t>(c)] = l;
        factors[static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = r;
    }
    return factors;
}

void downMixFrames(const float* in, std::int64_t frames, int channels,
                   const std::vector<float>& factors, float* out) {
    const float* left = factors.data();
    const float* right = factors.data() + channels;
    for (std::int64_t f = 0; f < frames; ++f) {
        const float* frame = in + f * channels;
        float l = 0;
        float r = 0;
        for (int c = 0; c < channels; ++c) {
            l += frame[c] * left[c];
            r += frame[c] * right[c];
        }
        out[2 * f] = l;
        out[2 * f + 1] = r;
    }
}

Result<std::vector<float>> resampled(const std::vector<float>& samples, int channels, int fromRate,
                                     int toRate) {
    const std::size_t inFrames = samples.size() / static_cast<std::size_t>(channels);
    const auto outFrames =
        static_cast<std::size_t>(std::ceil(static_cast<double>(inFrames) * toRate / fromRate));
    return resampledTo(samples, channels, fromRate, toRate, outFrames);
}

Result<std::vector<float>> resampledTo(const std::vector<float>& samples, int channels,
                                       double fromRate, double toRate, std::size_t outFrames) {
    const auto ch = static_cast<std::size_t>(channels);
    const std::size_t inFrames = samples.size() / ch;
    // One frame spare: the resampler may round its last one either way.
    const std::size_t room = outFrames + 1;
    std::vector<float> out(room * ch, 0.0f);
    soxr_error_t failed = nullptr;
    soxr_t soxr = makeConverter(fromRate, toRate, channels, &failed);
    // Fed in pieces: the resampler's own buffers stay the size of a piece, however long the
    // clip (given it whole, they grow by reallocation as it goes).
    constexpr std::size_t piece = 1 << 15;
    std::size_t in = 0;
    std::size_t made = 0;
    while (failed == nullptr && made < room) {
        const bool last = in >= inFrames;
        const std::size_t n = last ? 0 : std::min(piece, inFrames - in);
        std::size_t taken = 0;
        std::size_t given = 0;
        failed = soxr_process(soxr, last ? nullptr : samples.data() + in * ch, n, &taken,
                              out.data() + made * ch, room - made, &given);
        in += taken;
        made += given;
        if (last && given == 0) {
            break;  // flushed
        }
    }
    soxr_delete(soxr);
    if (failed != nullptr) {
        return fail(std::string("cannot convert the sample rate: ") + failed);
    }
    out.resize(outFrames * ch);  // short of it: silence
    return out;
}

Result<std::shared_ptr<AudioClip>> decodeAudioFile(const std::string& path,
                                                   const std::string& folder) {
    const std::optional<std::string> below =
        folder.empty() ? std::nullopt : pathBelow(folder, path);
    const engine::Result<std::string> bytes =
        below ? readWholeFileBeneath(folder, *below, maxAudioFileBytes)
              : readWholeFile(path, maxAudioFileBytes);
    if (!bytes) {
        return fail("cannot read " + path + " (or it is over " +
                    std::to_string(maxAudioFileBytes / (1024 * 1024)) + " MB)");
    }
    return decodeAudio(path, *bytes);
}

bool writeWav(const std::string& path, const AudioClip& clip) {
    return writeAudio(path, clip, WriteAs::Wav16);
}

bool writeAudio(const std::string& path, const AudioClip& clip, WriteAs as) {
    if (clip.isStreamed()) {
        return false;
    }
    SF_INFO info{};
    info.channels = clip.channels();
    info.samplerate = clip.sampleRate();
    info.format = as == WriteAs::OggVorbis  ? SF_FORMAT_OGG | SF_FORMAT_VORBIS
                  : as == WriteAs::WavFloat ? SF_FORMAT_WAV | SF_FORMAT_FLOAT
                                            : SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
    if (sf == nullptr) {
        return false;
    }
    const sf_count_t written = sf_writef_float(sf, clip.samples(), clip.frames());
    return sf_close(sf) == 0 && written == clip.frames();
}

}  // namespace engine
