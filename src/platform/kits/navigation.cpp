/*
 * Finds a walkable or drivable route as a list of points, over a graph of hand-linked points. A
 * free straight line is answered at once; otherwise the graph is built anew for the call, both
 * ends are tied to points in sight, and a shortest-path search joins them. Sight is tested for the
 * direct line and the two end legs, while links between points are taken as passable.
 */
#include "platform/kits/navigation.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <unordered_map>

#include "platform/physics/physics.h"
#include "platform/scene/entity.h"
#include "platform/scene/world.h"

namespace eng {

void NavPoint::describe(Describe<NavPoint>& d) {
    d.field("links", &NavPoint::links);
    d.field("road", &NavPoint::road);
}

// Sweeps a sphere of radius clearance between the two places, both raised by height. Places less
// than 0.001 apart count as clear, which also avoids dividing by a near-zero length.
bool clearBetween(World& world, Vec3 from, Vec3 to, const PathQuery& q) {
    Vec3 a = from + Vec3{0, q.height, 0}, b = to + Vec3{0, q.height, 0};
    Vec3 d = b - a;
    const float len = d.length();
    if (len < 1e-3f) return true;
    QueryFilter f;
    f.ignore = q.ignore;
    return !world.service<Physics>().castSphere(a, q.clearance, d * (1 / len), len, f);
}

namespace {

struct Graph {
    std::vector<Entity*> nodes;
    std::vector<std::vector<int>> next;
};

// Numbers the points first and links them in a second pass, because a link may name a point that
// comes later in the list.
Graph build(World& world, bool driving) {
    Graph g;
    std::unordered_map<const Entity*, int> index;
    for (NavPoint* p : world.findAll<NavPoint>()) {
        if (driving && !p->road) continue;
        index.emplace(&p->entity(), static_cast<int>(g.nodes.size()));
        g.nodes.push_back(&p->entity());
    }
    g.next.resize(g.nodes.size());
    for (size_t i = 0; i < g.nodes.size(); ++i)
        for (const Ref<Entity>& l : g.nodes[i]->get<NavPoint>()->links) {
            auto it = index.find(l.get());
            // Drops links to itself, unset links and links to objects that are not in the graph,
            // such as points off the road when driving.
            if (it == index.end() || it->second == static_cast<int>(i)) continue;
            // A link set on one side works both ways. If both sides name each other the edge is
            // stored twice, which does not change the result.
            g.next[i].push_back(it->second);
            g.next[static_cast<size_t>(it->second)].push_back(static_cast<int>(i));
        }
    return g;
}

// The points in sight of `at`, nearest first (only the nearest few are tried: sight checks cost).
std::vector<int> inSight(World& world, const Graph& g, Vec3 at, const PathQuery& q) {
    std::vector<int> order(g.nodes.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    auto dist = [&](int i) {
        return (g.nodes[static_cast<size_t>(i)]->transform().position() - at).lengthSquared();
    };
    std::sort(order.begin(), order.end(), [&](int a, int b) { return dist(a) < dist(b); });
    std::vector<int> out;
    // Stops after 12 tries or 4 hits, so an empty result means that none of the 12 nearest could
    // be seen.
    for (size_t k = 0; k < order.size() && k < 12 && out.size() < 4; ++k)
        if (clearBetween(world, at, g.nodes[static_cast<size_t>(order[k])]->transform().position(), q))
            out.push_back(order[k]);
    return out;
}

}  // namespace

// The result leaves out `from` and ends with `to`; it is empty when no route is found.
std::vector<Vec3> findPath(World& world, Vec3 from, Vec3 to, const PathQuery& q) {
    if (clearBetween(world, from, to, q)) return {to};
    Graph g = build(world, q.driving);
    std::vector<int> starts = inSight(world, g, from, q), ends = inSight(world, g, to, q);
    if (starts.empty() || ends.empty()) return {};
    auto pos = [&](int i) { return g.nodes[static_cast<size_t>(i)]->transform().position(); };
    // Dijkstra from every start at once, each costing the leg to it; the goal costs the leg from its end.
    const size_t n = g.nodes.size();
    std::vector<float> cost(n, 1e30f);
    std::vector<int> prev(n, -1);
    using Item = std::pair<float, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    for (int s : starts) {
        const float c = (pos(s) - from).length();
        if (c < cost[static_cast<size_t>(s)]) cost[static_cast<size_t>(s)] = c, open.push({c, s});
    }
    while (!open.empty()) {
        auto [c, i] = open.top();
        open.pop();
        // An entry is not removed from the queue when a cheaper way to its point turns up, so
        // outdated ones are skipped here.
        if (c > cost[static_cast<size_t>(i)]) continue;
        for (int j : g.next[static_cast<size_t>(i)]) {
            const float cj = c + (pos(j) - pos(i)).length();
            if (cj < cost[static_cast<size_t>(j)]) {
                cost[static_cast<size_t>(j)] = cj;
                prev[static_cast<size_t>(j)] = i;
                open.push({cj, j});
            }
        }
    }
    int best = -1;
    float bestCost = 1e30f;
    for (int e : ends) {
        // The last leg counts too: an end reached at 10 with 5 to go beats one reached at 8 with 9
        // to go. Unreached ends stay at the huge starting cost and are not chosen.
        const float c = cost[static_cast<size_t>(e)] + (to - pos(e)).length();
        if (c < bestCost) bestCost = c, best = e;
    }
    if (best < 0 || bestCost >= 1e29f) return {};
    std::vector<Vec3> out{to};
    // Follows the predecessors back from the chosen end; a start has -1 and ends the walk. The
    // list is therefore built goal first and reversed afterwards.
    for (int i = best; i >= 0; i = prev[static_cast<size_t>(i)])
        out.push_back(pos(i));
    std::reverse(out.begin(), out.end());
    return out;
}

ENG_COMPONENT(NavPoint)

}  // namespace eng
