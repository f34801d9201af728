// Reading scene files.
#include "engine/scene/SceneFile.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include <pugixml.hpp>

#include "engine/core/Files.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Numbers.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine {

// The six overloads share one pattern: the virtual getter does the parsing and any reporting, and
// `out` is written when it returned a value. Set the default before calling, since nothing here
// tells the caller whether the property was there.
void PropertyReader::read(std::string_view name, std::string& out) const {
    if (auto v = text(name)) {
        out = *v;
    }
}
void PropertyReader::read(std::string_view name, float& out) const {
    if (auto v = number(name)) {
        out = *v;
    }
}
void PropertyReader::read(std::string_view name, int& out) const {
    if (auto v = integer(name)) {
        out = *v;
    }
}
void PropertyReader::read(std::string_view name, bool& out) const {
    if (auto v = boolean(name)) {
        out = *v;
    }
}
void PropertyReader::read(std::string_view name, Color32& out) const {
    if (auto v = color(name)) {
        out = *v;
    }
}

void PropertyReader::read(std::string_view name, AnimationCurve& out) const {
    if (auto v = curve(name)) {
        // `v` is a local that ends here, so its keys can be moved out instead of copied.
        out = std::move(*v);
    }
}

ComponentRegistry& ComponentRegistry::instance() {
    // Built on the first call, so code that registers a type during static initialisation finds a
    // ready registry whatever order the source files start in.
    static ComponentRegistry registry;
    return registry;
}

void ComponentRegistry::add(std::string type, Factory factory) {
    // Adding a name a second time replaces the earlier factory. No lock is taken, so registration
    // must not overlap with a load on another thread.
    factories_[std::move(type)] = std::move(factory);
}

bool ComponentRegistry::has(std::string_view type) const {
    return factories_.find(type) != factories_.end();
}

std::unique_ptr<Component> ComponentRegistry::make(std::string_view type,
                                                   const PropertyReader& properties) const {
    // The map's `std::less<>` lets a string_view be looked up without making a string first. An
    // unknown type gives null, which buildObject turns into an error at the component's line.
    auto it = factories_.find(type);
    return it != factories_.end() ? it->second(properties) : nullptr;
}

namespace {

// Turns a node into a "file:line" position for error messages. It holds references, so the path
// and the text must outlive it; loadScene keeps both alive for the whole build. The cache is
// mutable because the same const object is handed down the recursion.
struct Where {
    const std::string& file;
    const std::string& text;
    // Where each line ends, found on the first error: a file with many errors is read for
    // its line breaks once, not once an error.
    mutable std::vector<std::size_t> lineEnds{};
    // A text without line breaks leaves `lineEnds` empty, so emptiness cannot tell whether the
    // search has run; this flag does.
    mutable bool lineEndsFound = false;

    int line(pugi::xml_node node) const {
        if (!lineEndsFound) {
            for (std::size_t at = text.find('\n'); at != std::string::npos;
                 at = text.find('\n', at + 1)) {
                lineEnds.push_back(at);
            }
            lineEndsFound = true;
        }
        const auto offset =
            static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, node.offset_debug()));
        return 1 + static_cast<int>(std::lower_bound(lineEnds.begin(), lineEnds.end(),
                                                     std::min(offset, text.size())) -
                                    lineEnds.begin());
    }
    void error(pugi::xml_node node, const std::string& objectPath,
               const std::string& message) const {
        EngineLog::error(file + ":" + std::to_string(line(node)) + ": " + objectPath + ": " +
                         message);
    }
};

// Reads the <property> children of one <component>. It keeps a reference to `where`, and
// buildObject makes it on the stack for a single component, so a factory must take its values at
// once and not hold on to the reader.
class XmlProperties final : public PropertyReader {
public:
    XmlProperties(pugi::xml_node component, const Where& where, std::string objectPath)
        : node_(component), where_(where), path_(std::move(objectPath)) {}

