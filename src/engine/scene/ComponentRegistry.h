// ComponentRegistry: how each kind of component is made from a scene file. A component
// type registers a name and a function that reads its scene-set properties.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/AnimationCurve.h"
#include "engine/core/Color.h"
#include "engine/core/Component.h"

namespace engine {

// The properties of one component in a scene file. Every read is checked; a property
// that is missing keeps the component's default, one that does not read is reported.
class PropertyReader {
public:
    virtual ~PropertyReader() = default;
    virtual std::optional<std::string> text(std::string_view name) const = 0;
    virtual std::optional<float> number(std::string_view name) const = 0;
    virtual std::optional<int> integer(std::string_view name) const = 0;
    virtual std::optional<bool> boolean(std::string_view name) const = 0;
    // "#RRGGBB" or "#RRGGBBAA".
    virtual std::optional<Color32> color(std::string_view name) const = 0;
    // Exactly `count` numbers separated by spaces, such as "0.5 1".
    virtual std::optional<std::vector<float>> numbers(std::string_view name,
                                                      std::size_t count) const = 0;

    // A curve: keyframes as <key time="0" value="0" in="0" out="0"/> children of the
    // property, in time order; `in` and `out` (the tangents) may be left out.
    virtual std::optional<AnimationCurve> curve(std::string_view name) const = 0;
    // Reports a property whose text is not one of the values it may hold.
    virtual void reportBadValue(std::string_view name, std::string_view expected) const = 0;

    // Convenience: assigns when present.
    void read(std::string_view name, std::string& out) const;
    void read(std::string_view name, float& out) const;
    void read(std::string_view name, int& out) const;
    void read(std::string_view name, bool& out) const;
    void read(std::string_view name, Color32& out) const;
    void read(std::string_view name, AnimationCurve& out) const;
};

class ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>(const PropertyReader&)>;

    static ComponentRegistry& instance();
    void add(std::string type, Factory factory);
    bool has(std::string_view type) const;
    std::unique_ptr<Component> make(std::string_view type, const PropertyReader& properties) const;

private:
    std::map<std::string, Factory, std::less<>> factories_;
};

}  // namespace engine
