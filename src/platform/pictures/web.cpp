/*
 * Downloads pictures through libcurl a step per frame and hands the decoded pixels to callbacks.
 * fetch checks the address, sets up an easy handle and keeps its Transfer in transfers_; pump lets
 * curl advance, takes out the finished transfers, decodes their bodies and passes the batch to
 * deliver. Refused requests wait in failed_ and leave through the same batch. libcurl is opened at
 * run time, and without it a fetch ends as a refusal.
 */
#include "platform/pictures/web.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "platform/base/log.h"

namespace eng {

namespace {

// Takes the bytes in network order, so a[0] is the first number of the dotted form. The masks
// cover ranges that end inside a byte: 172.16 to 172.31 (20 & 0xF0 is 16, 32 & 0xF0 is 32) and
// 100.64 to 100.127. From 224 up lie multicast, reserved and broadcast addresses.
bool isPrivateV4(const uint8_t a[4]) {
    return a[0] == 0 || a[0] == 10 || a[0] == 127 || (a[0] == 169 && a[1] == 254) ||
           (a[0] == 172 && (a[1] & 0xF0) == 16) || (a[0] == 192 && a[1] == 168) ||
           (a[0] == 100 && (a[1] & 0xC0) == 64) || a[0] >= 224;
}

bool isPrivateAddress(const sockaddr* sa) {
    if (sa->sa_family == AF_INET) {
        uint8_t a[4];
        std::memcpy(a, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, 4);
        return isPrivateV4(a);
    }
    if (sa->sa_family == AF_INET6) {
        uint8_t a[16];
        std::memcpy(a, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, 16);
        static constexpr uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        if (std::memcmp(a, kMapped, 12) == 0) return isPrivateV4(a + 12);
        bool zeroHead = std::all_of(a, a + 15, [](uint8_t b) { return b == 0; });
        if (zeroHead && (a[15] == 0 || a[15] == 1)) return true;  // :: and ::1
        // In order: unique local fc00::/7 (first byte FC or FD), link-local fe80::/10 and
        // multicast ff00::/8.
        return (a[0] & 0xFE) == 0xFC || (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) || a[0] == 0xFF;
    }
    return true;  // nothing but IP
}

// curl calls this for a connection's socket once the name is resolved, also after a redirect, so
// the check sees the numeric address where a test of the URL would see just a name.
// CURL_SOCKET_BAD makes that connection attempt fail.
curl_socket_t openPublicSocket(void*, curlsocktype, curl_sockaddr* address) {
    // The length is checked first because isPrivateAddress reads a whole sockaddr_in or
    // sockaddr_in6.
    size_t need = address->family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (address->addrlen < need || isPrivateAddress(&address->addr)) return CURL_SOCKET_BAD;
    return socket(address->family, address->socktype, address->protocol);
}

// libcurl, and the TLS, Kerberos and LDAP libraries it pulls in, load with the
// first web picture rather than at every start of the game.
struct CurlApi {
    bool loaded = false;
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_setopt) multi_setopt = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
};

const CurlApi& curl() {
    // Runs once, on the first call. A failed load is kept as well: later calls see loaded as false
    // and do not try again.
    static const CurlApi api = [] {
        CurlApi a;
        void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            logError("no network layer for web pictures: ", dlerror());
            return a;
        }
        bool all = true;
        auto get = [&](auto& fn, const char* name) {
            // dlsym gives an untyped pointer; the cast takes its type from the field, which has
            // the signature declared in curl's header.
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            all = all && fn;
        };
        get(a.global_init, "curl_global_init");
        get(a.multi_init, "curl_multi_init");
        get(a.multi_setopt, "curl_multi_setopt");
        get(a.multi_cleanup, "curl_multi_cleanup");
        get(a.multi_add_handle, "curl_multi_add_handle");
        get(a.multi_remove_handle, "curl_multi_remove_handle");
        get(a.multi_perform, "curl_multi_perform");
        get(a.multi_info_read, "curl_multi_info_read");
        get(a.easy_init, "curl_easy_init");
        get(a.easy_setopt, "curl_easy_setopt");
        get(a.easy_getinfo, "curl_easy_getinfo");
        get(a.easy_cleanup, "curl_easy_cleanup");
        get(a.easy_strerror, "curl_easy_strerror");
        if (!all) {
            logError("no network layer for web pictures: libcurl lacks a function");
            return a;
        }
        // Must come before any other curl call, so loaded is set only after it.
        a.global_init(CURL_GLOBAL_DEFAULT);
        a.loaded = true;
        return a;
    }();
    return api;
}

}  // namespace

// One running download. curl holds raw pointers to this object and its error buffer, so it must
// stay at one address and outlive its easy handle; the unique_ptr in transfers_ sees to the first.
struct WebImages::Transfer {
    CURL* easy = nullptr;
    std::string url;
    std::vector<uint8_t> body;
    size_t cap = 0;
    bool overCap = false;
    std::weak_ptr<Lifeline> owner;
    // Tells "no owner was given" from "the owner is gone", since the weak pointer locks to null in
    // both cases.
    bool owned = false;
    Done done;
    char error[CURL_ERROR_SIZE] = "";
};

WebImages::WebImages(World&) {
    // multi_ stays null when libcurl did not load; fetch and pump test for that.
    if (curl().loaded) multi_ = curl().multi_init();
    // Transfers beyond eight connections wait inside curl, though they already count in
    // transfers_.
    if (multi_) curl().multi_setopt(multi_, CURLMOPT_MAX_TOTAL_CONNECTIONS, 8L);
}

