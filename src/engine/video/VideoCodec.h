// The video decoder, as the module that holds it offers it. FFmpeg's libraries and the many
// libraries they bring are loaded with that module by the first video's decoder thread,
// not by every start of the program. Plain functions and types only: the module is opened
// at run time and found by one C name.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine::videocodec {

// Changes whenever Api does: a module of another version is not used.
constexpr int abiVersion = 1;
// Bytes the scaler may write past a converted frame (its widest vector stores and more).
constexpr std::size_t scalerPadding = 256;

struct Decoder;

enum NextResult : int {
    endOfFile = 0,
    frameConverted = 1,
    frameNotConverted = 2,  // decoded (its time is given) but could not be turned to RGBA
};

struct Api {
    int version;
    // Opens a video from its bytes, which stay the caller's and must outlive the decoder.
    // Frames wider or taller than maxSide come out scaled down. None, with the reason
    // written into `error`, when the bytes are no video that can be played.
    Decoder* (*open)(const std::uint8_t* bytes, std::size_t size, int maxSide, char* error,
                     std::size_t errorSize);
    void (*close)(Decoder* decoder);
    // The size of the frames that next() writes.
    void (*frameSize)(const Decoder* decoder, int* width, int* height);
    // The video's length in seconds; 0 when the file does not say.
    double (*length)(const Decoder* decoder);
    // Decodes the next frame into `rgba` (room for width * height * 4 + scalerPadding
    // bytes), with its time in seconds from the video's start.
    NextResult (*next)(Decoder* decoder, std::uint8_t* rgba, double* seconds);
    // Back to the first frame.
    void (*rewind)(Decoder* decoder);
};

}  // namespace engine::videocodec

extern "C" const engine::videocodec::Api* kelvane_video_codec_api();
