// Scene: the root objects of one loaded scene. The frame loop keeps the active scene and a
// second one whose objects survive scene loads.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/GameObject.h"

namespace engine {

class Scene {
public:
    explicit Scene(std::string name) : name_(std::move(name)) {}
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    GameObject& createRoot(std::string name);
    std::size_t rootCount() const { return roots_.size(); }
    GameObject& root(std::size_t index) const { return *roots_.at(index); }
    // A root moved here keeps its subtree; it leaves its former parent or scene.
    void adopt(GameObject& object);
    // An object by name anywhere in the scene, or by a path that starts at a root.
    GameObject* find(std::string_view nameOrPath, FindMode mode) const;
    // Destroys every root, now.
    void clear();

private:
    friend class GameObject;
    void insertRoot(std::unique_ptr<GameObject> root);
    std::unique_ptr<GameObject> removeRoot(GameObject& root);

    std::string name_;
    std::vector<std::unique_ptr<GameObject>> roots_;
};

}  // namespace engine