    std::optional<std::string> text(std::string_view name) const override {
        pugi::xml_node p = find(name);
        // A property that is present but empty gives an empty string, not nullopt, so it does
        // overwrite the component's default.
        return p ? std::optional<std::string>(p.child_value()) : std::nullopt;
    }
    std::optional<float> number(std::string_view name) const override {
        return parsed<float>(name, "a number", [](std::string_view t) { return parseFloat(t); });
    }
    std::optional<int> integer(std::string_view name) const override {
        return parsed<int>(name, "a whole number",
                           [](std::string_view t) { return parseInt32(t); });
    }
    std::optional<bool> boolean(std::string_view name) const override {
        // The match is exact: "True", "1" or a value with spaces around it is reported as an
        // error.
        return parsed<bool>(name, "true or false", [](std::string_view t) -> std::optional<bool> {
            if (t == "true") {
                return true;
            }
            if (t == "false") {
                return false;
            }
            return std::nullopt;
        });
    }
    std::optional<Color32> color(std::string_view name) const override {
        return parsed<Color32>(name, "a colour #RRGGBB or #RRGGBBAA",
                               [](std::string_view t) { return parseHexColor(t); });
    }

    // Splits on spaces and parses each piece. One bad piece or a wrong total makes the whole
    // property unreadable, so a caller never gets part of a list.
    std::optional<std::vector<float>> numbers(std::string_view name,
                                              std::size_t count) const override {
        return parsed<std::vector<float>>(
            name, count == 2 ? "two numbers" : "a list of numbers",
            [count](std::string_view t) -> std::optional<std::vector<float>> {
                std::vector<float> values;
                std::size_t at = 0;
                while (at < t.size()) {
                    while (at < t.size() && t[at] == ' ') {
                        ++at;
                    }
                    // For "0.5 1" the first piece ends at 3 and the second starts at 4, finds no
                    // further space and ends at 5, the length. After trailing spaces `at` is
                    // already the length, so the piece is empty and is skipped below. Tabs and
                    // line breaks do not separate; they stay in the piece handed to parseFloat.
                    std::size_t end = t.find(' ', at);
                    end = end == std::string_view::npos ? t.size() : end;
                    if (end > at) {
                        const auto value = parseFloat(t.substr(at, end - at));
                        if (!value) {
                            return std::nullopt;
                        }
                        values.push_back(*value);
                    }
                    at = end;
                }
                return values.size() == count ? std::optional(values) : std::nullopt;
            });
    }

    // One bad key drops the whole curve: the error is logged at that key and nullopt leaves the
    // component's own curve in place.
    std::optional<AnimationCurve> curve(std::string_view name) const override {
        pugi::xml_node p = find(name);
        if (!p) {
            return std::nullopt;
        }
        std::vector<Keyframe> keys;
        for (pugi::xml_node key : p.children()) {
            // Text and XML comments between the keys are also child nodes and are passed over; an
            // element of any other name is an error further down.
            if (key.type() != pugi::node_element) {
                continue;
            }
            const auto number = [&key](const char* attribute,
                                       bool required) -> std::optional<float> {
                pugi::xml_attribute a = key.attribute(attribute);
                if (!a) {
                    // A tangent left out counts as 0, a flat one. A tangent that is written but
                    // does not parse still fails, as parseFloat then gives nullopt.
                    return required ? std::nullopt : std::optional<float>(0.0f);
                }
                return parseFloat(a.value());
            };
            const auto time = number("time", true);
            const auto value = number("value", true);
            const auto in = number("in", false);
            const auto out = number("out", false);
            // Only a step back in time is refused, so two keys may share a time: 0, 1, 1, 2
            // passes, while 0, 2, 1 fails at the third key.
            if (std::string_view(key.name()) != "key" || !time || !value || !in || !out ||
                (!keys.empty() && *time < keys.back().time)) {
                where_.error(key, path_,
                             "property " + std::string(name) +
                                 ": a curve holds <key time=\"T\" value=\"V\" in=\"A\" "
                                 "out=\"B\"/> elements in time order");
                return std::nullopt;
            }
            keys.push_back({*time, *value, *in, *out});
        }
        if (keys.empty()) {
            where_.error(p, path_, "property " + std::string(name) + ": a curve needs keys");
            return std::nullopt;
        }
        return AnimationCurve(std::move(keys));
    }

