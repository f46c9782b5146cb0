// Web pictures in a page: the browser's fetch does what libcurl does on the desktop (see
// web.cpp), under the same limits where a page can set them: http and https only, also after
// redirects; a total timeout; no cookies sent; the size counted as the bytes arrive; literal
// private and loopback addresses refused unless allowed. A page cannot see the address a name
// resolves to; the browser's own rules for private networks apply there.
#include <emscripten.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "platform/base/log.h"
#include "platform/pictures/web.h"

// In web_fetch.js, linked into the page's program.
extern "C" void scFetchStart(int id, const char* url, double timeoutMs, double cap, int maxRedirects,
                             int allowPrivate);

namespace eng {

namespace {
struct Arrival {
    bool ok = false;
    int status = 0;
    std::vector<uint8_t> body;
    std::string why;
};
// Filled by the browser between frames, taken by the owning WebImages at its next pump.
std::map<int, Arrival>& arrivals() {
    static std::map<int, Arrival> a;
    return a;
}
int nextId = 1;

void* key(int id) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(id));
}
}  // namespace

struct WebImages::Transfer {
    int id = 0;
    std::string url;
    std::weak_ptr<Lifeline> owner;
    bool owned = false;
    Done done;
};

WebImages::WebImages(World&) {}

WebImages::~WebImages() {
    abortAll();
}

void WebImages::onShutdown() {
    abortAll();
}

void WebImages::abortAll() {
    // A fetch still running answers into arrivals(); nobody takes it, so drop those too.
    for (auto& [k, t] : transfers_)
        arrivals().erase(t->id);
    transfers_.clear();
    failed_.clear();
}

void WebImages::fetch(std::string url, const std::shared_ptr<Lifeline>& owner, Done done) {
    auto refuse = [&](std::string_view why) {
        logWarning("image download refused (", why, "): ", shortUrl(url));
        failed_.push_back({owner, owner != nullptr, std::move(done), nullptr});
    };
    if (std::string_view why = refusal(url); !why.empty()) return refuse(why);

    auto t = std::make_unique<Transfer>();
    t->id = nextId++;
    t->url = std::move(url);
    t->owner = owner;
    t->owned = owner != nullptr;
    t->done = std::move(done);
    scFetchStart(t->id, t->url.c_str(), static_cast<double>(options_.totalTimeoutMs),
                 static_cast<double>(options_.limits.maxBytes), static_cast<int>(options_.maxRedirects),
                 options_.allowPrivateAddresses ? 1 : 0);
    transfers_.emplace(key(t->id), std::move(t));
}

void WebImages::pump() {
    std::vector<Finished> batch = std::exchange(failed_, {});
    for (auto it = transfers_.begin(); it != transfers_.end();) {
        auto a = arrivals().find(it->second->id);
        if (a == arrivals().end()) {
            ++it;
            continue;
        }
        Arrival got = std::move(a->second);
        arrivals().erase(a);
        std::unique_ptr<Transfer> t = std::move(it->second);
        it = transfers_.erase(it);
        ImagePtr image;
        std::string why = got.why;
        if (got.ok) image = decodeImage(got.body, options_.limits, &why);
        if (!image) logWarning("image download gave no picture (", why, "): ", shortUrl(t->url));
        batch.push_back({t->owner, t->owned, std::move(t->done), std::move(image)});
    }
    deliver(batch);
}

}  // namespace eng

extern "C" EMSCRIPTEN_KEEPALIVE void steelcity_fetch_done(int id, int ok, int status, uint8_t* body,
                                                          int length, char* why) {
    eng::Arrival a;
    a.ok = ok != 0;
    a.status = status;
    if (body) a.body.assign(body, body + length);
    if (why) a.why = why;
    std::free(body);
    std::free(why);
    eng::arrivals()[id] = std::move(a);
}
