/*
 * Turns scene files into live scenes and swaps them for the active one. Each way of loading checks
 * the name against the build list, then reads, builds and activates; load does this at once or
 * leaves the name for processPending, while loadStepwise spreads it over three processPending
 * calls. The new tree is built and its references bound before the old scene is taken down, so a
 * content error up to that point leaves the old scene active.
 */
#include "platform/scene/scenes.h"

#include "platform/base/log.h"
#include "platform/scene/content.h"
#include "platform/scene/world.h"

namespace eng {

SceneManager::SceneManager(World& world) : world_(world) {}
SceneManager::~SceneManager() = default;

const std::vector<std::string>& SceneManager::buildList() {
    if (buildRead_) return build_;
    // Set before the read, so the file is looked for only once; if it is missing, the list stays
    // empty and no name is found.
    buildRead_ = true;
    std::filesystem::path file = world_.content().find("scenes/build.json");
    if (!std::filesystem::exists(file)) return build_;
    Json j = readContentFile(file, "scenes/build.json");
    if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array())
        throw ContentError("scenes/build.json", "", "scenes", "expected {\"scenes\": [\"Name\", ...]}");
    for (auto& s : j["scenes"]) {
        if (!s.is_string()) throw ContentError("scenes/build.json", "", "scenes", "scene names are strings");
        build_.push_back(s.get<std::string>());
    }
    return build_;
}

int SceneManager::indexOf(std::string_view name) {
    const auto& b = buildList();
    for (size_t i = 0; i < b.size(); ++i)
        if (b[i] == name) return static_cast<int>(i);
    return -1;
}

int SceneManager::requireIndex(std::string_view name) {
    int i = indexOf(name);
    if (i < 0)
        throw ContentError("scenes/build.json", "", "scenes",
                           "no scene \"" + std::string(name) + "\" in the build list");
    return i;
}

const std::string& SceneManager::activeName() const {
    return world_.activeScene().name;
}
int SceneManager::activeIndex() const {
    return world_.activeScene().buildIndex;
}

void SceneManager::load(std::string_view name) {
    // Checked here so that an unknown name throws in the caller and not at the end of the frame. A
    // second load in the same frame replaces the first.
    requireIndex(name);
    if (world_.inFrame())
        pending_ = name;
    else
        switchNow(name);
}

void SceneManager::load(int buildIndex) {
    const auto& b = buildList();
    if (buildIndex < 0 || static_cast<size_t>(buildIndex) >= b.size())
        throw ContentError("scenes/build.json", "", "scenes",
                           "no scene at build index " + std::to_string(buildIndex));
    load(b[static_cast<size_t>(buildIndex)]);
}

std::shared_ptr<const SceneLoad> SceneManager::loadStepwise(std::string_view name) {
    auto op = std::make_shared<SceneLoad>();
    op->name_ = name;
    // The lookup comes before stepwise_ is replaced, so an unknown name leaves a running load
    // alone. A known one takes its place, and the earlier handle stops advancing.
    op->index_ = requireIndex(name);
    stepwise_ = op;
    return op;
}

Json SceneManager::readScene(const std::string& name) {
    std::string shown = "scenes/" + name + ".json";
    Json j = readContentFile(world_.content().find(shown), shown);
    if (!j.is_object()) throw ContentError(shown, "", "", "a scene is an object with \"objects\"");
    return j;
}

std::unique_ptr<Scene> SceneManager::buildScene(const std::string& name, int index, const Json& file,
                                                std::vector<std::unique_ptr<Entity>>*) {
    std::string shown = "scenes/" + name + ".json";
    auto scene = std::make_unique<Scene>();
    scene->name = name;
    scene->buildIndex = index;
    for (auto& [key, value] : file.items())
        if (key != "objects" && key != "settings")
            throw ContentError(shown, "", key, "unknown key (expected objects, settings)");
    if (file.contains("settings")) scene->settings = file["settings"];
    const Json objects = file.value("objects", Json::array());
    if (!objects.is_array()) throw ContentError(shown, "", "objects", "expected an array of objects");
    if (objects.size() > kMaxContentChildren)
        throw ContentError(
            shown, "", "objects",
            cat(objects.size(), " objects; a scene holds at most ", kMaxContentChildren, " at its top"));
    // All roots are built before references are bound, since one may name an object further down
    // the file. tellLoaded waits until the binding is done.
    TreeBuilder b(world_, shown);
    for (auto& o : objects)
        scene->roots.push_back(b.build(o));
    Scene* s = scene.get();
    World* w = &world_;
    // "A/B/C" is looked up as root "A", then "B/C" below it. If several roots share the name, the
    // next is tried when one has no match; the world is asked last.
    b.bindAll([s, w](std::string_view path) -> Entity* {
        size_t slash = path.find('/');
        std::string_view first = path.substr(0, slash);
        std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        for (auto& r : s->roots)
            if (r->name() == first)
                if (Entity* e = r->find(rest)) return e;
        return w->findPath(path);
    });
    for (auto& r : scene->roots)
        tellLoaded(*r);
    return scene;
}

void SceneManager::activate(std::unique_ptr<Scene> next) {
    // The old scene goes first, with its hooks, while it is still the active one.
    Scene& old = world_.activeScene();
    // Each root leaves the list before it is destroyed, last one first. The list is tested afresh
    // each time, so a root that a hook adds to it goes too.
    while (!old.roots.empty()) {
        std::unique_ptr<Entity> e = std::move(old.roots.back());
        old.roots.pop_back();
        world_.destroyTree(std::move(e));
    }
    std::vector<std::unique_ptr<Entity>> roots = std::move(next->roots);
    next->roots.clear();
    world_.swapActiveScene(std::move(next));
    for (auto& r : roots)
        world_.place(std::move(r));
    Scene& now = world_.activeScene();
    logInfo("scene \"", now.name, "\" loaded");
    std::erase_if(listeners_, [](const Listener& l) { return l.owner.expired() || !l.owner.lock()->alive; });
    // Walking a copy lets a listener add others, which are first called at the next switch. alive
    // is tested again because an earlier listener may have ended this owner.
    auto copy = listeners_;
    for (auto& l : copy)
        if (auto o = l.owner.lock(); o && o->alive) l.fn(now);
}

void SceneManager::switchNow(std::string_view name) {
    int index = requireIndex(name);
    std::string n(name);
    activate(buildScene(n, index, readScene(n)));
}

void SceneManager::addLoadedListener(const std::shared_ptr<Lifeline>& owner, std::function<void(Scene&)> fn) {
    listeners_.push_back({owner, std::move(fn)});
}

void SceneManager::processPending() {
    if (!pending_.empty()) {
        std::string n = std::move(pending_);
        // Emptied before the switch, so a name set while it runs is kept for the next call and a
        // failed switch is not repeated.
        pending_.clear();
        switchNow(n);
    }
    if (!stepwise_) return;
    SceneLoad& op = *stepwise_;
    switch (op.step_++) {
        case 0:
            op.file_ = readScene(op.name_);
            op.progress_ = 0.3f;
            break;
        case 1:
            op.scene_ = buildScene(op.name_, op.index_, op.file_);
            op.progress_ = 0.7f;
            break;
        default: {
            // op refers to the shared load, and stepwise_ may be its last owner, so keep holds it
            // for the writes after activate. The reset comes first so that a stepwise load started
            // by a listener is not wiped out. Listeners run while done() is still false.
            auto keep = stepwise_;
            stepwise_.reset();
            activate(std::move(op.scene_));
            op.progress_ = 1.0f;
            op.done_ = true;
        }
    }
}

}  // namespace eng
