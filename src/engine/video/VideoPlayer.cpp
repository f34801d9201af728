// Video decoding with FFmpeg's libraries, from the file's bytes in memory.
#include "engine/video/VideoPlayer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Threads.h"

namespace engine {

namespace {

// Bytes the scaler may write past a converted frame (its widest vector stores and more).
constexpr std::size_t scalerPadding = 256;

// The file's bytes as FFmpeg reads them: from memory, so no name ever reaches its protocol
// layer (which would open addresses as well as files).
struct MemoryInput {
    std::string bytes;
    std::int64_t at = 0;
};

int readInput(void* opaque, std::uint8_t* buffer, int size) {
    auto* in = static_cast<MemoryInput*>(opaque);
    const std::int64_t left = static_cast<std::int64_t>(in->bytes.size()) - in->at;
    const int n = static_cast<int>(std::min<std::int64_t>(size, std::max<std::int64_t>(0, left)));
    if (n <= 0) {
        return AVERROR_EOF;
    }
    std::memcpy(buffer, in->bytes.data() + in->at, static_cast<std::size_t>(n));
    in->at += n;
    return n;
}

std::int64_t seekInput(void* opaque, std::int64_t offset, int whence) {
    auto* in = static_cast<MemoryInput*>(opaque);
    const auto size = static_cast<std::int64_t>(in->bytes.size());
    if (whence == AVSEEK_SIZE) {
        return size;
    }
    std::int64_t to = 0;
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            to = offset;
            break;
        case SEEK_CUR:
            to = in->at + offset;
            break;
        case SEEK_END:
            to = size + offset;
            break;
        default:
            return -1;
    }
    if (to < 0 || to > size) {
        return -1;
    }
    in->at = to;
    return to;
}

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

struct VideoPlayer::Decoder {
    MemoryInput input;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    int outWidth = 0;
    int outHeight = 0;

    ~Decoder() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (io != nullptr) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // Opens the bytes; the reason when they are no video we can play.
    std::optional<std::string> open() {
        constexpr int bufferSize = 32 * 1024;
        auto* buffer = static_cast<std::uint8_t*>(av_malloc(bufferSize));
        io = avio_alloc_context(buffer, bufferSize, 0, &input, readInput, nullptr, seekInput);
        format = avformat_alloc_context();
        if (io == nullptr || format == nullptr) {
            return "out of memory";
        }
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (const int e = avformat_open_input(&format, nullptr, nullptr, nullptr); e < 0) {
            format = nullptr;  // freed by the failed open
            return "not a video file (" + avError(e) + ")";
        }
        if (const int e = avformat_find_stream_info(format, nullptr); e < 0) {
            return "no stream found (" + avError(e) + ")";
        }
        const AVCodec* decoder = nullptr;
        stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream < 0 || decoder == nullptr) {
            return "no video stream it can decode";
        }
        codec = avcodec_alloc_context3(decoder);
        if (codec == nullptr ||
            avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0 ||
            avcodec_open2(codec, decoder, nullptr) < 0) {
            return "the video's codec does not open";
        }
        if (codec->width <= 0 || codec->height <= 0 || codec->width > 8192 ||
            codec->height > 8192) {
            return "the video's size is not playable";
        }
        const double shrink =
            std::min(1.0, static_cast<double>(maxSide) / std::max(codec->width, codec->height));
        outWidth = std::max(1, static_cast<int>(codec->width * shrink));
        outHeight = std::max(1, static_cast<int>(codec->height * shrink));
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (packet == nullptr || frame == nullptr) {
            return "out of memory";
        }
        return std::nullopt;
    }

    double seconds(std::int64_t timestamp) const {
        const AVStream* s = format->streams[stream];
        const std::int64_t start = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
        return timestamp == AV_NOPTS_VALUE
                   ? 0.0
                   : static_cast<double>(timestamp - start) * av_q2d(s->time_base);
    }

    double length() const {
        const AVStream* s = format->streams[stream];
        if (s->duration != AV_NOPTS_VALUE && s->duration > 0) {
            return static_cast<double>(s->duration) * av_q2d(s->time_base);
        }
        return format->duration > 0 ? static_cast<double>(format->duration) / AV_TIME_BASE : 0.0;
    }

    // The decoded frame as RGBA pixels of the output size.
    bool convert(Frame& out) {
        scaler = sws_getCachedContext(
            scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
            outWidth, outHeight, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (scaler == nullptr) {
            return false;
        }
        out.width = outWidth;
        out.height = outHeight;
        const std::size_t bytes =
            static_cast<std::size_t>(outWidth) * static_cast<std::size_t>(outHeight) * 4;
        // The scaler's vector code writes whole blocks and may run past the last pixel: it
        // gets room to spare, given back once it is done.
        out.rgba.resize(bytes + scalerPadding);
        std::uint8_t* planes[4] = {out.rgba.data(), nullptr, nullptr, nullptr};
        int strides[4] = {outWidth * 4, 0, 0, 0};
        const bool scaled =
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) > 0;
        out.rgba.resize(bytes);
        return scaled;
    }

