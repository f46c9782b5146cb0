#pragma once
// An operation of a component bound in content, run when a UI event fires:
//   {"target": "@Canvas/Menu", "call": "MainPanel.OnPlay", "args": [1]}
// The type and operation are checked when the content loads, the target when
// the call runs (it may have been removed since).
#include <string>
#include <vector>

#include "platform/scene/serialize.h"

namespace eng {

struct BoundCall {
    Ref<Entity> target;
    std::string type;
    std::string op;
    std::vector<Json> args;
};

// Runs the call; a missing target, component or a failing operation is logged.
bool runBoundCall(const BoundCall& call);
void runBoundCalls(const std::vector<BoundCall>& calls);

template <>
struct FieldCodec<BoundCall> {
    static void read(const Json& j, BoundCall& v, LoadContext& c);
    static Json write(const BoundCall& v);
};

}  // namespace eng