    void reportBadValue(std::string_view name, std::string_view expected) const override {
        pugi::xml_node p = find(name);
        // When the property is missing, the error points at the component itself and quotes an
        // empty value, since `child_value` of a null pugixml node is "".
        where_.error(p ? p : node_, path_,
                     "property " + std::string(name) + " holds \"" + p.child_value() + "\", not " +
                         std::string(expected));
    }

private:
    // The first property of that name wins and later duplicates are not looked at. The null node
    // returned otherwise tests false, which the callers take as "missing".
    pugi::xml_node find(std::string_view name) const {
        for (pugi::xml_node p : node_.children("property")) {
            if (name == p.attribute("name").as_string()) {
                return p;
            }
        }
        return {};
    }
    // Both a missing and an unreadable property come back as nullopt; the difference is that only
    // the unreadable one is logged, with `kind` saying what was expected.
    template <typename T, typename Parse>
    std::optional<T> parsed(std::string_view name, const char* kind, Parse parse) const {
        pugi::xml_node p = find(name);
        if (!p) {
            return std::nullopt;
        }
        std::optional<T> value = parse(std::string_view(p.child_value()));
        if (!value) {
            where_.error(p, path_,
                         "property " + std::string(name) + " holds \"" + p.child_value() +
                             "\", not " + kind);
        }
        return value;
    }

    pugi::xml_node node_;
    const Where& where_;
    std::string path_;
};

// Deeper than this, a scene is not one a screen needs; the cap keeps a hostile file from
// exhausting the stack.
constexpr int maxObjectDepth = 256;

// Which objects of a file a load builds: all of them, or the subtrees at some paths with
// their ancestors bare.
class Selection {
public:
    // Null stands for the whole file, while an empty list selects nothing. The list is not copied
    // and must outlive the selection.
    explicit Selection(const std::vector<std::string>* subtrees) : subtrees_(subtrees) {}
    // Everything below is built.
    static Selection all() { return Selection(nullptr); }
    bool whole() const { return subtrees_ == nullptr; }
    enum class Part { Whole, Bare, None };
    // With "Canvas/Menu" selected, "Canvas" is Bare, "Canvas/Menu" and "Canvas/Menu/Play" are
    // Whole, and "Canvas/MenuBar" is None, because the character after the match must be a slash.
    Part of(std::string_view path) const {
        if (whole()) {
            return Part::Whole;
        }
        Part part = Part::None;
        for (const std::string& subtree : *subtrees_) {
            if (path == subtree || (path.size() > subtree.size() && path.starts_with(subtree) &&
                                    path[subtree.size()] == '/')) {
                return Part::Whole;
            }
            if (subtree.size() > path.size() && std::string_view(subtree).starts_with(path) &&
                subtree[path.size()] == '/') {
                // No return yet, as a later entry may still make it Whole: with "A/B" and then "A"
                // selected, the path "A" is first Bare, then Whole.
                part = Part::Bare;
            }
        }
        return part;
    }

private:
    const std::vector<std::string>* subtrees_;
};

// Fills an object that already exists from its node, in document order, and calls itself for each
// child it creates. Errors are logged and the rest is still built. `path` is kept up only while a
// partial selection needs it; messages use `object.path()` instead.
void buildObject(pugi::xml_node node, GameObject& object, const Where& where,
                 const ComponentRegistry& registry, const Selection& selection,
                 const std::string& path, int depth = 1) {
    if (pugi::xml_attribute active = node.attribute("active")) {
        // pugixml's `as_bool` goes by the first character (1, t, T, y or Y is true), which is
        // looser than the exact "true" or "false" that component properties need.
        object.setActive(active.as_bool(true));
    }
    for (pugi::xml_node child : node.children()) {
        const std::string_view kind = child.name();
        if (kind == "object") {
            // A root is built at depth 1, so the deepest object made is at level 256. Its own
            // components are still read; only its child objects are refused.
            if (depth >= maxObjectDepth) {
                where.error(child, object.path(),
                            "objects are nested deeper than 256; the deeper ones are left out");
                continue;
            }
            const char* name = child.attribute("name").as_string();
            std::string childPath;
            if (!selection.whole()) {
                childPath = path + "/" + name;
            }
            const Selection::Part part = selection.of(childPath);
            if (part == Selection::Part::None) {
                continue;
            }
            GameObject& made = object.createChild(name);
            // Once a subtree is Whole, everything below it is too, so it goes on with `all()`:
            // paths are no longer joined or compared, and components are attached again.
            buildObject(child, made, where, registry,
                        part == Selection::Part::Whole ? Selection::all() : selection, childPath,
                        depth + 1);
        } else if (kind == "component") {
            if (!selection.whole()) {
                continue;  // a bare ancestor of what is built
            }
            const std::string type = child.attribute("type").as_string();
            XmlProperties properties(child, where, object.path());
            if (auto component = registry.make(type, properties)) {
                // A component the scene switches off stays attached, waiting to be enabled.
                component->setEnabled(child.attribute("enabled").as_bool(true));
                // The enabled switch is set before this call, so the component arrives on the
                // object already in its final state.
                object.attachComponent(std::move(component));
            } else {
                where.error(child, object.path(), "no component type \"" + type + "\"");
            }
        } else if (child.type() == pugi::node_element) {
            where.error(child, object.path(), "unknown element <" + std::string(kind) + ">");
        }
    }
}

