// The video decoder module: FFmpeg's libraries decode a video from its bytes in memory into
// RGBA frames. Opened at run time by the video player (see VideoCodec.h).
#include "engine/video/VideoCodec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace engine::videocodec {

namespace {

// The file's bytes as FFmpeg reads them: from memory, so no name ever reaches its protocol
// layer (which would open addresses as well as files).
struct MemoryInput {
    // Borrowed, not owned: ~Decoder() does not free these bytes.
    const std::uint8_t* bytes = nullptr;
    std::int64_t size = 0;
    // Stays between 0 and size: readInput() moves it by what it copied, and seekInput() refuses
    // targets outside that range.
    std::int64_t at = 0;
};

// FFmpeg's read callback. It copies what was asked for or what is left, whichever is less. With
// size 100 and at 90, a request for 32768 bytes copies 10 and moves to 100; the next call finds
// nothing left.
int readInput(void* opaque, std::uint8_t* buffer, int size) {
    auto* in = static_cast<MemoryInput*>(opaque);
    const std::int64_t left = in->size - in->at;
    const int n = static_cast<int>(std::min<std::int64_t>(size, std::max<std::int64_t>(0, left)));
    // FFmpeg expects AVERROR_EOF at the end of the input, not a count of 0.
    if (n <= 0) {
        return AVERROR_EOF;
    }
    std::memcpy(buffer, in->bytes + in->at, static_cast<std::size_t>(n));
    in->at += n;
    return n;
}

// FFmpeg's seek callback, giving the new position or -1. A refused seek leaves the position as it
// was.
std::int64_t seekInput(void* opaque, std::int64_t offset, int whence) {
    auto* in = static_cast<MemoryInput*>(opaque);
    // A question about the size, not a move: the position must not change here.
    if (whence == AVSEEK_SIZE) {
        return in->size;
    }
    std::int64_t to = 0;
    // AVSEEK_FORCE is a flag that may be added to the mode, so it is masked off before the
    // comparison.
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            to = offset;
            break;
        case SEEK_CUR:
            to = in->at + offset;
            break;
        case SEEK_END:
            to = in->size + offset;
            break;
        default:
            return -1;
    }
    // A target equal to size is allowed: it is the end, where the next read reports end of file.
    // With size 100, SEEK_END and -10 lead to 90, while SEEK_END and 1 are refused.
    if (to < 0 || to > in->size) {
        return -1;
    }
    in->at = to;
    return to;
}

// A code of 0 means FFmpeg gave no reason, and `what` stands alone. snprintf cuts a long message
// to the buffer and still ends it with a zero.
void writeError(char* error, std::size_t errorSize, const char* what, int code = 0) {
    if (error == nullptr || errorSize == 0) {
        return;
    }
    if (code == 0) {
        std::snprintf(error, errorSize, "%s", what);
        return;
    }
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, reason, sizeof reason);
    std::snprintf(error, errorSize, "%s (%s)", what, reason);
}

}  // namespace

// Owns the FFmpeg objects it points to. They start null and open() fills them step by step, so a
// decoder can be deleted after an open that stopped halfway. It must not be moved or copied once
// opened, because `io` keeps the address of `input`.
struct Decoder {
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
    bool draining = false;  // the end of the file was read: only frames still in the codec

    // The format context goes before `io`, since it reads through it. With custom input, closing
    // the format leaves `io` to us. FFmpeg's free functions used here accept null members.
    ~Decoder() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (io != nullptr) {
            // FFmpeg may have replaced the buffer given to it in open(), so the one `io` holds now
            // is freed.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // Opens the bytes; false, with the reason, when they are no video we can play.
    bool open(int maxSide, char* error, std::size_t errorSize) {
        constexpr int bufferSize = 32 * 1024;
        auto* buffer = static_cast<std::uint8_t*>(av_malloc(bufferSize));
        io = avio_alloc_context(buffer, bufferSize, 0, &input, readInput, nullptr, seekInput);
        format = avformat_alloc_context();
        if (io == nullptr || format == nullptr) {
            writeError(error, errorSize, "out of memory");
            return false;
        }
        // Must be set before avformat_open_input(), which gets no name and can read only through
        // this.
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (const int e = avformat_open_input(&format, nullptr, nullptr, nullptr); e < 0) {
            format = nullptr;  // freed by the failed open
            writeError(error, errorSize, "not a video file", e);
            return false;
        }
        if (const int e = avformat_find_stream_info(format, nullptr); e < 0) {
            writeError(error, errorSize, "no stream found", e);
            return false;
        }
        const AVCodec* decoder = nullptr;
        stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream < 0 || decoder == nullptr) {
            writeError(error, errorSize, "no video stream it can decode");
            return false;
        }
        codec = avcodec_alloc_context3(decoder);
        if (codec == nullptr ||
            avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0 ||
            avcodec_open2(codec, decoder, nullptr) < 0) {
            writeError(error, errorSize, "the video's codec does not open");
            return false;
        }
        // Bounds the size before it is used in the division and the output size below.
        if (codec->width <= 0 || codec->height <= 0 || codec->width > 8192 ||
            codec->height > 8192) {
            writeError(error, errorSize, "the video's size is not playable");
            return false;
        }
        // Capped at 1, so small videos are not enlarged. For 1920 x 1080 and a maxSide of 1440 it
        // is 0.75, giving 1440 x 810. The floor of 1 below keeps a very thin picture from rounding
        // to 0.
        const double shrink =
            std::min(1.0, static_cast<double>(maxSide) / std::max(codec->width, codec->height));
        outWidth = std::max(1, static_cast<int>(codec->width * shrink));
        outHeight = std::max(1, static_cast<int>(codec->height * shrink));
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (packet == nullptr || frame == nullptr) {
            writeError(error, errorSize, "out of memory");
            return false;
        }
        return true;
    }