    void rewind() {
        av_seek_frame(format, stream,
                      format->streams[stream]->start_time != AV_NOPTS_VALUE
                          ? format->streams[stream]->start_time
                          : 0,
                      AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(codec);
    }
};

VideoPlayer::VideoPlayer() = default;

VideoPlayer::~VideoPlayer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void VideoPlayer::prepare(std::string path, std::string folder) {
    if (thread_.joinable()) {
        return;  // one video a player
    }
    thread_ = std::thread([this, p = std::move(path), f = std::move(folder)]() mutable {
        run(std::move(p), std::move(f));
    });
}

std::string VideoPlayer::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

bool VideoPlayer::decoderAhead() const {
    std::lock_guard lock(mutex_);
    return !ring_.empty() || decoderAtEnd_;
}

void VideoPlayer::play() {
    if (ended_) {
        stop();
    }
    playing_ = true;
}

void VideoPlayer::pause() {
    playing_ = false;
}

void VideoPlayer::stop() {
    {
        std::lock_guard lock(mutex_);
        ring_.clear();
        restart_ = true;
        decoderAtEnd_ = false;
    }
    wake_.notify_all();
    time_ = 0;
    playing_ = false;
    ended_ = false;
}

void VideoPlayer::update(double seconds) {
    if (!prepared_.load()) {
        return;
    }
    if (playing_ && seconds > 0) {
        time_ += seconds;
    }
    std::optional<Frame> due;
    bool atEnd = false;
    {
        std::lock_guard lock(mutex_);
        // The latest frame whose time has come (frames the decoder made late are passed
        // over); before any frame has shown, the first one whatever its time.
        while (!ring_.empty() && (ring_.front().time <= time_ || (shown_ == 0 && !due))) {
            due = std::move(ring_.front());
            ring_.pop_front();
        }
        atEnd = decoderAtEnd_ && ring_.empty();
    }
    wake_.notify_all();
    if (due) {
        if (!picture_) {
            picture_ = std::make_shared<Picture>();
        }
        picture_->width = due->width;
        picture_->height = due->height;
        picture_->rgba.swap(due->rgba);
        ++picture_->version;
        ++shown_;
    }
    if (atEnd && !looping_.load() && playing_) {
        ended_ = true;
        playing_ = false;
    }
}

void VideoPlayer::run(std::string path, std::string folder) {
    setCurrentThreadName("VideoDecoder");
    av_log_set_level(AV_LOG_QUIET);  // the failures are reported through error()
    const auto fail = [this, &path](const std::string& why) {
        {
            std::lock_guard lock(mutex_);
            error_ = path + ": " + why;
        }
        failed_.store(true);
        EngineLog::warning("Video not played: " + path + ": " + why);
    };
    const std::optional<std::string> below =
        folder.empty() ? std::nullopt : pathBelow(folder, path);
    std::optional<std::string> bytes = below ? readWholeFileBeneath(folder, *below, maxFileBytes)
                                             : readWholeFile(path, maxFileBytes);
    if (!bytes) {
        fail("cannot be read (missing, or over 64 MB)");
        return;
    }
    Decoder d;
    d.input.bytes = std::move(*bytes);
    if (const std::optional<std::string> why = d.open()) {
        fail(*why);
        return;
    }
    length_.store(d.length());
    prepared_.store(true);

    double loopOffset = 0;  // the lengths of the loops played before this one
    double lastTime = 0;
    bool framesThisPass = false;  // a pass through the file that gives no frame ends it
    const auto push = [this](Frame frame) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || restart_ || ring_.size() < ringFrames; });
        if (stopping_ || restart_) {
            return;
        }
        ring_.push_back(std::move(frame));
    };
    const auto receive = [&] {
        while (avcodec_receive_frame(d.codec, d.frame) == 0) {
            Frame out;
            out.time = loopOffset + d.seconds(d.frame->best_effort_timestamp);
            lastTime = out.time;
            framesThisPass = true;
            if (d.convert(out)) {
                push(std::move(out));
            }
            av_frame_unref(d.frame);
        }
    };
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (stopping_) {
                return;
            }
            if (restart_) {
                restart_ = false;
                decoderAtEnd_ = false;
                lock.unlock();
                loopOffset = 0;
                lastTime = 0;
                framesThisPass = false;
                d.rewind();
                continue;
            }
        }
        const int read = av_read_frame(d.format, d.packet);
        if (read >= 0) {
            if (d.packet->stream_index == d.stream && avcodec_send_packet(d.codec, d.packet) >= 0) {
                receive();
            }
            av_packet_unref(d.packet);
            continue;
        }
        // The end of the file: the frames still in the decoder, then the start again or rest.
        avcodec_send_packet(d.codec, nullptr);
        receive();
        if (looping_.load() && framesThisPass) {
            framesThisPass = false;
            const double length = d.length();
            loopOffset = std::max(lastTime + 1.0 / 30, loopOffset + (length > 0 ? length : 0.0));
            d.rewind();
            continue;
        }
        std::unique_lock lock(mutex_);
        decoderAtEnd_ = true;
        wake_.wait(lock, [this] { return stopping_ || restart_; });
    }
}

}  // namespace engine
