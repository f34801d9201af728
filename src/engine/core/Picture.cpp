// Picture signatures and the host's decoder.
#include "engine/core/Picture.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>

#include "engine/core/Files.h"
#include "engine/core/Paths.h"

namespace engine {

namespace {

// Changes kept: a frame's new glyphs, many times over.
constexpr std::size_t keptChanges = 64;

}  // namespace

// Each call raises the version by one and stores the note under the new number, so notes made in a
// row form an unbroken run that changedSince can walk. With 64 notes from versions v - 63 to v, a
// copy 64 versions behind can still be updated in part, while one 65 behind gets no rectangle.
void Picture::noteChange(int x, int y, int changedWidth, int changedHeight) {
    ++version;
    // The oldest note sits at the front, so dropping it there keeps the list in rising version
    // order, which the walk from the back needs.
    if (changes.size() >= keptChanges) {
        changes.erase(changes.begin());
    }
    changes.push_back({version, x, y, changedWidth, changedHeight});
}

// Joins the notes newer than `since` into one bounding rectangle. In a large enough picture, notes
// of 20x20 at (10, 10) and 10x10 at (50, 5) give x 10 to 60 and y 5 to 30, returned as 50x25 at
// (10, 5). It may cover pixels that did not change. No value means the caller must treat the whole
// picture as changed.
std::optional<PictureChange> Picture::changedSince(std::uint64_t since) const {
    if (since == version) {
        return PictureChange{version, 0, 0, 0, 0};
    }
    // A last note older than the version means that the newest change was made without a note, so
    // no rectangle can be vouched for.
    if (since > version || changes.empty() || changes.back().version != version) {
        return std::nullopt;
    }
    int x0 = width, y0 = height, x1 = 0, y1 = 0;
    std::uint64_t expected = version;
    // From the newest back: every version down to the one after `since` must be a note.
    for (auto it = changes.rbegin(); it != changes.rend() && it->version > since; ++it) {
        if (it->version != expected) {
            return std::nullopt;
        }
        --expected;
        x0 = std::min(x0, it->x);
        y0 = std::min(y0, it->y);
        x1 = std::max(x1, it->x + it->width);
        y1 = std::max(y1, it->y + it->height);
    }
    // With `since` 3, version 6 and notes only for 5 and 6, `expected` stops at 4: change 4 is
    // unknown and the rectangle would miss it.
    if (expected != since) {
        return std::nullopt;  // older changes than the notes keep
    }
    if (x1 <= x0 || y1 <= y0) {
        return PictureChange{version, 0, 0, 0, 0};
    }
    return PictureChange{version, x0, y0, x1 - x0, y1 - y0};
}

namespace {

// Guards `decoder`, which is empty until setPictureDecoder is called and may be read from the
// loader thread.
std::mutex decoderMutex;
PictureDecoder decoder;

// Progressive JPEGs take a pass a scan; real ones have about ten.
constexpr int maxJpegScans = 100;

// Reads `count` bytes, most significant first: 00 00 02 00 gives 512. The caller must have checked
// that they exist, and more than four would push the first ones out of the result. The cast
// matters because a signed char of 0x80 or more would smear ones over the higher bits.
std::uint32_t bigEndian(std::string_view bytes, std::size_t at, std::size_t count) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < count; ++i) {
        v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return v;
}

// Multiplies in 64 bits so that the product cannot wrap before it is compared. The largest square,
// 4096 x 4096 x 4, is 67,108,864 bytes, exactly the decoded cap, and passes.
Result<void> checkSize(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) {
        return fail("the picture is empty or too large");
    }
    if (width > static_cast<std::uint32_t>(maxPictureSide) ||
        height > static_cast<std::uint32_t>(maxPictureSide) ||
        std::uint64_t{width} * height * 4 > maxPictureDecodedBytes) {
        return fail("the picture is empty or too large");
    }
    return {};
}

