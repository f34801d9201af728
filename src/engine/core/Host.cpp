// Host: what may be handed to the desktop to open.
#include "engine/core/Host.h"

#include <fmt/format.h>

#include "engine/core/Files.h"

namespace engine {

namespace {

bool isWebAddress(const std::string& target) {
    const bool scheme = target.starts_with("https://") || target.starts_with("http://");
    if (!scheme || target.size() > 2048) {
        return false;
    }
    const std::size_t host = target.find("://") + 3;
    if (host >= target.size() || target[host] == '/') {
        return false;
    }
    for (const char ch : target) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F) {
            return false;  // no spaces or control characters: nothing the handler could split
        }
    }
    return true;
}

}  // namespace

std::string externalAddress(const std::string& target) {
    if (isWebAddress(target)) {
        return target;
    }
    if (!target.starts_with('/') || !fileExists(target)) {
        return {};
    }
    // A local file as a file address, every byte outside the unreserved set escaped.
    std::string address = "file://";
    for (const char ch : target) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' || c == '.' ||
                           c == '~';
        address += plain ? std::string(1, ch) : fmt::format("%{:02X}", c);
    }
    return address;
}

}  // namespace engine
