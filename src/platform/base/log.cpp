#include "platform/base/log.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace eng {
namespace {
// Bounded so that a chatty run that nobody reads cannot grow without end.
constexpr size_t kKeptLines = 10000;
std::deque<std::string>& kept() {
    static std::deque<std::string> lines;
    return lines;
}
bool& echo() {
    static bool on = true;
    return on;
}
// The store's background writes may log from their own thread.
std::mutex& guard() {
    static std::mutex m;
    return m;
}
}  // namespace

void Log::write(LogLevel level, std::string_view text) {
    std::string line;
    if (level == LogLevel::Warning) line = "warning: ";
    if (level == LogLevel::Error) line = "error: ";
    line += text;
    std::lock_guard<std::mutex> lock(guard());
    if (echo()) std::fprintf(stderr, "%s\n", line.c_str());
    auto& k = kept();
    k.push_back(std::move(line));
    if (k.size() > kKeptLines) k.pop_front();
}

std::vector<std::string> Log::take() {
    std::lock_guard<std::mutex> lock(guard());
    auto& k = kept();
    std::vector<std::string> out(k.begin(), k.end());
    k.clear();
    return out;
}

void Log::setEcho(bool toStderr) {
    echo() = toStderr;
}

}  // namespace eng
