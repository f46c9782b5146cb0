/*
 * Turns a JSON binding into a target reference, a type name, an operation name and arguments, and
 * later runs it against the live scene. Reading checks the type, the operation and the argument
 * count against the type registry, while the target and its component are looked up afresh on each
 * run. A call that cannot run, or whose operation throws a standard exception, is logged and
 * returns false, so the calls after it in a list still go ahead.
 */
#include "platform/ui/bound_call.h"

#include "platform/base/log.h"
#include "platform/scene/types.h"

namespace eng {

bool runBoundCall(const BoundCall& call) {
    Entity* e = call.target.get();
    if (!e) {
        logWarning("bound call ", call.type, ".", call.op, ": its target \"@", call.target.path(),
                   "\" is gone");
        return false;
    }
    Component* c = e->getByTypeName(call.type);
    // No component, no type info and an unknown operation name all end as a null op, so one check
    // covers the three.
    const OpInfo* op = c && c->typeInfo() ? c->typeInfo()->findOp(call.op) : nullptr;
    if (!op) {
        logWarning("bound call: \"", e->path(), "\" has no ", call.type, " with an operation ", call.op);
        return false;
    }
    try {
        op->call(*c, call.args);
    } catch (const std::exception& ex) {
        logError("bound call ", call.type, ".", call.op, " on \"", e->path(), "\" failed: ", ex.what());
        return false;
    }
    return true;
}

void runBoundCalls(const std::vector<BoundCall>& calls) {
    // Copied: a call may remove the object that holds the list.
    std::vector<BoundCall> copy = calls;
    for (auto& c : copy)
        runBoundCall(c);
}

void FieldCodec<BoundCall>::read(const Json& j, BoundCall& v, LoadContext& c) {
    if (!j.is_object() || !j.contains("target") || !j.contains("call"))
        c.fail("expected {\"target\": \"@Path\", \"call\": \"Type.Operation\", \"args\": [...]}, got " +
               j.dump());
    for (auto& [key, value] : j.items())
        if (key != "target" && key != "call" && key != "args")
            c.fail("unknown key \"" + key + "\" in a bound call (expected target, call, args)");
    const Json& call = j["call"];
    std::string text = call.is_string() ? call.get<std::string>() : std::string();
    // The first dot splits the text: "A.b.c" gives type "A" and operation "b.c". A value that is
    // not a string was read as empty text and is refused here too.
    size_t dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == text.size())
        c.fail("expected \"call\": \"Type.Operation\", got " + call.dump());
    v.type = text.substr(0, dot);
    v.op = text.substr(dot + 1);
    // v may already hold arguments from an earlier read; without this the new ones would be added
    // behind them.
    v.args.clear();
    if (j.contains("args")) {
        if (!j["args"].is_array()) c.fail("expected \"args\" to be an array, got " + jsonTypeName(j["args"]));
        for (auto& a : j["args"])
            v.args.push_back(a);
    }
    const TypeInfo* t = TypeRegistry::find(v.type);
    // fail must not return: t, and op below, are dereferenced right after their checks.
    if (!t) c.fail("unknown component type \"" + v.type + "\" in a bound call");
    const OpInfo* op = t->findOp(v.op);
    if (!op) c.fail(v.type + " has no operation \"" + v.op + "\"");
    if (op->arity != v.args.size())
        c.fail(cat(v.type, ".", v.op, " takes ", op->arity, " argument(s), the call gives ", v.args.size()));
    FieldCodec<Ref<Entity>>::read(j["target"], v.target, c);
}

Json FieldCodec<BoundCall>::write(const BoundCall& v) {
    Json j;
    j["target"] = FieldCodec<Ref<Entity>>::write(v.target);
    j["call"] = v.type + "." + v.op;
    j["args"] = v.args;
    return j;
}

}  // namespace eng
