#pragma once
// How authored values are read from and written to JSON. Each field type has a
// FieldCodec; services add codecs for their own types (sound clips, sprites).
#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/handle.h"
#include "platform/base/math.h"
#include "platform/scene/entity.h"

namespace eng {

using Json = nlohmann::json;

// A content fault: names the file, the object path and the field, and what was expected.
class ContentError : public std::runtime_error {
  public:
    ContentError(std::string file, std::string objectPath, std::string field, const std::string& what);
    const std::string& file() const { return file_; }
    const std::string& objectPath() const { return objectPath_; }
    const std::string& field() const { return field_; }

  private:
    std::string file_, objectPath_, field_;
};

// Where a value is being read: for error messages and for references that are
// bound once the whole tree exists.
struct LoadContext {
    std::string file;
    std::string objectPath;
    std::string field;
    // Resolves "@A/B" to an object; set by the tree builder (scene roots or the template root).
    std::function<Entity*(std::string_view)> resolve;
    struct PendingRef {
        std::string path;
        std::string objectPath, field;
        std::function<std::string(Entity*)> bind;  // returns an error text, empty when bound
    };
    std::vector<PendingRef> pending;
    World* world = nullptr;

    [[noreturn]] void fail(const std::string& what) const {
        throw ContentError(file, objectPath, field, what);
    }
    // Outside a load (the console's `set`) references bind at once.
    bool deferred = true;
    void bindRef(std::string path, std::function<std::string(Entity*)> bind);
};

template <class T, class Enable = void>
struct FieldCodec;  // read(const Json&, T&, LoadContext&), write(const T&) -> Json

// Enumerations are authored by name: specialise EnumNames<E> with a table.
template <class E>
struct EnumNames;  // static constexpr std::pair<const char*, E> table[] = {...};

std::string jsonTypeName(const Json& j);

// How deep content may nest: JSON arrays and objects in one file, objects in objects and
// templates in templates. Far above what any authored file needs, far below the stack.
constexpr int kMaxContentNesting = 64;
// How much one object, one file and one built tree (a scene, or a template instance with
// the templates inside it) may hold. Authored content stays far below (the largest scene
// has 140 children on one object, 7 components on one object); a hostile file is refused
// before it takes minutes or gigabytes to build.
constexpr size_t kMaxContentChildren = 4096;    // children of one object, objects of one scene
constexpr size_t kMaxContentComponents = 256;   // components of one object
constexpr size_t kMaxContentElements = 200000;  // objects and components of one built tree
constexpr size_t kMaxContentFileBytes = 16u << 20;
// Empty when `text` nests at most `maxDepth` arrays and objects, else where it goes deeper
// ("line L, column C"). Scans without recursion, so any input is safe to check before a parse.
std::string nestingProblem(std::string_view text, int maxDepth = kMaxContentNesting, bool comments = true);
// A JSON number as a float; nullopt when it is not finite as a float (1e39, 1e999).
std::optional<float> jsonFloat(const Json& j);
// The shortest decimal that reads back as the same float: 0.1f is written 0.1,
// not 0.10000000149011612.
double floatForJson(float f);

template <>
struct FieldCodec<bool> {
    static void read(const Json& j, bool& v, LoadContext& c) {
        if (!j.is_boolean()) c.fail("expected true or false, got " + jsonTypeName(j));
        v = j.get<bool>();
    }
    static Json write(bool v) { return v; }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static void read(const Json& j, T& v, LoadContext& c) {
        using Limits = std::numeric_limits<T>;
        if (j.is_number_float()) {
            // 3.0 is accepted as 3; 3.5 is not an integer. The range is checked before any cast.
            const double d = j.get<double>();
            if (!(d >= static_cast<double>(Limits::min()) && d < static_cast<double>(Limits::max()) + 1.0))
                c.fail("expected an integer from " + std::to_string(Limits::min()) + " to " +
                       std::to_string(Limits::max()) + ", got " + j.dump());
            if (d != std::trunc(d)) c.fail("expected an integer, got " + jsonTypeName(j));
            v = static_cast<T>(d);
            return;
        }
        if (!j.is_number_integer()) c.fail("expected an integer, got " + jsonTypeName(j));
        const bool fits = j.is_number_unsigned() ? std::in_range<T>(j.get<unsigned long long>())
                                                 : std::in_range<T>(j.get<long long>());
        if (!fits)
            c.fail("expected an integer from " + std::to_string(Limits::min()) + " to " +
                   std::to_string(Limits::max()) + ", got " + j.dump());
        v = j.get<T>();
    }
    static Json write(T v) { return v; }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static void read(const Json& j, T& v, LoadContext& c) {
        if (!j.is_number()) c.fail("expected a number, got " + jsonTypeName(j));
        if constexpr (std::is_same_v<T, float>) {
            std::optional<float> f = jsonFloat(j);
            if (!f) c.fail("the number " + j.dump() + " is out of range");
            v = *f;
        } else {
            v = j.get<T>();
        }
    }
    static Json write(T v) {
        if constexpr (std::is_same_v<T, float>)
            return floatForJson(v);
        else
            return v;
    }
};

template <>
struct FieldCodec<std::string> {
    static void read(const Json& j, std::string& v, LoadContext& c) {
        if (!j.is_string()) c.fail("expected a string, got " + jsonTypeName(j));
        v = j.get<std::string>();
    }
    static Json write(const std::string& v) { return v; }
};

template <>
struct FieldCodec<Vec2> {
    static void read(const Json& j, Vec2& v, LoadContext& c);
    static Json write(Vec2 v) { return Json::array({floatForJson(v.x), floatForJson(v.y)}); }
};
template <>
struct FieldCodec<Vec3> {
    static void read(const Json& j, Vec3& v, LoadContext& c);
    static Json write(Vec3 v) {
        return Json::array({floatForJson(v.x), floatForJson(v.y), floatForJson(v.z)});
    }
};
// Rotations are authored as Euler angles in degrees.
template <>
struct FieldCodec<Quat> {
    static void read(const Json& j, Quat& v, LoadContext& c);
    static Json write(Quat v);
};
// Colours as [r, g, b] or [r, g, b, a] in 0..1, or "#RRGGBB" / "#RRGGBBAA".
template <>
struct FieldCodec<Color> {
    static void read(const Json& j, Color& v, LoadContext& c);
    static Json write(Color v) {
        return Json::array({floatForJson(v.r), floatForJson(v.g), floatForJson(v.b), floatForJson(v.a)});
    }
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static void read(const Json& j, E& v, LoadContext& c) {
        if (j.is_string()) {
            for (auto& [name, value] : EnumNames<E>::table)
                if (j.get<std::string>() == name) {
                    v = value;
                    return;
                }
        }
        std::string names;
        for (auto& [name, value] : EnumNames<E>::table)
            names += std::string(names.empty() ? "" : ", ") + name;
        c.fail("expected one of " + names + ", got " + j.dump());
    }
    static Json write(E v) {
        for (auto& [name, value] : EnumNames<E>::table)
            if (value == v) return name;
        return static_cast<long long>(v);
    }
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static void read(const Json& j, std::vector<T>& v, LoadContext& c) {
        if (!j.is_array()) c.fail("expected an array, got " + jsonTypeName(j));
        // Sized first: references bind to elements in place after the load.
        v.clear();
        v.resize(j.size());
        std::string base = c.field;
        for (size_t i = 0; i < j.size(); ++i) {
            c.field = base + "[" + std::to_string(i) + "]";
            FieldCodec<T>::read(j[i], v[i], c);
        }
        c.field = base;
    }
    static Json write(const std::vector<T>& v) {
        Json a = Json::array();
        for (auto& e : v)
            a.push_back(FieldCodec<T>::write(e));
        return a;
    }
};

// A reference to an object, or to a component on it, authored as "@Path/To/Object".
template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(T* t) : h_(t) {}
    T* get() const { return h_.get(); }
    T* operator->() const { return h_.get(); }
    T& operator*() const { return *h_.get(); }
    explicit operator bool() const { return h_.get() != nullptr; }
    Ref& operator=(T* t) {
        h_ = Handle<T>(t);
        path_.clear();
        return *this;
    }
    const std::string& path() const { return path_; }
    void setPath(std::string p) { path_ = std::move(p); }
    Handle<T>& handle() { return h_; }
    // Names `t` under the path `like` was authored with (a pooled copy's reference).
    void pointAt(T* t, const Ref& like) {
        h_ = Handle<T>(t);
        path_ = like.path_;
    }

