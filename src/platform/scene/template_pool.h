#pragma once
// Kept copies of templates that play makes and removes all the time (shots,
// hits, blasts): a template whose file says "pool": N is built N times at load,
// and each copy removed goes back, set to the template's state, for the next.
//
// A copy is set back generically: each component's runtime state is made afresh
// in place (its type's resetForReuse() when it has one, else it is ended and
// constructed again), its authored fields copied from a prototype that never
// plays, its references pointed into its own tree. Handles to the copy's last
// life read null, and so do tweens on it; what keeps a bare lifeline (scene-load
// listeners, picture downloads) does not know of lives: templates with such parts
// are not for pools. A copy taken apart in play (objects or components added or
// removed) is ended instead, as it would have been without a pool.
//
// When no copy is spare the template is built as before (it allocates) and that
// copy joins the pool when it is removed.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class Entity;
class World;

struct TemplatePool {
    std::string path;
    size_t size = 0;                    // copies kept ready
    std::unique_ptr<Entity> prototype;  // the template as built, never placed
    std::unique_ptr<Entity> holder;     // keeps a copy's field buffers while it is made afresh
    std::vector<std::unique_ptr<Entity>> spare;
    size_t taken = 0;  // copies handed out
    size_t built = 0;  // built in play because none was spare
    size_t returned = 0;
    size_t ended = 0;  // removed but taken apart: not kept
    bool priming = false;
};

class TemplatePools {
  public:
    explicit TemplatePools(World& world) : world_(world) {}
    TemplatePools(const TemplatePools&) = delete;
    TemplatePools& operator=(const TemplatePools&) = delete;
    ~TemplatePools();

    // Makes the pool of a template whose file asks for one and fills its spares up to
    // its size; nothing for any other template.
    void prime(std::string_view path);
    // A spare copy, out of the world and ready to be placed; null when the template has
    // no pool or none is spare (then `poolOf` says where a fresh build belongs).
    std::unique_ptr<Entity> take(std::string_view path);
    TemplatePool* poolOf(std::string_view path);
    // A removed copy, already ended (disabled, removal hooks run): kept when it still has
    // its template's shape, else handed back for the caller to end.
    std::unique_ptr<Entity> retire(std::unique_ptr<Entity> tree);
    // Ends every kept copy (the world going).
    void clear();
    const TemplatePool* find(std::string_view path) const;

    static constexpr int kMostCopies = 256;

  private:
    void reset(Entity& copy, const Entity& proto, Entity& holder, const Entity& protoRoot, Entity& copyRoot);
    void copyFields(Entity& copy, const Entity& proto, const Entity& protoRoot, Entity& copyRoot);
    void enlist(Entity& e);
    void delist(Entity& e);
    World& world_;
    std::map<std::string, std::unique_ptr<TemplatePool>, std::less<>> pools_;
    std::map<std::string, bool, std::less<>> refused_;  // templates asked about that have no pool
};

}  // namespace eng
