/*
 * Makes panels on demand from templates, keeps a table from class name to handle, and takes each
 * panel down once it reports its hide finished. Showing and getting a panel both look in the table
 * first and otherwise go to create, which uses a tree built ahead by prepare or builds one, places
 * it under the UI root and registers it. A hide leaves the entry in place until the panel runs its
 * callback, so a show during the fade finds the same panel again. Callers must expect null when a
 * template cannot be built.
 */
#include "frontend/UIManager1.h"

#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "platform/scene/content.h"

UIManager1& UIManager1::Instance() {
    eng::World* w = eng::World::current();
    if (!w) throw std::logic_error("the panel manager needs a running world");
    return w->service<UIManager1>();
}

// Makes the root on first need, and again whenever the handle no longer resolves. Null means it
// could not be made, and create then gives up too.
eng::Entity* UIManager1::canvas() {
    if (eng::Entity* c = canvasTrans.get()) return c;
    try {
        eng::Entity* c = world_.resources().instantiate("UI/Canvas");
        world_.keep(c);
        canvasTrans = c;
        return c;
    } catch (const eng::ContentError& e) {
        eng::logError("panels: the UI root cannot be made: ", e.what());
        return nullptr;
    }
}

// An entry whose handle has gone empty reads the same as a missing key, so callers make the panel
// anew and create overwrites the stale entry.
BasePanel* UIManager1::find(std::string_view key) const {
    auto it = panelDic.find(key);
    return it == panelDic.end() ? nullptr : it->second.get();
}

bool UIManager1::canMake(std::string_view key) {
    const eng::TypeInfo* t = eng::TypeRegistry::find(key);
    return t && t->isA("BasePanel") && world_.resources().exists("UI/" + std::string(key));
}

std::vector<std::string> UIManager1::registered() const {
    std::vector<std::string> out;
    for (auto& [k, h] : panelDic)
        if (h) out.push_back(k);
    return out;
}

void UIManager1::onShutdown() {
    // The table holds handles only, while the prepared trees are owned here and were never placed
    // in the world, so each is handed over for destruction.
    panelDic.clear();
    for (auto& [key, tree] : prepared_)
        if (tree) world_.destroyTree(std::move(tree));
    prepared_.clear();
}

void UIManager1::prepare(std::string_view key) {
    if (prepared_.find(key) != prepared_.end()) return;
    const std::string path = "UI/" + std::string(key);
    if (!world_.resources().exists(path)) return;  // its show logs the fault
    try {
        prepared_.emplace(std::string(key), world_.resources().build(path));
    } catch (const eng::ContentError&) {
        // Left for its show, which logs why it cannot be made.
    }
}

BasePanel* UIManager1::create(std::string_view key, bool hidden) {
    eng::Entity* root = canvas();
    if (!root) return nullptr;
    std::unique_ptr<eng::Entity> tree;
    if (auto it = prepared_.find(key); it != prepared_.end()) {
        // A prepared tree serves one creation: it is moved out and its entry dropped, so a later
        // creation builds from the template.
        tree = std::move(it->second);
        prepared_.erase(it);
    }
    if (!tree) {
        const std::string path = "UI/" + std::string(key);
        if (!world_.resources().exists(path)) {
            eng::logError("panels: no template \"", path, "\" for the panel ", key);
            return nullptr;
        }
        try {
            tree = world_.resources().build(path);
        } catch (const eng::ContentError& e) {
            eng::logError("panels: ", e.what());
            return nullptr;
        }
    }
    eng::Entity* e = world_.place(std::move(tree), root);
    BasePanel* panel = nullptr;
    // The match is on the exact registered type name, so a panel component of another class is not
    // listed under this key.
    for (auto* p : e->getAll<BasePanel>())
        if (p->typeInfo() && p->typeInfo()->name == key) panel = p;
    if (!panel) {
        eng::logError("panels: the template \"UI/", key, "\" has no ", key, " component");
        world_.remove(e);
        return nullptr;
    }
    panelDic[std::string(key)] = panel;
    // Made active so its creation step runs; a hidden one then waits for its first show to start.
    if (hidden) {
        e->moveToLast();
        e->setActive(false);
    }
    return panel;
}

BasePanel* UIManager1::ShowPanel(std::string_view key) {
    BasePanel* p = find(key);
    if (p)
        p->entity().moveToLast();
    else
        p = create(key, false);
    if (!p) return nullptr;
    p->ShowPanel();
    return p;
}

BasePanel* UIManager1::GetPanel(std::string_view key) {
    if (BasePanel* p = find(key)) return p;
    return create(key, true);
}

void UIManager1::HidePanel(std::string_view key) {
    BasePanel* p = find(key);
    if (!p) return;
    std::string k(key);
    // The callback may run long after this call, so it owns a copy of the key instead of the
    // caller's view, and holds a handle that reads null if the panel has gone meanwhile.
    p->HidePanel([this, k, h = eng::Handle<BasePanel>(p)] {
        eng::logInfo("删除面板");
        BasePanel* panel = h.get();
        if (!panel) return;
        // Only the entry of this very panel goes: a newer one under the same name stays.
        auto it = panelDic.find(k);
        if (it != panelDic.end() && it->second.get() == panel) panelDic.erase(it);
        world_.remove(&panel->entity());
    });
}

std::string consolePanels(eng::World& world) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // Looks the manager up without making one, so the answer is an empty object before first use.
    if (auto* m = world.findService<UIManager1>())
        for (auto& [k, h] : m->panelDic)
            if (BasePanel* p = h.get())
                out[k] = p->closing() ? "closing" : p->entity().activeSelf() ? "shown" : "hidden";
    return "ok " + out.dump();
}
