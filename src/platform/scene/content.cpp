/*
 * Turns content JSON into entity trees, with each fault reported as a ContentError that carries
 * the file, object path and field. Resources reads and caches templates, and TreeBuilder walks the
 * JSON recursively, going back through Resources::build whenever an object names a template. The
 * order matters: a tree is built in full, then bindAll resolves the references, and only the
 * outermost build runs the load hooks. Thread-local counters of depth and size are shared by these
 * nested builds, so the caps hold across template borders. Instances are then placed in the world,
 * either freshly built or taken from a pool.
 */
#include "platform/scene/content.h"

#include <fstream>
#include <sstream>

#include "platform/base/log.h"
#include "platform/scene/resource_path.h"
#include "platform/scene/types.h"
#include "platform/scene/world.h"

namespace eng {
namespace {
// A key listed here but without a branch in applyObject passes silently: name and template are
// read earlier, in buildObject, and pool has no effect on the tree built here.
const char* const kObjectKeys[] = {"name",  "tag",        "layer",    "active",   "position",  "rotation",
                                   "scale", "components", "children", "template", "overrides", "pool"};

bool isObjectKey(const std::string& k) {
    for (const char* key : kObjectKeys)
        if (k == key) return true;
    return false;
}

// Objects in objects and templates in templates, counted together: one cap for both.
thread_local int nesting = 0;
// Objects and components of the tree being built, templates included; counted from the
// outermost build, so a template repeated many times counts every copy.
thread_local size_t elements = 0;

// Increments before comparing, so a tree of exactly kMaxContentElements passes and the next
// element fails. The error names whatever place ctx holds, so callers set objectPath and field
// first.
void countElement(const LoadContext& ctx) {
    if (++elements > kMaxContentElements)
        ctx.fail(cat("the tree grows past ", kMaxContentElements,
                     " objects and components (templates included); content this large is refused"));
}
// Holds one level of depth for as long as it lives, also when an exception unwinds. A template
// takes two levels, one in Resources::build and one for its root in TreeBuilder::build: a template
// whose child is made from another template reaches level 5 at the inner root.
struct Nest {
    Nest(const std::string& file, const std::string& objectPath, const char* field) {
        // Tested before the increment: a constructor that throws gets no destructor call, so a
        // level counted first would never be given back.
        if (nesting >= kMaxContentNesting)
            throw ContentError(file, objectPath, field,
                               cat("objects and templates nest deeper than ", kMaxContentNesting,
                                   " levels (a template that contains itself?)"));
        ++nesting;
    }
    ~Nest() { --nesting; }
    // A copy would give the same level back twice.
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;
};
}  // namespace

Json readContentFile(const std::filesystem::path& file, const std::string& shownName) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ContentError(shownName, "", "", "the file cannot be read (" + file.string() + ")");
    std::error_code ec;
    // The size is looked at before the text is read into memory.
    if (const auto size = std::filesystem::file_size(file, ec); !ec && size > kMaxContentFileBytes)
        throw ContentError(
            shownName, "", "",
            cat("the file has ", size, " bytes; content files are at most ", kMaxContentFileBytes));
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    // Checked before parsing: the parsed tree is copied, compared and printed recursively.
    if (std::string deep = nestingProblem(text); !deep.empty()) throw ContentError(shownName, "", "", deep);
    try {
        return Json::parse(text, nullptr, true, /*ignore_comments=*/true);
    } catch (const Json::exception& e) {  // syntax errors and numbers such as 1e999
        throw ContentError(shownName, "", "", std::string("not valid JSON: ") + e.what());
    }
}

// The extension is appended as text, so a dot in the name survives: "UI/Menu.v2" gives
// "UI/Menu.v2.json". The path is not checked here; exists and templateJson call isSafeResourcePath
// first.
std::filesystem::path Resources::fileFor(std::string_view path, std::string_view extension) const {
    return world_.content().find(std::string(path) + std::string(extension));
}

bool Resources::exists(std::string_view path) const {
    return isSafeResourcePath(path) && std::filesystem::is_regular_file(fileFor(path));
}

// The returned reference stays good while nested templates are added, because std::map never moves
// its nodes; build relies on this. Failures are not cached, so a missing file is looked for again
// on the next call, while a parsed one is not read again.
const Json& Resources::templateJson(std::string_view path) {
    if (auto it = cache_.find(path); it != cache_.end()) return it->second;
    std::string shown = std::string(path) + ".json";
    if (!isSafeResourcePath(path)) throw ContentError(shown, "", "", "not a valid resource path");
    if (!std::filesystem::is_regular_file(fileFor(path)))
        throw ContentError(shown, "", "", "no such template under the content folder");
    Json j = readContentFile(fileFor(path), shown);
    if (!j.is_object()) throw ContentError(shown, "", "", "a template is one object, got " + jsonTypeName(j));
    return cache_.emplace(std::string(path), std::move(j)).first->second;
}

