#pragma once
// The one table per component type: its name, how to make it, its authored
// fields and its public operations. Content loading, the console and any
// inspector all read the same table.
//
//   class Timer : public eng::Component {
//   public:
//       float limit = 90;
//       void StartTimer();
//       static void describe(eng::Describe<Timer>& d) {
//           d.field("limit", &Timer::limit);
//           d.op("StartTimer", &Timer::StartTimer);
//       }
//   };
//   ENG_COMPONENT(Timer)   // in the .cpp
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/serialize.h"

namespace eng {

// The same object or component in another tree of the same shape: what a pooled
// copy's reference names, found from where the prototype's points. Null when `x`
// is not in `fromRoot`'s tree.
Entity* counterpartIn(const Entity* x, const Entity& fromRoot, Entity& toRoot);
Component* counterpartIn(const Component* x, const Entity& fromRoot, Entity& toRoot);

struct FieldInfo {
    std::string name;
    std::function<void(Component&, const Json&, LoadContext&)> read;  // null: read-only
    std::function<Json(const Component&)> write;
    // What a pooled object is set back by (null for a computed property): the value
    // traded with the same field of another component of the type, or copied from one;
    // a reference is pointed at the counterpart of what the other's names.
    std::function<void(Component&, Component&)> trade;
    std::function<void(Component& to, const Component& from, const Entity& fromRoot, Entity& toRoot)> copy;
};

struct OpInfo {
    std::string name;
    size_t arity = 0;
    // Arguments arrive as JSON values; the result is JSON (null for none). Throws
    // std::invalid_argument naming the bad argument.
    std::function<Json(Component&, const std::vector<Json>&)> call;
};

struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> make;  // null for abstract types
    // Ends a component and makes it afresh in the same place, keeping its lifeline;
    // for a type with resetForReuse() (one whose runtime lists keep their room), that instead.
    std::function<void(Component&)> remake;
    bool reusesItself = false;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;
    const TypeInfo* base = nullptr;

    const FieldInfo* findField(std::string_view n) const;
    const OpInfo* findOp(std::string_view n) const;
    bool isA(std::string_view typeName) const;
};

class TypeRegistry {
  public:
    static const TypeInfo* find(std::string_view name);
    static const TypeInfo* find(std::type_index type);
    static std::vector<const TypeInfo*> all();
    template <class T>
    static bool add(const char* name);
    // The entry for a type with its table filled in; used while describing a derived type.
    static const TypeInfo* described(std::type_index type);

  private:
    static TypeInfo& insert(std::string name, std::type_index type, std::function<void(TypeInfo&)> describe);
};

namespace detail {
template <class V>
struct IsRef : std::false_type {};
template <class U>
struct IsRef<Ref<U>> : std::true_type {};

template <class T, class V>
void reuseField(FieldInfo& f, V T::*member) {
    if constexpr (std::is_copy_assignable_v<V> && std::is_swappable_v<V>) {
        f.trade = [member](Component& a, Component& b) {
            using std::swap;
            swap(static_cast<T&>(a).*member, static_cast<T&>(b).*member);
        };
        f.copy = [member](Component& to, const Component& from, const Entity& fromRoot, Entity& toRoot) {
            V& dst = static_cast<T&>(to).*member;
            const V& src = static_cast<const T&>(from).*member;
            if constexpr (IsRef<V>::value) {
                auto* at = src.get();
                using P = std::remove_pointer_t<decltype(at)>;
                if constexpr (std::is_same_v<P, Entity>)
                    dst.pointAt(counterpartIn(at, fromRoot, toRoot), src);
                else
                    dst.pointAt(
                        static_cast<P*>(counterpartIn(static_cast<const Component*>(at), fromRoot, toRoot)),
                        src);
            } else {
                dst = src;
            }
        };
    }
}

template <class A>
A argFrom(const Json& j, size_t index) {
    using D = std::decay_t<A>;
    try {
        if constexpr (std::is_same_v<D, bool>) {
            if (j.is_boolean()) return j.get<bool>();
        } else if constexpr (std::is_integral_v<D>) {
            if (j.is_number_integer()) return j.get<D>();
        } else if constexpr (std::is_floating_point_v<D>) {
            if (j.is_number()) return j.get<D>();
        } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) {
            if (j.is_string()) return j.get_ref<const std::string&>();
        } else {
            D v{};
            LoadContext c;
            c.deferred = false;
            FieldCodec<D>::read(j, v, c);
            return v;
        }
    } catch (const std::exception& e) {
        throw std::invalid_argument("argument " + std::to_string(index + 1) + ": " + e.what());
    }
    throw std::invalid_argument("argument " + std::to_string(index + 1) + " has the wrong type (" +
                                jsonTypeName(j) + ")");
}

template <class R>
Json resultToJson(R&& r) {
    using D = std::decay_t<R>;
    if constexpr (std::is_same_v<D, Json>)
        return r;
    else if constexpr (std::is_arithmetic_v<D> || std::is_same_v<D, std::string>)
        return Json(r);
    else
        return FieldCodec<D>::write(r);
}

template <class R, class... A, class T, class F, size_t... I>
Json callWith(T& self, F fn, const std::vector<Json>& args, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
        std::invoke(fn, self, argFrom<A>(args[I], I)...);
        return nullptr;
    } else {
        return resultToJson(std::invoke(fn, self, argFrom<A>(args[I], I)...));
    }
}
}  // namespace detail