    // Turns a stream timestamp into seconds from the stream's own start. With a time base of
    // 1/90000 and a start of 9000, timestamp 189000 gives 2 seconds. A frame without a timestamp
    // gets 0.
    double seconds(std::int64_t timestamp) const {
        const AVStream* s = format->streams[stream];
        const std::int64_t start = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
        return timestamp == AV_NOPTS_VALUE
                   ? 0.0
                   : static_cast<double>(timestamp - start) * av_q2d(s->time_base);
    }

    // The video stream's own duration comes first, in its time base. The container's is the
    // fallback, in units of AV_TIME_BASE: 2500000 is 2.5 seconds.
    double length() const {
        const AVStream* s = format->streams[stream];
        if (s->duration != AV_NOPTS_VALUE && s->duration > 0) {
            return static_cast<double>(s->duration) * av_q2d(s->time_base);
        }
        return format->duration > 0 ? static_cast<double>(format->duration) / AV_TIME_BASE : 0.0;
    }

    // The decoded frame as RGBA pixels of the output size. The scaler's vector code writes
    // whole blocks and may run past the last pixel: the caller gives room to spare.
    bool convert(std::uint8_t* rgba) {
        // Keeps the scaler while the sizes and format stay the same, and otherwise frees it and
        // makes another, so the result must replace the old pointer. The input size is taken from
        // the frame, as it can change within a stream.
        scaler = sws_getCachedContext(
            scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
            outWidth, outHeight, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (scaler == nullptr) {
            return false;
        }
        std::uint8_t* planes[4] = {rgba, nullptr, nullptr, nullptr};
        // RGBA is one packed plane with no gap between rows: 1440 pixels make a row of 5760 bytes.
        int strides[4] = {outWidth * 4, 0, 0, 0};
        return sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) >
               0;
    }

    // Asks the codec for a frame first and feeds it a packet only when it has none to give. One
    // packet may yield no frame or several, hence the loop.
    NextResult next(std::uint8_t* rgba, double* at) {
        for (;;) {
            if (avcodec_receive_frame(codec, frame) == 0) {
                *at = seconds(frame->best_effort_timestamp);
                const bool converted = convert(rgba);
                av_frame_unref(frame);
                return converted ? frameConverted : frameNotConverted;
            }
            // Tested after the receive above, so frames still held by the codec come out before
            // the end is reported.
            if (draining) {
                return endOfFile;
            }
            if (av_read_frame(format, packet) >= 0) {
                // A packet the codec refuses is passed over.
                if (packet->stream_index == stream) {
                    avcodec_send_packet(codec, packet);
                }
                // Packets of other streams are released here too; av_read_frame() hands out a new
                // reference each time.
                av_packet_unref(packet);
                continue;
            }
            // The end of the file: the frames still in the codec come out next.
            avcodec_send_packet(codec, nullptr);
            // Stays set until rewind(), so further calls report the end without reading the file
            // again.
            draining = true;
        }
    }

    void rewind() {
        av_seek_frame(format, stream,
                      format->streams[stream]->start_time != AV_NOPTS_VALUE
                          ? format->streams[stream]->start_time
                          : 0,
                      AVSEEK_FLAG_BACKWARD);
        // After the null packet that starts draining, the codec takes no more input until it is
        // flushed. The flush also drops frames left from before the seek.
        avcodec_flush_buffers(codec);
        draining = false;
    }
};

namespace {

// The caller owns the result and gives it back through the table's close entry. The input must be
// filled in before open(), which already reads through it.
Decoder* openDecoder(const std::uint8_t* bytes, std::size_t size, int maxSide, char* error,
                     std::size_t errorSize) {
    av_log_set_level(AV_LOG_QUIET);  // failures are reported through the player
    auto* decoder = new Decoder;
    decoder->input.bytes = bytes;
    decoder->input.size = static_cast<std::int64_t>(size);
    if (!decoder->open(maxSide, error, errorSize)) {
        delete decoder;
        return nullptr;
    }
    return decoder;
}

// Filled by position, so the order must match the fields of Api. The lambdas capture nothing,
// which lets them become plain function pointers.
const Api api{
    abiVersion,
    openDecoder,
    [](Decoder* d) { delete d; },
    [](const Decoder* d, int* width, int* height) {
        *width = d->outWidth;
        *height = d->outHeight;
    },
    [](const Decoder* d) { return d->length(); },
    [](Decoder* d, std::uint8_t* rgba, double* at) { return d->next(rgba, at); },
    [](Decoder* d) { d->rewind(); },
};

}  // namespace

}  // namespace engine::videocodec

// C linkage keeps the name unmangled for dlsym(), and default visibility exports it even if the
// module is built with hidden symbols.
extern "C" __attribute__((visibility("default"))) const engine::videocodec::Api*
kelvane_video_codec_api() {
    return &engine::videocodec::api;
}