std::unique_ptr<Entity> Resources::build(std::string_view path) {
    // A template inside another tree is told it is loaded with that tree, after the
    // outer object's keys and overrides are set on it.
    const bool outermost = nesting == 0;
    // Has to come before the Nest below, which raises nesting. The TreeBuilder made after it then
    // sees a depth of at least 1 and leaves the count alone.
    if (nesting == 0) elements = 0;
    Nest nest(std::string(path) + ".json", "", "template");
    const Json& j = templateJson(path);
    TreeBuilder b(world_, std::string(path) + ".json");
    std::unique_ptr<Entity> root = b.build(j);
    Entity* r = root.get();
    // Each template binds its own references before it is handed to an outer tree, so "@A/B" in it
    // means the child A of its own root, wherever the instance ends up.
    b.bindAll([r](std::string_view p) -> Entity* {
        if (p.empty() || p == ".") return r;
        return r->find(p);
    });
    if (outermost) tellLoaded(*root);
    return root;
}

// Goes depth first, an object's components before its children. Both loops ask for the size again
// on each pass, so parts and children added by a hook are visited too.
void tellLoaded(Entity& e) {
    // By index: a hook may add parts (a model's nodes).
    for (size_t i = 0; i < e.components().size(); ++i) {
        Component& c = *e.components()[i];
        try {
            c.onLoad();
        } catch (const ContentError&) {
            // A content fault stops the load, while another exception is only logged and the
            // remaining hooks still run.
            throw;
        } catch (const std::exception& x) {
            logError("a load hook on \"", e.path(), "\" failed: ", x.what());
        }
    }
    for (size_t i = 0; i < e.childCount(); ++i)
        tellLoaded(*e.child(i));
}

// With nesting at 0, build takes itself for the outermost: it counts from zero and runs the load
// hooks at once. If the outer build stands at depth 3 with 120 elements, it finds 3 and 120 again
// afterwards, also when this build throws.
std::unique_ptr<Entity> Resources::buildApart(std::string_view path) {
    const int outerNesting = nesting;
    const size_t outerElements = elements;
    nesting = 0;
    struct Restore {
        int n;
        size_t e;
        ~Restore() {
            nesting = n;
            elements = e;
        }
    } restore{outerNesting, outerElements};
    return build(path);
}

// Sets reused so that instantiate can choose between placeAgain for a pooled tree and place for a
// new one.
std::unique_ptr<Entity> Resources::copyOf(std::string_view path, bool& reused) {
    std::unique_ptr<Entity> tree = pools_.take(path);
    reused = tree != nullptr;
    if (tree) return tree;
    tree = build(path);
    // None spare: this one is built now and joins the pool when it is removed.
    if (TemplatePool* pool = pools_.poolOf(path)) {
        tree->pool_ = pool;
        ++pool->built;
    }
    return tree;
}

Entity* Resources::instantiate(std::string_view path, Entity* parent) {
    bool reused = false;
    std::unique_ptr<Entity> tree = copyOf(path, reused);
    return reused ? world_.placeAgain(std::move(tree), parent) : world_.place(std::move(tree), parent);
}

Entity* Resources::instantiate(std::string_view path, Vec3 position, Quat rotation, Entity* parent) {
    bool reused = false;
    std::unique_ptr<Entity> tree = copyOf(path, reused);
    // Placed with its world transform set first, so onCreate sees where it stands.
    Entity* raw = tree.get();
    if (parent) {
        Transform& pt = parent->transform();
        // The world rotation is the parent's times the local one, so the local one is the parent's
        // inverse times the wanted one; for a unit quaternion the conjugate is that inverse. A
        // parent and a target both turned 90 degrees about Y give no local turn.
        raw->transform().setLocalRotation(pt.rotation().conjugate() * rotation);
        // Computed from the parent by hand because the tree is not attached yet. Under an
        // unrotated, unscaled parent at (10, 0, 0), a target of (12, 0, 0) becomes (2, 0, 0). The
        // scale stays as the tree has it.
        raw->transform().setLocalPosition(pt.inverseTransformPoint(position));
    } else {
        raw->transform().setLocalPosition(position);
        raw->transform().setLocalRotation(rotation);
    }
    return reused ? world_.placeAgain(std::move(tree), parent) : world_.place(std::move(tree), parent);
}

TreeBuilder::TreeBuilder(World& world, std::string file) : world_(world) {
    if (nesting == 0) elements = 0;  // a scene: all its roots count together
    ctx_.file = std::move(file);
    ctx_.world = &world;
}

