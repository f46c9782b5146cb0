/*
 * Carries strings between the game and the page's JavaScript in both directions. Requests leave
 * through scHostCall; answers enter through the exported function, which posts them to the host
 * link of the world set by setMessageTarget.
 */
#include "shell/web/web_host.h"

#include <emscripten.h>

#include <string>
#include <utility>

#include "platform/base/log.h"
#include "platform/device/host_bridge.h"
#include "platform/scene/world.h"

// A host that throws is the host's fault; the game goes on, as the outbound call never fails.
// clang-format off
EM_JS(int, scHostCall, (const char* method, const char* parameter), {
    var host = globalThis.SteelCityHost;
    if (!host || typeof host.call !== 'function') return 0;
    try {
        host.call(UTF8ToString(method), UTF8ToString(parameter));
    } catch (e) {
        // A throw still returns 1, so WebHost::call does not take it for a missing host.
        console.warn('SteelCityHost.call(' + UTF8ToString(method) + ') threw: ' + e);
    }
    return 1;
});
// clang-format on

namespace shell::web {

namespace {
// Not owned: it must be reset before that world is destroyed.
eng::World* target = nullptr;
}  // namespace

void WebHost::call(std::string_view method, std::string_view parameter) {
    // A string_view need not end in a zero byte, which UTF8ToString relies on, hence the copies.
    const std::string m(method), p(parameter);
    if (!scHostCall(m.c_str(), p.c_str())) {
        static bool told = false;
        if (!std::exchange(told, true))
            eng::logWarning("web: the page has no SteelCityHost; requests go nowhere");
    }
}

void setMessageTarget(eng::World* world) {
    target = world;
}

}  // namespace shell::web

extern "C" EMSCRIPTEN_KEEPALIVE void steelcity_host_message(const char* message, const char* argument) {
    if (!shell::web::target) {
        eng::logWarning("web: host message ", message ? message : "", " before the game started; dropped");
        return;
    }
    shell::web::target->service<eng::HostLink>().post(message ? message : "", argument ? argument : "");
}