// Walks the chunks from just behind the 8-byte signature. Each one takes at least 12 bytes
// (length, type and check value), so the walk always moves on and ends at IEND or with an error.
// The check values are not compared, and bytes after IEND are not looked at.
Result<void> checkPng(std::string_view bytes) {
    std::size_t at = 8;
    bool first = true;
    bool sawData = false;
    while (true) {
        if (bytes.size() - at < 12) {
            return fail("the PNG picture is cut short");
        }
        const std::uint32_t length = bigEndian(bytes, at, 4);
        const std::string_view type = bytes.substr(at + 4, 4);
        // A chunk's length counts its data only: the type before it and the check after it
        // must also be there.
        if (length > bytes.size() - at - 12) {
            return fail("a PNG chunk claims more bytes than the file holds");
        }
        if (first) {
            if (type != "IHDR" || length != 13) {
                return fail("the PNG picture does not start with its header");
            }
            // The header's data starts 8 bytes into its chunk, width first and then height. The
            // length of 13 and the bounds check above have already made these bytes readable.
            if (Result<void> sized =
                    checkSize(bigEndian(bytes, at + 8, 4), bigEndian(bytes, at + 12, 4));
                !sized) {
                return sized;
            }
            first = false;
        }
        sawData = sawData || type == "IDAT";
        at += 12 + static_cast<std::size_t>(length);
        if (type == "IEND") {
            return sawData ? Result<void>() : Result<void>(fail("the PNG picture holds no pixels"));
        }
    }
}

// Walks the segments from behind the two-byte start marker. A file that ends without an end marker
// still passes once a frame header and a scan have been seen.
Result<void> checkJpeg(std::string_view bytes) {
    std::size_t at = 2;
    bool sawFrame = false;
    int scans = 0;
    while (true) {
        if (bytes.size() - at < 2) {
            return sawFrame && scans > 0 ? Result<void>()
                                         : Result<void>(fail("the JPEG picture is cut short"));
        }
        if (static_cast<unsigned char>(bytes[at]) != 0xFF) {
            // Stray bytes between segments: decoders skip them to the next marker, and so
            // do we, so a picture a camera padded still shows.
            ++at;
            continue;
        }
        const auto marker = static_cast<unsigned char>(bytes[at + 1]);
        if (marker == 0xFF) {
            ++at;  // fill byte
            continue;
        }
        if (marker == 0xD9) {
            return sawFrame && scans > 0 ? Result<void>()
                                         : Result<void>(fail("the JPEG picture holds no pixels"));
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;  // markers without a segment
            continue;
        }
        if (bytes.size() - at < 4) {
            return fail("the JPEG picture is cut short");
        }
        const std::uint32_t length = bigEndian(bytes, at + 2, 2);
        // The length counts its own two bytes but not the marker, so less than 2 is impossible and
        // a length of 16 moves the walk on by 18.
        if (length < 2 || length > bytes.size() - at - 2) {
            return fail("a JPEG segment claims more bytes than the file holds");
        }
        // C4, C8 and CC lie within the range of frame markers but do not start a frame, so their
        // bytes must not be read as a picture size.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 8) {
                return fail("the JPEG frame header is damaged");
            }
            // A height of zero would be given later by the data: not taken.
            if (Result<void> sized =
                    checkSize(bigEndian(bytes, at + 7, 2), bigEndian(bytes, at + 5, 2));
                !sized) {
                return sized;
            }
            sawFrame = true;
        }
        at += 2 + length;
        if (marker == 0xDA) {
            if (!sawFrame) {
                return fail("the JPEG picture has data before its frame header");
            }
            // Counted before the comparison, so the hundredth scan passes and the next one is
            // refused.
            if (++scans > maxJpegScans) {
                return fail("the JPEG picture has too many scans");
            }
            // The coded data runs to the next marker; 0xFF 0x00 is a data byte and restart
            // markers belong to the data.
            while (at < bytes.size()) {
                if (static_cast<unsigned char>(bytes[at]) == 0xFF && at + 1 < bytes.size()) {
                    const auto next = static_cast<unsigned char>(bytes[at + 1]);
                    if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7)) {
                        break;
                    }
                    at += 2;
                } else {
                    ++at;
                }
            }
        }
    }
}

// Guards both the resources folder and the cache. The cache holds weak pointers, so an entry does
// not keep its picture's pixels in memory.
std::mutex cacheMutex;
std::string resourcesFolder;
std::map<std::string, std::weak_ptr<const Picture>, std::less<>> cache;

}  // namespace

PictureFormat sniffPictureFormat(std::string_view bytes) {
    if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) {
        return PictureFormat::Png;
    }
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xD8 &&
        static_cast<unsigned char>(bytes[2]) == 0xFF) {
        return PictureFormat::Jpeg;
    }
    return PictureFormat::Unknown;
}

