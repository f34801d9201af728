// AudioMixer: a tree of named groups, each with a level in decibels and a pitch factor,
// and named exposed parameters that drive a group's level or pitch. Main thread only; the
// engine hands the resulting gains to the audio thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Result.h"

namespace engine {

struct MixerGroup {
    std::string name;
    std::string path;  // "Master/UI/UIMain"
    int parent = -1;
    float levelDb = 0;
    float pitch = 1;
};

enum class MixerParameterKind { VolumeDb, Pitch };

struct MixerParameter {
    std::string name;
    int group = -1;
    MixerParameterKind kind = MixerParameterKind::VolumeDb;
};

class AudioMixer {
public:
    // A mixer described by an XML file of nested <group name=".." level=".."/> elements
    // and <parameter name=".." group=".." kind="volume|pitch"/> entries.
    static Result<AudioMixer> loadFromXml(const std::string& path);
    static Result<AudioMixer> parseXml(std::string_view text);

    const std::string& name() const { return name_; }
    const std::vector<MixerGroup>& groups() const { return groups_; }
    // The first group, in tree order, whose name or path matches; -1 when none does.
    int findGroup(std::string_view name) const;

    bool setFloat(std::string_view parameter, float value);
    std::optional<float> getFloat(std::string_view parameter) const;

    // The product of the levels (as factors) and of the pitches from the root down.
    float effectiveGain(int group) const;
    float effectivePitch(int group) const;

    // Grows with every change, so the engine knows when to pass gains on.
    unsigned revision() const { return revision_; }

private:
    const MixerParameter* parameter(std::string_view name) const;

    std::string name_;
    std::vector<MixerGroup> groups_;
    std::vector<MixerParameter> parameters_;
    unsigned revision_ = 0;
};

float dbToLinear(float db);

}  // namespace engine
