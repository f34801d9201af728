// Picture signatures and the host's decoder.
#include "engine/core/Picture.h"

#include <map>
#include <mutex>

#include "engine/core/Files.h"
#include "engine/core/Paths.h"

namespace engine {

namespace {

std::mutex decoderMutex;
PictureDecoder decoder;

constexpr int maxSide = 8192;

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

void setPictureDecoder(PictureDecoder d) {
    std::lock_guard lock(decoderMutex);
    decoder = std::move(d);
}

std::shared_ptr<Picture> decodePicture(std::string_view bytes, std::string* error) {
    const auto fail = [error](const char* why) -> std::shared_ptr<Picture> {
        if (error != nullptr) {
            *error = why;
        }
        return nullptr;
    };
    const PictureFormat format = sniffPictureFormat(bytes);
    if (format == PictureFormat::Unknown) {
        return fail("not a PNG or JPEG picture");
    }
    if (format == PictureFormat::Png && bytes.size() >= 24) {
        // The size stands in the header: a picture too large is refused before decoding.
        const auto be32 = [&bytes](std::size_t at) {
            std::uint32_t v = 0;
            for (std::size_t i = 0; i < 4; ++i) {
                v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
            }
            return v;
        };
        if (be32(16) > maxSide || be32(20) > maxSide) {
            return fail("the picture is empty or too large");
        }
    }
    PictureDecoder d;
    {
        std::lock_guard lock(decoderMutex);
        d = decoder;
    }
    if (!d) {
        return fail("no picture decoder is available");
    }
    std::shared_ptr<Picture> picture = d(bytes, format, error);
    if (picture && (picture->width <= 0 || picture->height <= 0 || picture->width > maxSide ||
                    picture->height > maxSide)) {
        return fail("the picture is empty or too large");
    }
    return picture;
}

void PictureCache::setResourcesFolder(std::string folder) {
    std::lock_guard lock(cacheMutex);
    resourcesFolder = std::move(folder);
}

std::shared_ptr<const Picture> PictureCache::file(const std::string& path, std::string* error) {
    {
        std::lock_guard lock(cacheMutex);
        if (auto it = cache.find(path); it != cache.end()) {
            if (auto kept = it->second.lock()) {
                return kept;
            }
        }
    }
    const std::optional<std::string> bytes = readWholeFile(path);
    if (!bytes) {
        if (error != nullptr) {
            *error = "cannot read " + path;
        }
        return nullptr;
    }
    std::shared_ptr<const Picture> picture = decodePicture(*bytes, error);
    if (picture) {
        std::lock_guard lock(cacheMutex);
        // Pictures nobody holds any more leave the cache as new ones come.
        std::erase_if(cache, [](const auto& entry) { return entry.second.expired(); });
        cache[path] = picture;
    }
    return picture;
}

std::shared_ptr<const Picture> PictureCache::resource(std::string_view name, std::string* error) {
    std::string folder;
    {
        std::lock_guard lock(cacheMutex);
        folder = resourcesFolder;
    }
    std::string lastError = "no packaged picture \"" + std::string(name) + "\"";
    for (const char* extension : {".png", ".jpg"}) {
        const std::optional<std::string> path =
            resolveInside(folder, std::string(name) + extension);
        if (!path) {
            lastError = "the picture name \"" + std::string(name) + "\" leaves the resources";
            break;
        }
        if (fileExists(*path)) {
            return file(*path, error);
        }
    }
    if (error != nullptr) {
        *error = lastError;
    }
    return nullptr;
}

}  // namespace engine