template <class T>
class Describe {
  public:
    explicit Describe(TypeInfo& info) : info_(info) {}

    // Inherit the fields and operations of a registered base type.
    template <class B>
    void base() {
        const TypeInfo* b = TypeRegistry::described(typeid(B));
        if (!b) return;
        info_.base = b;
        for (auto& f : b->fields)
            info_.fields.push_back(f);
        for (auto& o : b->ops)
            info_.ops.push_back(o);
    }

    template <class V>
    void field(std::string name, V T::*member) {
        FieldInfo f;
        f.name = std::move(name);
        f.read = [member](Component& c, const Json& j, LoadContext& ctx) {
            FieldCodec<V>::read(j, static_cast<T&>(c).*member, ctx);
            c.noteChange();
        };
        f.write = [member](const Component& c) {
            return FieldCodec<V>::write(static_cast<const T&>(c).*member);
        };
        detail::reuseField(f, member);
        replaceOrAdd(info_.fields, std::move(f));
    }

    // A number that content and the console may set only from `lo` to `hi`: one that
    // indexes a table or sizes a buffer. Anything else is refused naming the field.
    template <class V>
    requires std::is_arithmetic_v<V>
    void field(std::string name, V T::*member, V lo, V hi) {
        FieldInfo f;
        f.name = std::move(name);
        f.read = [member, lo, hi](Component& c, const Json& j, LoadContext& ctx) {
            V v{};
            FieldCodec<V>::read(j, v, ctx);
            if (!(v >= lo && v <= hi))
                ctx.fail("expected a number from " + Json(lo).dump() + " to " + Json(hi).dump() + ", got " +
                         j.dump());
            static_cast<T&>(c).*member = v;
            c.noteChange();
        };
        f.write = [member](const Component& c) {
            return FieldCodec<V>::write(static_cast<const T&>(c).*member);
        };
        detail::reuseField(f, member);
        replaceOrAdd(info_.fields, std::move(f));
    }

    // A computed value: read through a getter, written (when given) through a setter.
    template <class G, class S = std::nullptr_t>
    void property(std::string name, G getter, S setter = nullptr) {
        FieldInfo f;
        f.name = std::move(name);
        using V = std::decay_t<decltype((std::declval<T&>().*getter)())>;
        f.write = [getter](const Component& c) {
            return detail::resultToJson((const_cast<T&>(static_cast<const T&>(c)).*getter)());
        };
        if constexpr (!std::is_same_v<S, std::nullptr_t>) {
            f.read = [setter](Component& c, const Json& j, LoadContext& ctx) {
                V v{};
                FieldCodec<V>::read(j, v, ctx);
                (static_cast<T&>(c).*setter)(v);
                c.noteChange();
            };
        }
        replaceOrAdd(info_.fields, std::move(f));
    }

    template <class R, class... A>
    void op(std::string name, R (T::*fn)(A...)) {
        opImpl<R, A...>(std::move(name), fn);
    }
    template <class R, class... A>
    void op(std::string name, R (T::*fn)(A...) const) {
        opImpl<R, A...>(std::move(name), fn);
    }

  private:
    template <class R, class... A, class F>
    void opImpl(std::string name, F fn) {
        OpInfo o;
        o.name = std::move(name);
        o.arity = sizeof...(A);
        o.call = [fn](Component& c, const std::vector<Json>& args) -> Json {
            if (args.size() != sizeof...(A))
                throw std::invalid_argument("expected " + std::to_string(sizeof...(A)) +
                                            " argument(s), got " + std::to_string(args.size()));
            // An operation may change anything of its object.
            c.noteChange();
            return detail::callWith<R, A...>(static_cast<T&>(c), fn, args, std::index_sequence_for<A...>{});
        };
        replaceOrAdd(info_.ops, std::move(o));
    }

    template <class V>
    static void replaceOrAdd(std::vector<V>& list, V item) {
        for (auto& e : list)
            if (e.name == item.name) {
                e = std::move(item);
                return;
            }
        list.push_back(std::move(item));
    }
    TypeInfo& info_;
};

// Registration only records the type; tables are filled on first use, when every
// translation unit has registered, so a derived type can inherit its base's table.
template <class T>
bool TypeRegistry::add(const char* name) {
    TypeInfo& info = insert(name, typeid(T), [](TypeInfo& i) {
        if constexpr (requires(Describe<T> & d) { T::describe(d); }) {
            Describe<T> d(i);
            T::describe(d);
        }
    });
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
        info.make = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
        if constexpr (requires(T & t) { t.resetForReuse(); }) {
            info.reusesItself = true;
            info.remake = [](Component& c) {
                static_cast<T&>(c).resetForReuse();
                c.restartLifecycle();
            };
        } else {
            info.remake = [](Component& c) noexcept {
                T& t = static_cast<T&>(c);
                std::shared_ptr<Lifeline> life = c.lifeline();
                t.~T();
                Component::adoptLifeline(std::move(life));
                new (&t) T();
            };
        }
    }
    return true;
}

}  // namespace eng

#define ENG_CAT_INNER(a, b) a##b
#define ENG_CAT(a, b) ENG_CAT_INNER(a, b)
// Registers a component type under its C++ name; a derived type calls
// d.base<Base>() in its describe() to inherit the base's fields and operations.
#define ENG_COMPONENT(T) \
    [[maybe_unused]] static const bool ENG_CAT(engRegistered_, __COUNTER__) = ::eng::TypeRegistry::add<T>(#T);
