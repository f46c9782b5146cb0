#pragma once
// Content files: JSON (comments allowed) describing object trees. Templates are
// loaded by resource path ("UI/Canvas" is content/UI/Canvas.json) and built
// afresh for every instance.
//
// An object: {"name", "tag", "layer", "active", "position", "rotation" (Euler
// degrees), "scale", "components": [{"type": "Timer", "enabled": true, field...}],
// "children": [...]}. {"template": "Path", ...} builds that template instead and
// applies the other keys over it; "overrides": {"Child/Path:Type.field": value}
// sets fields inside it. A reference is "@Path/To/Object": in a scene, from a
// root of the scene (then from the kept objects); in a template, from its root.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/scene/serialize.h"
#include "platform/scene/template_pool.h"

namespace eng {

class World;

// Reads a content file; a parse error is a ContentError naming the file.
Json readContentFile(const std::filesystem::path& file, const std::string& shownName);

// Runs `read` and turns anything it throws but a ContentError (a JSON type error, a
// conversion out of range) into a ContentError naming `file`, so no content fault
// escapes as something else.
template <class F>
auto asContentError(const std::string& file, F&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const ContentError&) {
        throw;
    } catch (const std::exception& e) {
        throw ContentError(file, "", "", std::string("cannot be read: ") + e.what());
    }
}

// Runs the load hooks of a tree just built, switched on or not.
void tellLoaded(Entity& root);

class Resources {
  public:
    explicit Resources(World& world) : world_(world), pools_(world) {}

    // The parsed template at "UI/Canvas" (cached); throws ContentError when missing or broken.
    const Json& templateJson(std::string_view path);
    bool exists(std::string_view path) const;
    std::filesystem::path fileFor(std::string_view path, std::string_view extension = ".json") const;

    // Builds a template's tree apart from the world, fields set and references bound.
    std::unique_ptr<Entity> build(std::string_view path);
    // The same as a tree of its own, whatever is being built around it: a template
    // built while another is read (a pool filled at load) counts apart from it.
    std::unique_ptr<Entity> buildApart(std::string_view path);
    // Builds (or takes from its pool) and places an instance with the template's own
    // transform under parent (or as a root).
    Entity* instantiate(std::string_view path, Entity* parent = nullptr);
    // Builds (or takes from its pool) and places an instance at a world position and rotation.
    Entity* instantiate(std::string_view path, Vec3 position, Quat rotation, Entity* parent = nullptr);
    TemplatePools& pools() { return pools_; }

  private:
    std::unique_ptr<Entity> copyOf(std::string_view path, bool& reused);
    World& world_;
    std::map<std::string, Json, std::less<>> cache_;
    TemplatePools pools_;
};

// Builds object trees from JSON for scenes and templates.
class TreeBuilder {
  public:
    TreeBuilder(World& world, std::string file);
    // One object tree (with its template, if any); references wait for bindAll().
    std::unique_ptr<Entity> build(const Json& object, const std::string& parentPath = "");
    // Binds every pending reference, resolving paths with `resolve`.
    void bindAll(const std::function<Entity*(std::string_view)>& resolve);

  private:
    std::unique_ptr<Entity> buildObject(const Json& object, const std::string& parentPath);
    void applyObject(Entity& e, const Json& object, const std::string& path, bool fromTemplate);
    void applyComponent(Entity& e, const Json& block, const std::string& path);
    void applyOverrides(Entity& e, const Json& overrides, const std::string& path);
    World& world_;
    LoadContext ctx_;
};

}  // namespace eng