// Also called for each child, so a stray exception is caught at the innermost object, while ctx_
// still names the field being read.
std::unique_ptr<Entity> TreeBuilder::build(const Json& object, const std::string& parentPath) {
    Nest nest(ctx_.file, parentPath, "children");
    try {
        return buildObject(object, parentPath);
    } catch (const ContentError&) {
        throw;
    } catch (const std::exception& e) {
        // Whatever a value's reader let through still names where it happened.
        ctx_.fail(std::string("cannot be read: ") + e.what());
    }
}

// Settles the name first, since error paths are made from it, then gets the entity from a template
// or makes an empty one, and lets applyObject put the remaining keys over it.
std::unique_ptr<Entity> TreeBuilder::buildObject(const Json& object, const std::string& parentPath) {
    if (!object.is_object()) {
        ctx_.objectPath = parentPath;
        ctx_.field = "children";
        ctx_.fail("expected an object, got " + jsonTypeName(object));
    }
    std::string name;
    if (auto it = object.find("name"); it != object.end()) {
        if (!it->is_string()) {
            ctx_.objectPath = parentPath;
            ctx_.field = "name";
            ctx_.fail("expected a string, got " + jsonTypeName(*it));
        }
        name = it->get<std::string>();
    }
    std::unique_ptr<Entity> e;
    bool fromTemplate = false;
    if (auto t = object.find("template"); t != object.end()) {
        ctx_.objectPath = parentPath.empty() ? name : parentPath + "/" + name;
        ctx_.field = "template";
        if (!t->is_string()) ctx_.fail("expected a template path, got " + jsonTypeName(*t));
        try {
            e = world_.resources().build(t->get<std::string>());
        } catch (const ContentError& err) {
            // The inner error already names the template's file and place; wrapping it adds the
            // object in this file that asked for the template.
            ctx_.fail(std::string("in template \"") + t->get<std::string>() + "\": " + err.what());
        }
        fromTemplate = true;
        // An unnamed instance takes the name of the template's root, which is why the path is
        // worked out again below: under "Menu" with a root called "Button" it becomes
        // "Menu/Button".
        if (name.empty()) name = e->name();
    } else {
        e = std::make_unique<Entity>(world_, name);
    }
    e->setName(name);
    std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    ctx_.objectPath = path;
    ctx_.field = "children";
    // The root of a template was already counted by the inner build, so an object made from a
    // template adds two for its root.
    countElement(ctx_);
    applyObject(*e, object, path, fromTemplate);
    return e;
}

// Keys are applied in the order items() yields them, and overrides act on the tree as it stands at
// that moment. For a template instance, components and children listed here are added to those the
// template brought.
void TreeBuilder::applyObject(Entity& e, const Json& o, const std::string& path, bool fromTemplate) {
    ctx_.objectPath = path;
    for (auto& [key, value] : o.items()) {
        ctx_.field = key;
        if (!isObjectKey(key))
            ctx_.fail(
                "unknown key (expected one of name, tag, layer, active, position, "
                "rotation, scale, components, children, template, overrides)");
        if (key == "tag") {
            std::string tag;
            FieldCodec<std::string>::read(value, tag, ctx_);
            e.setTag(tag);
        } else if (key == "layer") {
            int layer = 0;
            FieldCodec<int>::read(value, layer, ctx_);
            if (layer < 0 || layer > 31) ctx_.fail("a layer is 0 to 31, got " + value.dump());
            e.setLayer(layer);
        } else if (key == "active") {
            bool on = true;
            FieldCodec<bool>::read(value, on, ctx_);
            // Sets only the object's own flag; activeInTree_ stays false until the tree is placed
            // in a world.
            e.activeSelf_ = on;
        } else if (key == "position") {
            Vec3 p;
            FieldCodec<Vec3>::read(value, p, ctx_);
            e.transform().setLocalPosition(p);
        } else if (key == "rotation") {
            Quat q;
            FieldCodec<Quat>::read(value, q, ctx_);
            e.transform().setLocalRotation(q);
        } else if (key == "scale") {
            Vec3 s;
            FieldCodec<Vec3>::read(value, s, ctx_);
            e.transform().setLocalScale(s);
        } else if (key == "components") {
            if (!value.is_array()) ctx_.fail("expected an array of components, got " + jsonTypeName(value));
            // Limits this one array; components that came with a template are not included, but
            // countElement still counts them towards the whole tree.
            if (value.size() > kMaxContentComponents)
                ctx_.fail(cat(value.size(), " components; one object holds at most ", kMaxContentComponents));
            for (auto& block : value)
                applyComponent(e, block, path);
        } else if (key == "children") {
            if (!value.is_array()) ctx_.fail("expected an array of objects, got " + jsonTypeName(value));
            if (value.size() > kMaxContentChildren)
                ctx_.fail(cat(value.size(), " children; one object holds at most ", kMaxContentChildren));
            for (auto& child : value) {
                // The child's subtree is complete before it is linked to its parent, and a failure
                // on the way frees it through the unique_ptr.
                std::unique_ptr<Entity> c = build(child, path);
                c->parent_ = &e;
                e.children_.push_back(std::move(c));
            }
            // Building the children moved objectPath to theirs; without this, an error in a later
            // key would name the last object built.
            ctx_.objectPath = path;
        } else if (key == "overrides") {
            if (!fromTemplate) ctx_.fail("overrides belong to an object made from a template");
            applyOverrides(e, value, path);
        }
    }
}