  private:
    Handle<T> h_;
    std::string path_;
};

// "@" and the object's path, as a reference is authored. Built out of line: GCC 12 warns
// falsely (-Wrestrict) on a "@" + path inlined into every field writer.
std::string describeRefTarget(const Entity* e);

template <class T>
struct FieldCodec<Ref<T>> {
    static void read(const Json& j, Ref<T>& v, LoadContext& c) {
        if (j.is_null()) {
            v = nullptr;
            return;
        }
        if (!j.is_string() || j.get<std::string>().empty() || j.get<std::string>()[0] != '@')
            c.fail("expected a reference \"@Path/To/Object\" or null, got " + j.dump());
        std::string path = j.get<std::string>().substr(1);
        v.setPath(path);
        Ref<T>* target = &v;
        c.bindRef(path, [target, path](Entity* e) -> std::string {
            if constexpr (std::is_same_v<T, Entity>) {
                target->handle() = Handle<Entity>(e);
            } else {
                T* comp = e->get<T>();
                if (!comp) return "the object \"" + path + "\" has no component of the referenced type";
                target->handle() = Handle<T>(comp);
            }
            target->setPath(path);
            return {};
        });
    }
    static Json write(const Ref<T>& v) {
        if (!v.get()) return nullptr;
        return describeRefTarget(entityOf(v.get()));
    }

  private:
    static const Entity* entityOf(const T* t) {
        if constexpr (std::is_same_v<T, Entity>)
            return t;
        else
            return &t->entity();
    }
};

// A template path such as "UI/Canvas" or "Prefabs/Rocket", instantiated on demand.
struct TemplateRef {
    std::string path;
    bool empty() const { return path.empty(); }
};
template <>
struct FieldCodec<TemplateRef> {
    static void read(const Json& j, TemplateRef& v, LoadContext& c);
    static Json write(const TemplateRef& v) { return v.path.empty() ? Json() : Json(v.path); }
};

}  // namespace eng
