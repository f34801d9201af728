// Scene files: the object tree of a scene as XML, with each object's components and their
// scene-set properties. Errors name the file, the line and the object path; a bad part is
// reported and left out, and the rest of the scene still loads.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/FrameLoop.h"
#include "engine/core/Scene.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine {

// Where the roots that a scene marks with dontDestroyOnLoad="true" go: they survive later
// loads, and a later load of the same file does not build them again while they live.
struct SceneSurvivors {
    const Scene& persistent;
    std::function<void(GameObject&)> keep;
};

// Builds the scene of the file into `scene`. The tree is built inactive and then woken
// root by root, so every object exists before the first component wakes. Returns false
// when the file cannot be read at all.
// Components are made by the registry given, the process's own by default. Templates are
// inactive objects of the tree that the game copies with GameObject::instantiate.
bool loadSceneFile(const std::string& path, Scene& scene,
                   const ComponentRegistry& registry = ComponentRegistry::instance(),
                   const SceneSurvivors* survivors = nullptr);

// The same for the text of a scene file; `path` names it in errors.
bool loadSceneText(const std::string& text, const std::string& path, Scene& scene,
                   const ComponentRegistry& registry = ComponentRegistry::instance(),
                   const SceneSurvivors* survivors = nullptr);

// Builds only the objects of the file at these paths ("Phone/CommandScriptActors": root
// names, then child names) and everything below them. Their ancestors are built bare (no
// components), so the paths hold; the rest of the file is not built at all, and nothing it
// holds is read or decoded. For a run that needs a scene's actors and not its screens.
bool loadSceneSubtrees(const std::string& path, Scene& scene,
                       const std::vector<std::string>& subtrees);

// Registers every scene file of a folder under its name without ".xml".
void registerSceneFiles(FrameLoop& loop, const std::string& folder);

}  // namespace engine
