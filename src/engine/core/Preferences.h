// PreferencesStore: named integers, floats and texts kept in an XML file in the config
// folder. Changes live in memory until flush, which replaces the file atomically. A file
// that cannot be read or parsed is logged and the store starts empty; it is never applied
// in part.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "engine/core/Files.h"

namespace engine {

using PreferenceValue = std::variant<std::int32_t, float, std::string>;
using PreferenceValues = std::map<std::string, PreferenceValue, std::less<>>;

// What a preference file's text holds: the entries that could be read, and whether anything
// in it could not be (each bad entry is logged under source and dropped alone).
struct ReadPreferences {
    PreferenceValues values;
    bool damaged = false;
};
ReadPreferences readPreferencesXml(std::string_view text, std::string_view source);
// The text of a preference file holding values; read back, it gives the same values.
std::string preferencesXml(const PreferenceValues& values);

class PreferencesStore {
public:
    // Reads the file at path, if there is one.
    explicit PreferencesStore(std::string path);

    bool hasKey(std::string_view key) const;
    void deleteKey(std::string_view key);
    void deleteAll();

    // A key of another kind reads as the default, as a missing one does.
    std::int32_t getInt(std::string_view key, std::int32_t defaultValue = 0) const;
    float getFloat(std::string_view key, float defaultValue = 0) const;
    std::string getString(std::string_view key, std::string_view defaultValue = {}) const;
    // Whether the key holds a value of that kind (a key of another kind reads as the
    // default of the getter).
    bool holdsInt(std::string_view key) const;
    bool holdsFloat(std::string_view key) const;
    void setInt(std::string_view key, std::int32_t value);
    void setFloat(std::string_view key, float value);
    void setString(std::string_view key, std::string_view value);

    // Writes the file; the previous file stays intact if writing fails.
    Result<void> flush();
    const std::string& path() const { return path_; }

private:
    void load();
    template <typename T>
    const T* find(std::string_view key) const;

    std::string path_;
    PreferenceValues values_;
    // The file held something that could not be read: its original is kept beside it as
    // ".bad" before the first rewrite.
    bool damaged_ = false;
};

// The largest preference file read; a larger one counts as damaged.
inline constexpr std::uintmax_t maxPreferencesBytes = 1024 * 1024;

}  // namespace engine