// The scene's errors over everything else, so that whoever runs it sees what to mend
// instead of a scene with parts missing.
void showProblems(Scene& scene, const std::vector<std::string>& problems) {
    GameObject& overlay = scene.createRoot("SceneFileErrors");
    auto& rect = overlay.addComponent<RectTransform>();
    rect.anchorMin = {0, 0};
    rect.anchorMax = {1, 1};
    rect.sizeDelta = {0, 0};
    overlay.addComponent<Image>().color = {10, 10, 14, 235};
    GameObject& label = overlay.createChild("Problems");
    auto& labelRect = label.addComponent<RectTransform>();
    labelRect.anchorMin = {0, 0};
    labelRect.anchorMax = {1, 1};
    labelRect.sizeDelta = {-120, -240};
    Text& text = label.addComponent<Text>();
    text.fontSize = 40;
    text.color = {255, 170, 150, 255};
    text.richText = false;  // the messages quote the file, tags and all
    text.text = "The scene file has errors:\n";
    // With 15 problems, 12 are listed and the last line says "… and 3 more in the log".
    constexpr std::size_t shown = 12;
    for (std::size_t i = 0; i < problems.size() && i < shown; ++i) {
        text.text += "\n" + problems[i];
    }
    if (problems.size() > shown) {
        text.text += "\n… and " + std::to_string(problems.size() - shown) + " more in the log";
    }
}

bool hasRoot(const Scene& scene, std::string_view name) {
    for (std::size_t i = 0; i < scene.rootCount(); ++i) {
        if (scene.root(i).name() == name) {
            return true;
        }
    }
    return false;
}

}  // namespace

// False means the file could not be read, did not parse or held no <scene>, and nothing was added.
// Errors in single objects or properties are logged and the result is still true.
bool loadSceneFile(const std::string& path, Scene& scene, const ComponentRegistry& registry,
                   const SceneSurvivors* survivors) {
    const engine::Result<std::string> text = readWholeFile(path);
    if (!text) {
        EngineLog::error(path + ": the scene file cannot be read");
        return false;
    }
    return loadSceneText(*text, path, scene, registry, survivors);
}

