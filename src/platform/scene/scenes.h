#pragma once
// The build list of named scenes (content/scenes/build.json) and loading them:
// at once, at the end of this frame, or step by step over several frames with
// a progress value; the switch happens when the load completes.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/handle.h"
#include "platform/scene/serialize.h"

namespace eng {

class World;
struct Scene;
class TreeBuilder;

class SceneLoad {
  public:
    // 0 when asked, 1 once the new scene is active.
    float progress() const { return progress_; }
    bool done() const { return done_; }
    const std::string& sceneName() const { return name_; }

  private:
    friend class SceneManager;
    std::string name_;
    int index_ = -1;
    int step_ = 0;
    float progress_ = 0;
    bool done_ = false;
    Json file_;
    std::unique_ptr<Scene> scene_;
};

class SceneManager {
  public:
    explicit SceneManager(World& world);
    ~SceneManager();

    const std::vector<std::string>& buildList();
    int indexOf(std::string_view name);
    const std::string& activeName() const;
    int activeIndex() const;

    // Switches now when called between frames; inside a frame, at its end.
    void load(std::string_view name);
    void load(int buildIndex);
    std::shared_ptr<const SceneLoad> loadStepwise(std::string_view name);
    // Switches at once, between frames (console, tests, start-up). Throws ContentError.
    void switchNow(std::string_view name);

    // Called after every switch; the listener goes with its owner.
    void addLoadedListener(const std::shared_ptr<Lifeline>& owner, std::function<void(Scene&)> fn);

    // End of frame: a pending switch, the next step of a step-wise load.
    void processPending();

  private:
    std::unique_ptr<Scene> buildScene(const std::string& name, int index, const Json& file,
                                      std::vector<std::unique_ptr<Entity>>* built = nullptr);
    void activate(std::unique_ptr<Scene> next);
    Json readScene(const std::string& name);
    int requireIndex(std::string_view name);

    World& world_;
    std::vector<std::string> build_;
    bool buildRead_ = false;
    std::string pending_;
    std::shared_ptr<SceneLoad> stepwise_;
    struct Listener {
        std::weak_ptr<Lifeline> owner;
        std::function<void(Scene&)> fn;
    };
    std::vector<Listener> listeners_;
};

}  // namespace eng
