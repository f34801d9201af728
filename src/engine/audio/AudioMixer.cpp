// The mixer's group tree and parameters.
#include "engine/audio/AudioMixer.h"

#include <cmath>
#include <functional>

#include <pugixml.hpp>

#include "engine/core/Files.h"

namespace engine {

float dbToLinear(float db) {
    // The cut-off gives an exact 0, which the power alone never reaches: -20 dB gives 0.1, -144 dB
    // gives 0.
    return db <= -144.0f ? 0.0f : std::pow(10.0f, db / 20.0f);
}

Result<AudioMixer> AudioMixer::loadFromXml(const std::string& path) {
    const engine::Result<std::string> text = readWholeFile(path);
    if (!text) {
        return fail("cannot read " + path);
    }
    Result<AudioMixer> mixer = parseXml(*text);
    if (!mixer) {
        return fail(path + ": " + mixer.error().message);
    }
    return mixer;
}

// Builds the groups first and the parameters after them, because a parameter is stored with its
// group's index. Any error gives up the whole mixer, never a partial one.
Result<AudioMixer> AudioMixer::parseXml(std::string_view text) {
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size())) {
        return fail("malformed mixer XML");
    }
    pugi::xml_node root = doc.child("mixer");
    if (!root) {
        return fail("no <mixer> element");
    }
    AudioMixer mixer;
    mixer.name_ = root.attribute("name").as_string("mixer");
    // A mixer deeper than 256 groups is refused: no real one is, and a hostile file would
    // exhaust the stack.
    bool tooDeep = false;
    // Adds groups depth first, each parent before its children. Master holding Music (which holds
    // Drums) and then Sfx gives indices 0, 1, 2, 3 with parents 0 for Music, 1 for Drums, 0 for
    // Sfx and -1 for Master. A parent's index is thus below its child's, so walks up the tree end.
    std::function<bool(pugi::xml_node, int, const std::string&, int)> addGroups =
        [&](pugi::xml_node node, int parent, const std::string& parentPath, int depth) {
            if (depth > 256) {
                tooDeep = true;
                return false;
            }
            for (pugi::xml_node g : node.children("group")) {
                MixerGroup group;
                group.name = g.attribute("name").as_string();
                if (group.name.empty()) {
                    return false;
                }
                group.path = parentPath.empty() ? group.name : parentPath + "/" + group.name;
                group.parent = parent;
                group.levelDb = g.attribute("level").as_float(0);
                group.pitch = g.attribute("pitch").as_float(1);
                mixer.groups_.push_back(group);
                // The group just pushed is the last one, so its index is read here, before its
                // children lengthen the list.
                if (!addGroups(g, static_cast<int>(mixer.groups_.size()) - 1, group.path,
                               depth + 1)) {
                    return false;
                }
            }
            return true;
        };
    if (!addGroups(root, -1, "", 1) || mixer.groups_.empty()) {
        return fail(tooDeep ? "groups nested deeper than 256"
                            : "a mixer group without a name, or no groups");
    }
    for (pugi::xml_node p : root.children("parameter")) {
        MixerParameter parameter;
        parameter.name = p.attribute("name").as_string();
        parameter.group = mixer.findGroup(p.attribute("group").as_string());
        // Any kind other than "pitch", a missing one included, means volume.
        parameter.kind = std::string_view(p.attribute("kind").as_string("volume")) == "pitch"
                             ? MixerParameterKind::Pitch
                             : MixerParameterKind::VolumeDb;
        // An unresolved group is refused here, which lets setFloat and getFloat index `groups_`
        // without a check.
        if (parameter.name.empty() || parameter.group < 0) {
            return fail("parameter \"" + parameter.name + "\" names no group");
        }
        mixer.parameters_.push_back(parameter);
    }
    return mixer;
}

// Accepts a group's name, its full path or a tail of the path that starts after a slash. For
// "Master/Music/Drums", "Music/Drums" matches because the character before it, at 18 - 11 - 1 = 6,
// is a slash; "usic/Drums" does not. The first match in file order wins, even if a later group
// fits more exactly.
int AudioMixer::findGroup(std::string_view name) const {
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        const MixerGroup& g = groups_[i];
        if (g.name == name || g.path == name ||
            (g.path.size() > name.size() && g.path.ends_with(name) &&
             g.path[g.path.size() - name.size() - 1] == '/')) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The first of several parameters with one name wins. The pointer leads into `parameters_`, so it
// must not be kept past a change to that list.
const MixerParameter* AudioMixer::parameter(std::string_view name) const {
    for (const MixerParameter& p : parameters_) {
        if (p.name == name) {
            return &p;
        }
    }
    return nullptr;
}

bool AudioMixer::setFloat(std::string_view name, float value) {
    const MixerParameter* p = parameter(name);
    if (p == nullptr) {
        return false;
    }
    MixerGroup& g = groups_[static_cast<std::size_t>(p->group)];
    // At the mixer's door: a value that is no number (from a save, say) would turn the
    // whole output into NaN. Levels stay between silence and +24 dB, pitches between a
    // hundredth and four times.
    if (p->kind == MixerParameterKind::Pitch) {
        // The finite check comes first because clamp would let NaN through. Infinity takes the
        // fallback too: pitch 1, or silence for a level.
        g.pitch = std::isfinite(value) ? std::clamp(value, 0.01f, 4.0f) : 1.0f;
    } else {
        g.levelDb = std::isfinite(value) ? std::clamp(value, -144.0f, 24.0f) : -144.0f;
    }
    // Counts each accepted call, even one that leaves the value as it was; an unknown name leaves
    // the count alone.
    ++revision_;
    return true;
}

std::optional<float> AudioMixer::getFloat(std::string_view name) const {
    const MixerParameter* p = parameter(name);
    if (p == nullptr) {
        return std::nullopt;
    }
    const MixerGroup& g = groups_[static_cast<std::size_t>(p->group)];
    // Reads the group itself, so it returns the clamped value, and two parameters on one group and
    // kind see each other's changes.
    return p->kind == MixerParameterKind::Pitch ? g.pitch : g.levelDb;
}

// Multiplies linear gains from the group up to its root, which adds their decibels: -20 dB under
// -20 dB gives 0.1 * 0.1 = 0.01. One silent ancestor silences everything below it. A negative
// group gives 1; any other must be a valid index.
float AudioMixer::effectiveGain(int group) const {
    float gain = 1;
    for (int g = group; g >= 0; g = groups_[static_cast<std::size_t>(g)].parent) {
        gain *= dbToLinear(groups_[static_cast<std::size_t>(g)].levelDb);
    }
    return gain;
}

// Pitches multiply along the same walk, so 2 under 0.5 gives 1. setFloat limits each group, not
// this product: 4 under 4 gives 16.
float AudioMixer::effectivePitch(int group) const {
    float pitch = 1;
    for (int g = group; g >= 0; g = groups_[static_cast<std::size_t>(g)].parent) {
        pitch *= groups_[static_cast<std::size_t>(g)].pitch;
    }
    return pitch;
}

}  // namespace engine
