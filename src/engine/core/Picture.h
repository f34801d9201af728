// Picture: an image decoded from PNG or JPEG bytes into 8-bit RGBA pixels. The decoder
// itself comes from the host (the engine includes no image library); the signature is
// checked here first, so no decoder ever sees other data.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Result.h"

namespace engine {

// A rectangle of a picture's pixels (y down) that one change of its version wrote.
struct PictureChange {
    std::uint64_t version = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    // Grows when the pixels change after the picture was first drawn (a glyph atlas).
    std::uint64_t version = 0;
    // The last changes made through `noteChange`, oldest first: those who keep copies of the
    // pixels (the compositor) bring only these places up to date. A version grown without a
    // note (the atlas starting over, a video frame) means all of it changed.
    std::vector<PictureChange> changes;

    // Grows the version for pixels written in one rectangle.
    void noteChange(int x, int y, int changedWidth, int changedHeight);
    // The rectangle that holds every change since `since` (empty when there is none), or
    // none when they are not all known.
    std::optional<PictureChange> changedSince(std::uint64_t since) const;
};

enum class PictureFormat { Unknown, Png, Jpeg };

PictureFormat sniffPictureFormat(std::string_view bytes);

using PictureDecoder =
    std::function<Result<std::shared_ptr<Picture>>(std::string_view bytes, PictureFormat format)>;
void setPictureDecoder(PictureDecoder decoder);
// The largest picture decoded: a side, the decoded pixels, the file read.
inline constexpr int maxPictureSide = 4096;
inline constexpr std::size_t maxPictureDecodedBytes = 64u * 1024 * 1024;
inline constexpr std::size_t maxPictureFileBytes = 32u * 1024 * 1024;

// Checks the structure of PNG or JPEG bytes against the bytes that are really there before
// any decoder sees them: every PNG chunk inside the file and a sound header first, the JPEG
// segments inside the file and its frame header's size; sizes over the caps are refused.
// A decoder cannot be interrupted, so these checks are what keeps a hostile picture from
// hanging or exhausting the game. The reason when the bytes may not be decoded.
Result<void> checkPictureStructure(std::string_view bytes, PictureFormat format);

// A PNG or JPEG image, or the reason there is none: other bytes, damaged data, pictures
// over the caps, or no decoder given by a host.
Result<std::shared_ptr<Picture>> decodePicture(std::string_view bytes);

// Pictures by path, decoded once and shared while anyone holds them. Packaged pictures are
// named by their path below the resources folder without extension (".png", then ".jpg"
// are tried); a name that is absolute or leaves the folder is refused.
class PictureCache {
public:
    static void setResourcesFolder(std::string folder);
    // The folder of packaged resources, for the other packaged media (videos).
    static std::string resourcesFolderPath();
    // The picture of a file, or the reason there is none.
    // With a folder, a path below it is opened inside it (see openBeneath).
    static Result<std::shared_ptr<const Picture>> file(const std::string& path,
                                                       const std::string& folder = {});
    static Result<std::shared_ptr<const Picture>> resource(std::string_view name);
};

}  // namespace engine