WebImages::~WebImages() {
    // The easy handles have to leave the multi handle before it is cleaned up.
    abortAll();
    if (multi_) curl().multi_cleanup(multi_);
}

void WebImages::onShutdown() {
    abortAll();
}

// Drops everything without running a callback. Each handle is closed before clear() frees the
// Transfer it points into.
void WebImages::abortAll() {
    for (auto& [easy, t] : transfers_) {
        curl().multi_remove_handle(multi_, easy);
        curl().easy_cleanup(easy);
    }
    transfers_.clear();
    failed_.clear();
}

void WebImages::fetch(std::string url, const std::shared_ptr<Lifeline>& owner, Done done) {
    // The refusal is queued, not reported here, so done never runs inside the caller's own fetch
    // call.
    auto refuse = [&](std::string_view why) {
        logWarning("image download refused (", why, "): ", shortUrl(url));
        failed_.push_back({owner, owner != nullptr, std::move(done), nullptr});
    };
    if (std::string_view why = refusal(url); !why.empty()) return refuse(why);
    if (!multi_) return refuse("no network layer");

    auto t = std::make_unique<Transfer>();
    t->easy = curl().easy_init();
    if (!t->easy) return refuse("no network layer");
    t->url = std::move(url);
    // Fixed at the start: a later setOptions does not move the byte cap of a running transfer,
    // while the decoder's limits are read when it finishes.
    t->cap = options_.limits.maxBytes;
    t->owner = owner;
    t->owned = owner != nullptr;
    t->done = std::move(done);
    CURL* e = t->easy;
    curl().easy_setopt(e, CURLOPT_URL, t->url.c_str());
    curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl().easy_setopt(e, CURLOPT_MAXREDIRS, options_.maxRedirects);
    curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, options_.connectTimeoutMs);
    curl().easy_setopt(e, CURLOPT_TIMEOUT_MS, options_.totalTimeoutMs);
    // With the defaults, a transfer that stays under 256 bytes a second for 10 seconds is given up
    // before the total timeout of 30.
    curl().easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, options_.lowSpeedBytes);
    curl().easy_setopt(e, CURLOPT_LOW_SPEED_TIME, options_.lowSpeedSeconds);
    curl().easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl().easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps curl from using signals for its timeouts, which would affect the whole process.
    curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Turns a status of 400 or more into a transfer error, so an error page is not collected as a
    // picture.
    curl().easy_setopt(e, CURLOPT_FAILONERROR, 1L);
    curl().easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->cap));
    // The named callback type matters: easy_setopt is variadic, and a bare lambda would be passed
    // as an object, not as a function pointer.
    curl_write_callback onBody = [](char* data, size_t size, size_t count, void* user) -> size_t {
        auto* tr = static_cast<Transfer*>(user);
        // The body never grows past cap, so cap minus its size cannot wrap below zero. With cap
        // 1000 and 900 bytes held, a chunk of 100 fits and one of 101 ends the transfer.
        size_t n = size * count;
        // The size option alone trusts the length the server announces; count what arrives.
        if (n > tr->cap - tr->body.size()) {
            // Returning fewer bytes than were offered makes curl abort with a plain write error;
            // the flag lets pump log the real reason.
            tr->overCap = true;
            return 0;
        }
        tr->body.insert(tr->body.end(), data, data + n);
        return n;
    };
    curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    // Stays valid when t moves into transfers_ below, as only the pointer moves, not the Transfer.
    curl().easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl().easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
    if (!options_.allowPrivateAddresses) curl().easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, openPublicSocket);
    if (curl().multi_add_handle(multi_, e) != CURLM_OK) {
        curl().easy_cleanup(e);
        t->easy = nullptr;
        return refuse("cannot start the transfer");
    }
    transfers_.emplace(e, std::move(t));
}

void WebImages::pump() {
    // Emptying failed_ first means a refusal caused by a callback during deliver waits for the
    // next pump and leaves this batch alone.
    std::vector<Finished> batch = std::exchange(failed_, {});
    if (multi_ && !transfers_.empty()) {
        int running = 0;
        curl().multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* m = curl().multi_info_read(multi_, &left)) {
            if (m->msg != CURLMSG_DONE) continue;
            auto it = transfers_.find(m->easy_handle);
            if (it == transfers_.end()) continue;
            std::unique_ptr<Transfer> t = std::move(it->second);
            transfers_.erase(it);
            curl().multi_remove_handle(multi_, t->easy);
            ImagePtr image;
            if (m->data.result == CURLE_OK) {
                // Statuses from 400 up have already failed, so this check is for others outside
                // 200 to 299, such as a 304.
                long status = 0;
                curl().easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
                std::string why;
                if (status >= 200 && status < 300)
                    image = decodeImage(t->body, options_.limits, &why);
                else
                    why = cat("HTTP status ", status);
                if (!image) logWarning("image download gave no picture (", why, "): ", shortUrl(t->url));
            } else {
                // The most telling reason wins: our own cap, then curl's detailed message, then
                // the general text for the code.
                std::string why = t->overCap    ? cat("larger than ", t->cap, " bytes")
                                  : t->error[0] ? std::string(t->error)
                                                : std::string(curl().easy_strerror(m->data.result));
                logWarning("image download failed (", why, "): ", shortUrl(t->url));
            }
            curl().easy_cleanup(t->easy);
            batch.push_back({t->owner, t->owned, std::move(t->done), std::move(image)});
        }
    }
    deliver(batch);
}

}  // namespace eng
