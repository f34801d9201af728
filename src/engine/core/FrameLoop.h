// FrameLoop: owns the clock, the routines, the main-thread queue and the scenes, and runs
// the frames in a fixed order: input events, updates, routines whose wait ended, the
// main-thread queue, late updates, render, end-of-frame waits, deferred destroys.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/InputEvent.h"
#include "engine/core/InputJournal.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Object.h"
#include "engine/core/RoutineScheduler.h"
#include "engine/core/Scene.h"

namespace engine {

class Component;
class GameObject;
class FrameLoop;
class Host;

using SceneBuilder = std::function<void(Scene&)>;

// What the input phase does with the frame's input records (the UI's dispatch, actions
// and focus); installed by whoever builds the loop for screens.
class InputHandler {
public:
    virtual ~InputHandler() = default;
    virtual void handle(FrameLoop& loop, std::vector<InputEvent>& events) = 0;
};

class FrameLoop {
public:
    explicit FrameLoop(ClockMode mode, Host* host = nullptr);
    ~FrameLoop();
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;

    // The loop of this process; there is at most one at a time.
    static FrameLoop* current();

    Clock& clock() { return clock_; }
    RoutineScheduler& routines() { return routines_; }
    MainThreadQueue& queue() { return queue_; }
    Host* host() const { return host_; }
    // The input records of the coming input phase; hosts, tests and replays push here.
    InputQueue& input() { return input_; }
    void setInputHandler(std::unique_ptr<InputHandler> handler) {
        inputHandler_ = std::move(handler);
    }
    InputHandler* inputHandler() const { return inputHandler_.get(); }
    // Every frame's step and input records go to a journal file from now on.
    Result<void> recordInput(const std::string& path);
    // Closes the journal being recorded; why it is not whole on disk.
    Result<void> finishRecording();
    // The frames take their steps and input from a journal instead of the clock and the
    // host (a virtual-time loop only); the run ends with the journal's last frame.
    Result<void> replayInput(const std::string& path);

    // The longest a still screen sleeps between frames.
    static constexpr double maxStillSeconds = 1.0;

    // Runs one frame.
    void runFrame();
    // Runs frames until quit is requested, or until maxFrames frames have run. In real
    // mode the host idles between frames to keep the frame-rate target. Returns the exit
    // code given to requestQuit.
    int run(std::optional<std::int64_t> maxFrames = std::nullopt);
    // Any thread.
    void requestQuit(int exitCode = 0);
    bool quitRequested() const { return quitRequested_.load(); }

    // Scenes. A load or reload happens at the end of the present frame.
    Scene& activeScene() { return *activeScene_; }
    Scene& persistentScene() { return persistentScene_; }
    void registerScene(const std::string& name, SceneBuilder builder);
    bool hasScene(const std::string& name) const { return sceneBuilders_.contains(name); }
    void loadScene(const std::string& name);
    void reloadActiveScene() { loadScene(activeScene_->name()); }
    // Loads a scene now; for start-up and tests.
    void loadSceneImmediate(const std::string& name);
    // How many scene loads have completed; a routine waiting for a load watches it grow.
    std::uint64_t sceneLoadCount() const { return sceneLoadCount_; }
    // Runs before the objects of a scene go (at every scene load, and when the loop ends),
    // for as long as `owner` lives: a part that runs a thread over the scene's objects stops
    // it here, whatever order the scene's roots are destroyed in.
    void addTeardownHook(const Object& owner, std::function<void()> hook);
    // Moves the object's root into the scene that survives loads.
    void dontDestroyOnLoad(GameObject& object);
    // An object by name (or root path) in the active scene, then among survivors.
    GameObject* findObject(std::string_view nameOrPath,
                           FindMode mode = FindMode::IncludeInactive) const;

    // Extra work for the layers above: the mixer after the late updates, layout before
    // rendering.
    void setAudioPhase(std::function<void()> phase) { audioPhase_ = std::move(phase); }
    void setPreRenderPhase(std::function<void()> phase) { preRenderPhase_ = std::move(phase); }
    const std::function<void()>& preRenderPhase() const { return preRenderPhase_; }
    // Sees each component as it joins an object, before it wakes: how the layers above hand
    // their services to the components that take them.
    void setComponentAttachHook(std::function<void(Component&)> hook) {
        componentAttachHook_ = std::move(hook);
    }
    const std::function<void(Component&)>& componentAttachHook() const {
        return componentAttachHook_;
    }

private:
    friend class Component;
    friend class GameObject;

    void registerEnabled(Component& component);
    void unregisterEnabled(Component& component);
    void deferDestroy(GameObject& object);
    void runUpdates(bool late);
    void runDeferredDestroys();
    void settleObservedThreads();
    void runInputPhase();
    void runTeardownHooks();

    Clock clock_;
    Host* host_;
    RoutineScheduler routines_;
    MainThreadQueue queue_;
    Scene persistentScene_{"DontDestroyOnLoad"};
    std::unique_ptr<Scene> activeScene_;
    std::map<std::string, SceneBuilder> sceneBuilders_;
    std::optional<std::string> pendingSceneLoad_;
    std::uint64_t sceneLoadCount_ = 0;

    // The enabled components in the order they were enabled, each with the per-frame calls
    // its class has code for (Component::FrameCall) and whether it still awaits start.
    struct Enabled {
        Component* component;
        unsigned calls;
    };
    static constexpr unsigned awaitsStart = 4;
    // Component::updateSlot_ outside the list: not enabled, or enabled with no call left.
    static constexpr int notEnabled = -1;
    static constexpr int enabledWithoutCalls = -2;
    std::vector<Enabled> enabled_;
    bool enabledHasGaps_ = false;
    std::vector<Handle<GameObject>> pendingDestroys_;
    std::vector<Handle<GameObject>> destroying_;

    InputQueue input_;
    std::vector<InputEvent> frameInput_;
    std::unique_ptr<InputHandler> inputHandler_;
    std::optional<InputJournalWriter> journalOut_;
    std::optional<InputJournal> journalIn_;
    std::vector<std::pair<std::weak_ptr<LifeToken>, std::function<void()>>> teardownHooks_;
    std::function<void()> audioPhase_;
    std::function<void()> preRenderPhase_;
    std::function<void(Component&)> componentAttachHook_;
    std::atomic<bool> quitRequested_{false};
    std::atomic<int> exitCode_{0};
};

}  // namespace engine
