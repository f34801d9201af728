// PreferencesStore: XML file of typed entries.
#include "engine/core/Preferences.h"

#include <filesystem>
#include <sstream>

#include <pugixml.hpp>

#include "engine/core/Log.h"
#include "engine/core/Numbers.h"

namespace engine {

namespace {

// A damaged preference file is kept as ".bad" up to this size.
constexpr std::size_t maxKeptDamagedBytes = 64 * 1024 * 1024;

}  // namespace

// Values are read once, here. Later changes stay in memory until flush() writes them.
PreferencesStore::PreferencesStore(std::string path) : path_(std::move(path)) {
    load();
}

// A file that does not exist is a normal first start: no values and no damage. A file that exists
// but cannot be used sets `damaged_`, which makes the next flush() copy it to ".bad" before it is
// replaced.
void PreferencesStore::load() {
    if (!fileExists(path_)) {
        return;
    }
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path_, ec);
    if (ec || size > maxPreferencesBytes) {
        damaged_ = true;
        EngineLog::error("Preferences in " + path_ + " cannot be read (" +
                         (ec ? ec.message() : std::string("larger than 1 MB")) +
                         "); starting with none, the file is kept as " + path_ + ".bad");
        return;
    }
    const engine::Result<std::string> text = readUserFile(path_, maxPreferencesBytes);
    if (!text) {
        damaged_ = true;
        EngineLog::error("Preferences in " + path_ +
                         " cannot be read; starting with none, the file is kept as " + path_ +
                         ".bad");
        return;
    }
    ReadPreferences read = readPreferencesXml(*text, path_);
    damaged_ = read.damaged;
    values_ = std::move(read.values);
}

// Turns entries such as <int name="volume">7</int> into typed values, the element's name choosing
// the type. An unusable document gives no values at all, while a bad entry costs only itself; both
// set `damaged`. When a name occurs twice, the later valid entry wins, even if its type differs.
ReadPreferences readPreferencesXml(std::string_view text, std::string_view source) {
    ReadPreferences result;
    const std::string where(source);
    pugi::xml_document doc;
    // Whitespace-only texts are values too, so a string preference of spaces reads back as
    // set; line ends are kept as they are, so a carriage return in a value survives a rewrite.
    pugi::xml_parse_result parsed = doc.load_buffer(
        text.data(), text.size(), (pugi::parse_default & ~pugi::parse_eol) | pugi::parse_ws_pcdata,
        pugi::encoding_utf8);
    pugi::xml_node root = doc.child("preferences");
    if (!parsed || !root) {
        result.damaged = true;
        EngineLog::error(
            "Preferences in " + where + " cannot be read (" +
            (parsed ? std::string("no preferences element") : std::string(parsed.description())) +
            "); starting with none, the file is kept as " + where + ".bad");
        return result;
    }
    for (pugi::xml_node entry : root.children()) {
        // Because whitespace texts are kept by the parse options, the line breaks and indentation
        // between entries are nodes too. Without this test each would count as a malformed entry
        // and mark a good file as damaged.
        if (entry.type() != pugi::node_element) {
            continue;
        }
        std::string kind = entry.name();
        std::string key = entry.attribute("name").as_string();
        std::string value = entry.text().as_string();
        bool valid = !key.empty();
        if (valid && kind == "int") {
            // The whole text must be a number in range, so "7x" or 3000000000 drops the entry
            // instead of storing part of it.
            auto v = parseInt32(value);
            valid = v.has_value();
            if (valid) {
                result.values[key] = *v;
            }
        } else if (valid && kind == "float") {
            auto v = parseFloat(value);
            valid = v.has_value();
            if (valid) {
                result.values[key] = *v;
            }
        } else if (valid && kind == "string") {
            result.values[key] = value;
        } else {
            // Reached by an unknown element name and also by an entry without a name, since each
            // branch above asks for `valid` first.
            valid = false;
        }
        if (!valid) {
            // Each preference stands alone: a bad one is dropped, the others are kept.
            result.damaged = true;
            EngineLog::error("Preferences in " + where + " hold a malformed entry <" + kind +
                             " name=\"" + key + "\">; it is dropped, the file is kept as " + where +
                             ".bad");
        }
    }
    return result;
}