namespace {

// Shared by the three public loaders. It parses the text, builds each selected root asleep, wakes
// them, and last hands over the roots that outlive the scene. The order matters: a component that
// wakes can find objects from roots later in the file.
bool loadScene(const std::string& fileText, const std::string& path, Scene& scene,
               const ComponentRegistry& registry, const SceneSurvivors* survivors,
               const Selection& selection) {
    const std::string* text = &fileText;
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(text->data(), text->size());
    const Where where{path, *text};
    if (!parsed) {
        // A failed parse gives an offset but no node, so the line is counted here from the breaks
        // before it, with the offset held within the text.
        const int line =
            1 + static_cast<int>(std::count(
                    text->begin(),
                    text->begin() + std::min<std::size_t>(static_cast<std::size_t>(parsed.offset),
                                                          text->size()),
                    '\n'));
        EngineLog::error(path + ":" + std::to_string(line) + ": " + parsed.description());
        return false;
    }
    pugi::xml_node root = doc.child("scene");
    if (!root) {
        EngineLog::error(path + ":1: the file holds no <scene>");
        return false;
    }
    // The whole tree is built asleep, then each root wakes in file order.
    std::vector<std::pair<GameObject*, bool>> roots;
    for (pugi::xml_node node : root.children("object")) {
        const bool survives = node.attribute("dontDestroyOnLoad").as_bool(false);
        // The name alone decides whether a root is already there. Without survivors, as in
        // loadSceneSubtrees, such roots are built like any other.
        if (survives && survivors != nullptr &&
            hasRoot(survivors->persistent, node.attribute("name").as_string())) {
            continue;  // it came with an earlier load and is still there
        }
        const std::string name = node.attribute("name").as_string();
        const Selection::Part part = selection.of(name);
        if (part == Selection::Part::None) {
            continue;
        }
        GameObject& object = scene.createRoot(name);
        object.setActive(false);
        // Read before the attribute is removed. Left in place, active="true" would make
        // buildObject wake the root before its children and components exist.
        const bool active = node.attribute("active").as_bool(true);
        // Children and components are built under the sleeping root.
        node.remove_attribute("active");
        buildObject(node, object, where, registry,
                    part == Selection::Part::Whole ? Selection::all() : selection, name);
        roots.emplace_back(&object, active);
    }
    for (auto& [object, active] : roots) {
        object->setActive(active);
    }
    if (survivors != nullptr) {
        for (pugi::xml_node node : root.children("object")) {
            if (!node.attribute("dontDestroyOnLoad").as_bool(false)) {
                continue;
            }
            for (auto& [object, active] : roots) {
                // The scene check passes over a root that has already left this scene, so with two
                // roots of one name the second node does not pick one that was moved out before.
                if (object->name() == node.attribute("name").as_string() &&
                    object->scene() == &scene) {
                    survivors->keep(*object);
                    break;
                }
            }
        }
    }
    return true;
}

}  // namespace

// `path` is used for messages only; no file is opened under that name.
bool loadSceneText(const std::string& fileText, const std::string& path, Scene& scene,
                   const ComponentRegistry& registry, const SceneSurvivors* survivors) {
    return loadScene(fileText, path, scene, registry, survivors, Selection::all());
}

// Builds parts of a scene: paths start at a root's name, such as "Canvas/Menu", and ancestors come
// without their components. A path that matches nothing adds nothing and is not an error.
bool loadSceneSubtrees(const std::string& path, Scene& scene,
                       const std::vector<std::string>& subtrees) {
    const engine::Result<std::string> text = readWholeFile(path);
    if (!text) {
        EngineLog::error(path + ": the scene file cannot be read");
        return false;
    }
    return loadScene(*text, path, scene, ComponentRegistry::instance(), nullptr,
                     Selection(&subtrees));
}

void registerSceneFiles(FrameLoop& loop, const std::string& folder) {
    for (const std::string& file : listFiles(folder, "*.xml")) {
        // The scene is named after the file without its last extension: "Menu.xml" becomes "Menu".
        const std::string name = std::filesystem::path(file).stem().string();
        // `file` is copied because the function runs long after this loop; `loop` is held by
        // reference and must outlive the registration. The file is read at each load, so an edit
        // shows the next time the scene is loaded.
        loop.registerScene(name, [file, &loop](Scene& scene) {
            const SceneSurvivors survivors{loop.persistentScene(), [&loop](GameObject& o) {
                                               loop.dontDestroyOnLoad(o);
                                           }};
            // The errors of this load, from this thread only.
            std::vector<std::string> problems;
            const std::thread::id loader = std::this_thread::get_id();
            std::mutex problemsMutex;
            const EngineLog::SubscriptionId id =
                EngineLog::subscribe([&problems, &problemsMutex, loader](const LogEntry& entry) {
                    // The callback runs for log entries while the load lasts, so errors from
                    // components waking on this thread are collected too, not just those about the
                    // XML.
                    if (entry.kind == LogKind::Error && std::this_thread::get_id() == loader) {
                        std::lock_guard lock(problemsMutex);
                        problems.push_back(entry.text);
                    }
                });
            // The result can be ignored: each way of returning false logs an error first, so
            // `problems` is not empty and the overlay appears.
            loadSceneFile(file, scene, ComponentRegistry::instance(), &survivors);
            // The callback refers to the locals above, so it has to be removed before they go out
            // of scope.
            EngineLog::unsubscribe(id);
            if (!problems.empty()) {
                showProblems(scene, problems);
            }
        });
    }
}

}  // namespace engine
