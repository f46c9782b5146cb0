// What the desktop's downloads (libcurl) and the page's (the browser's fetch) share.
#include <cctype>
#include <exception>

#include "platform/base/log.h"
#include "platform/pictures/web.h"

namespace eng {
namespace {

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

}  // namespace

std::string shortUrl(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    // 117 characters and three dots make 120, the longest result.
    if (url.size() > 120) return std::string(url.substr(0, 117)) + "...";
    return std::string(url);
}

std::string_view WebImages::refusal(std::string_view url) const {
    if (!startsWithNoCase(url, "http://") && !startsWithNoCase(url, "https://")) return "only http and https";
    // The length 4 is explicit because the string starts with a NUL and would otherwise read as
    // empty. A NUL inside the address would cut it short once passed on as a C string.
    if (url.find_first_of(std::string_view("\0\r\n ", 4)) != std::string::npos) return "not a plain address";
    if (transfers_.size() >= options_.maxTransfers) return "too many downloads at once";
    return {};
}

void WebImages::deliver(std::vector<Finished>& batch) {
    // After the transfer table is settled: a callback may start new downloads.
    for (auto& f : batch) {
        auto owner = f.owner.lock();
        // A download without an owner is delivered regardless; an owned one needs its lifeline
        // both present and still alive.
        if (f.owned && (!owner || !owner->alive)) continue;
        if (!f.done) continue;
        try {
            f.done(f.image);
        } catch (const std::exception& ex) {
            logError("an image download callback failed: ", ex.what());
        }
    }
}

}  // namespace eng