// `format` must be what sniffPictureFormat found in the same bytes: the checks start behind the
// signature and subtract that offset from the size without testing it again.
Result<void> checkPictureStructure(std::string_view bytes, PictureFormat format) {
    switch (format) {
        case PictureFormat::Png:
            return checkPng(bytes);
        case PictureFormat::Jpeg:
            return checkJpeg(bytes);
        case PictureFormat::Unknown:
            break;
    }
    return fail("not a PNG or JPEG picture");
}

void setPictureDecoder(PictureDecoder d) {
    std::lock_guard lock(decoderMutex);
    decoder = std::move(d);
}

Result<std::shared_ptr<Picture>> decodePicture(std::string_view bytes) {
    const PictureFormat format = sniffPictureFormat(bytes);
    if (format == PictureFormat::Unknown) {
        return fail("not a PNG or JPEG picture");
    }
    if (Result<void> sound = checkPictureStructure(bytes, format); !sound) {
        return Unexpected(std::move(sound).error());
    }
    // The decoder is copied under the lock and run outside it, so a long decode holds up neither
    // another decode nor setPictureDecoder.
    PictureDecoder d;
    {
        std::lock_guard lock(decoderMutex);
        d = decoder;
    }
    if (!d) {
        return fail("no picture decoder is available");
    }
    Result<std::shared_ptr<Picture>> picture = d(bytes, format);
    // The header's size was checked before decoding, but the host's decoder reports its own, so a
    // null picture or a size out of range is turned into an error here.
    if (picture && (*picture == nullptr || (*picture)->width <= 0 || (*picture)->height <= 0 ||
                    (*picture)->width > maxPictureSide || (*picture)->height > maxPictureSide)) {
        return fail("the picture is empty or too large");
    }
    return picture;
}

std::string PictureCache::resourcesFolderPath() {
    std::lock_guard lock(cacheMutex);
    return resourcesFolder;
}

void PictureCache::setResourcesFolder(std::string folder) {
    std::lock_guard lock(cacheMutex);
    resourcesFolder = std::move(folder);
}

// The lock is released while reading and decoding, so two threads that miss on the same path may
// both decode it; the later one then replaces the entry and both results stay valid. While a
// picture is held, its path returns it without looking at the file again.
Result<std::shared_ptr<const Picture>> PictureCache::file(const std::string& path,
                                                          const std::string& folder) {
    {
        std::lock_guard lock(cacheMutex);
        if (auto it = cache.find(path); it != cache.end()) {
            if (auto kept = it->second.lock()) {
                return kept;
            }
        }
    }
    std::error_code ec;
    // On failure file_size returns the largest possible number, so without the test of `ec` a
    // missing file would be reported as too large. The reads below carry the same limit, in case
    // the file grows in between.
    if (std::filesystem::file_size(path, ec) > maxPictureFileBytes && !ec) {
        return fail(path + " is larger than 32 MB");
    }
    const std::optional<std::string> below =
        folder.empty() ? std::nullopt : pathBelow(folder, path);
    const engine::Result<std::string> bytes =
        below ? readWholeFileBeneath(folder, *below, maxPictureFileBytes)
              : readWholeFile(path, maxPictureFileBytes);
    if (!bytes) {
        return fail("cannot read " + path);
    }
    Result<std::shared_ptr<Picture>> picture = decodePicture(*bytes);
    if (!picture) {
        return Unexpected(std::move(picture).error());
    }
    {
        std::lock_guard lock(cacheMutex);
        // Pictures nobody holds any more leave the cache as new ones come.
        std::erase_if(cache, [](const auto& entry) { return entry.second.expired(); });
        cache[path] = *picture;
    }
    return std::shared_ptr<const Picture>(std::move(*picture));
}

Result<std::shared_ptr<const Picture>> PictureCache::resource(std::string_view name) {
    std::string folder;
    {
        // The folder is copied and the lock released because file() takes the same mutex, which is
        // not recursive: calling it with the lock held would deadlock.
        std::lock_guard lock(cacheMutex);
        folder = resourcesFolder;
    }
    for (const char* extension : {".png", ".jpg"}) {
        const std::optional<std::string> path =
            resolveInside(folder, std::string(name) + extension);
        if (!path) {
            return fail("the picture name \"" + std::string(name) + "\" leaves the resources");
        }
        if (fileExists(*path)) {
            return file(*path, folder);
        }
    }
    return fail("no packaged picture \"" + std::string(name) + "\"");
}

}  // namespace engine