void TreeBuilder::applyComponent(Entity& e, const Json& block, const std::string& path) {
    ctx_.objectPath = path;
    ctx_.field = "components";
    // The order of the tests matters: a const JSON object may only be indexed with a key it has.
    if (!block.is_object() || !block.contains("type") || !block["type"].is_string())
        ctx_.fail("a component is an object with a \"type\" name");
    std::string type = block["type"].get<std::string>();
    countElement(ctx_);
    const TypeInfo* info = TypeRegistry::find(type);
    if (!info) ctx_.fail("unknown component type \"" + type + "\"");
    if (!info->make) ctx_.fail("the component type \"" + type + "\" cannot be made from content");
    auto c = info->make();
    Component* raw = c.get();
    // The entity owns the component from here on, so raw stays usable while the fields are read.
    e.attach(std::move(c));
    for (auto& [key, value] : block.items()) {
        if (key == "type") continue;
        ctx_.field = type + "." + key;
        // Handled apart from the type table, because the flag belongs to the component itself.
        if (key == "enabled") {
            bool on = true;
            FieldCodec<bool>::read(value, on, ctx_);
            raw->enabled_ = on;
            continue;
        }
        const FieldInfo* f = info->findField(key);
        if (!f) ctx_.fail("unknown field of " + type);
        if (!f->read) ctx_.fail("the field is read-only");
        f->read(*raw, value, ctx_);
    }
}

// Splits at the first colon, then at the first dot after it. "Panel/Title:Label.text" finds the
// object Panel/Title, the component type Label and the field text; without a colon the target is
// the instance's root. With several components of one type, only the first can be reached.
void TreeBuilder::applyOverrides(Entity& e, const Json& overrides, const std::string& path) {
    if (!overrides.is_object()) ctx_.fail("expected an object of \"[Path:]Type.field\": value");
    for (auto& [key, value] : overrides.items()) {
        ctx_.objectPath = path;
        ctx_.field = "overrides." + key;
        std::string rest = key;
        Entity* target = &e;
        if (size_t colon = key.find(':'); colon != std::string::npos) {
            target = e.find(key.substr(0, colon));
            if (!target) ctx_.fail("no object \"" + key.substr(0, colon) + "\" inside the template");
            rest = key.substr(colon + 1);
        }
        size_t dot = rest.find('.');
        if (dot == std::string::npos) ctx_.fail("expected \"Type.field\"");
        std::string type = rest.substr(0, dot), field = rest.substr(dot + 1);
        Component* c = target->getByTypeName(type);
        if (!c) ctx_.fail("no " + type + " on \"" + target->path() + "\"");
        // Looked up on the type of the component found, not on the type named in the key: a key
        // that names a base type can set a field of the derived one.
        const FieldInfo* f = c->typeInfo()->findField(field);
        if (field == "enabled") {
            bool on = true;
            FieldCodec<bool>::read(value, on, ctx_);
            c->enabled_ = on;
            continue;
        }
        if (!f || !f->read) ctx_.fail("unknown or read-only field of " + type);
        // Read with the outer file's context, so a reference given in an override is resolved with
        // that file's references, not from the template's root.
        f->read(*c, value, ctx_);
    }
}

// Call it once the whole tree stands, so that a reference may point to an object built later.
// Errors use the place stored with each reference, as ctx_ has long moved on.
void TreeBuilder::bindAll(const std::function<Entity*(std::string_view)>& resolve) {
    for (auto& p : ctx_.pending) {
        Entity* target = resolve(p.path);
        if (!target)
            throw ContentError(ctx_.file, p.objectPath, p.field, "dangling reference \"@" + p.path + "\"");
        // An empty text means the target was accepted; otherwise it is the message to report.
        std::string err = p.bind(target);
        if (!err.empty()) throw ContentError(ctx_.file, p.objectPath, p.field, err);
    }
    // Keeps a second call from binding the same references again.
    ctx_.pending.clear();
}

}  // namespace eng