// The counterpart of readPreferencesXml: element names and the "name" attribute must match what is
// read there, or saved values would be dropped as malformed at the next start. formatFloat gives
// the same text in every locale and reads back to the same float.
std::string preferencesXml(const PreferenceValues& values) {
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    pugi::xml_node root = doc.append_child("preferences");
    for (const auto& [key, value] : values) {
        pugi::xml_node entry;
        if (const auto* i = std::get_if<std::int32_t>(&value)) {
            entry = root.append_child("int");
            entry.append_attribute("name") = key.c_str();
            entry.text() = std::to_string(*i).c_str();
        } else if (const auto* f = std::get_if<float>(&value)) {
            entry = root.append_child("float");
            entry.append_attribute("name") = key.c_str();
            entry.text() = formatFloat(*f).c_str();
        } else {
            // Whatever is neither an integer nor a float is taken as a string. A further value
            // type needs a branch of its own before this one, as std::get throws on another type.
            entry = root.append_child("string");
            entry.append_attribute("name") = key.c_str();
            entry.text() = std::get<std::string>(value).c_str();
        }
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

// True for a value of any type, so getInt may still return its default for a key that is present.
bool PreferencesStore::hasKey(std::string_view key) const {
    return values_.contains(key);
}

void PreferencesStore::deleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it != values_.end()) {
        values_.erase(it);
    }
}

void PreferencesStore::deleteAll() {
    values_.clear();
}

// Gives null both for a missing key and for a value of another type; nothing is converted. The
// pointer leads into `values_`, so it must not be kept across a change to the store.
template <typename T>
const T* PreferencesStore::find(std::string_view key) const {
    auto it = values_.find(key);
    return it != values_.end() ? std::get_if<T>(&it->second) : nullptr;
}

bool PreferencesStore::holdsInt(std::string_view key) const {
    return find<std::int32_t>(key) != nullptr;
}

bool PreferencesStore::holdsFloat(std::string_view key) const {
    return find<float>(key) != nullptr;
}

// A key that holds the float 2.0 gives the default here, not 2; holdsInt tells the cases apart.
std::int32_t PreferencesStore::getInt(std::string_view key, std::int32_t defaultValue) const {
    const auto* v = find<std::int32_t>(key);
    return v != nullptr ? *v : defaultValue;
}

float PreferencesStore::getFloat(std::string_view key, float defaultValue) const {
    const auto* v = find<float>(key);
    return v != nullptr ? *v : defaultValue;
}

std::string PreferencesStore::getString(std::string_view key, std::string_view defaultValue) const {
    const auto* v = find<std::string>(key);
    return v != nullptr ? *v : std::string(defaultValue);
}

// Replaces the type along with the value: after setInt on a key that held a string, getString
// returns its default.
void PreferencesStore::setInt(std::string_view key, std::int32_t value) {
    values_.insert_or_assign(std::string(key), value);
}

void PreferencesStore::setFloat(std::string_view key, float value) {
    values_.insert_or_assign(std::string(key), value);
}

void PreferencesStore::setString(std::string_view key, std::string_view value) {
    values_.insert_or_assign(std::string(key), std::string(value));
}

// The order matters: the folder must exist before anything is written, and a damaged original must
// be copied before the new file takes its place. If the folder cannot be made, `damaged_` stays
// set and the next flush tries the copy again.
Result<void> PreferencesStore::flush() {
    std::filesystem::path folder = std::filesystem::path(path_).parent_path();
    // A bare file name has no parent folder, so there is nothing to create.
    if (!folder.empty()) {
        if (Result<void> made = createFolder(folder.string()); !made) {
            EngineLog::error("Preferences not saved: " + made.error().message);
            return made;
        }
    }
    if (damaged_ && fileExists(path_)) {
        // What could not be read is kept for whoever wants to look into it, written as any
        // file of the folder is: a link at ".bad" is replaced, not written through.
        const engine::Result<std::string> original = readUserFile(path_, maxKeptDamagedBytes);
        const Result<void> kept = original
                                      ? atomicWrite(path_ + ".bad", *original)
                                      : Result<void>(fail("it cannot be read from the folder"));
        // A failed copy is only logged; the current values are still saved.
        if (!kept) {
            EngineLog::warning("The damaged preferences were not kept as " + path_ +
                               ".bad: " + kept.error().message);
        }
    }
    // Cleared before the write, so a later flush does not copy a newly saved file over the ".bad"
    // one.
    damaged_ = false;
    Result<void> written = atomicWrite(path_, preferencesXml(values_));
    if (!written) {
        EngineLog::error("Preferences not saved: " + written.error().message);
    }
    return written;
}

}  // namespace engine
