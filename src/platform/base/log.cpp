#include "platform/base/log.h"

#include <cstdio>
#include <mutex>

namespace eng {
namespace {
// Bounded so that a chatty run that nobody reads cannot grow without end: the
// newest lines, back to back in one buffer made once, so that a line logged in
// play allocates nothing.
constexpr size_t kKeptLines = 10000;
constexpr size_t kKeptBytes = 1 << 18;
struct KeptLines {
    std::string text;                   // the lines' bytes, a ring of kKeptBytes
    std::vector<size_t> starts, sizes;  // a ring of kKeptLines: where each line is, oldest at `first`
    size_t first = 0, count = 0;
    size_t end = 0;    // where the next line's bytes go
    size_t used = 0;   // bytes held by kept lines
    std::string line;  // the line being written
    KeptLines() : text(kKeptBytes, '\0'), starts(kKeptLines), sizes(kKeptLines) { line.reserve(1024); }
    void add(std::string_view l) {
        if (l.size() > kKeptBytes) l = l.substr(l.size() - kKeptBytes);
        while (count > 0 && (count >= kKeptLines || used + l.size() > kKeptBytes)) {
            used -= sizes[first];
            first = (first + 1) % kKeptLines;
            --count;
        }
        const size_t slot = (first + count) % kKeptLines;
        starts[slot] = end;
        sizes[slot] = l.size();
        ++count;
        for (char c : l) {
            text[end] = c;
            end = (end + 1) % kKeptBytes;
        }
        used += l.size();
    }
    std::string at(size_t i) const {
        const size_t slot = (first + i) % kKeptLines;
        std::string out;
        out.reserve(sizes[slot]);
        for (size_t k = 0, p = starts[slot]; k < sizes[slot]; ++k, p = (p + 1) % kKeptBytes)
            out += text[p];
        return out;
    }
    void clear() { first = count = used = 0; }
};
KeptLines& kept() {
    static KeptLines lines;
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

// The length of the well-formed UTF-8 character at s[i], or 0 (overlong forms,
// surrogates and code points past U+10FFFF are malformed too).
size_t charLength(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned c = b(i);
    if (c < 0x80) return 1;
    size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    const unsigned c1 = b(i + 1);
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) ||
        (c == 0xF4 && c1 > 0x8F))
        return 0;
    return n;
}
}  // namespace

void appendValidUtf8(std::string& out, std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        if (size_t n = charLength(text, i)) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
}

std::string validUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendValidUtf8(out, text);
    return out;
}

std::string clipText(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return validUtf8(text);
    size_t end = maxBytes;
    // Back to the start of the character the limit falls in.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80 && maxBytes - end < 3)
        --end;
    return validUtf8(text.substr(0, end)) + "...";
}

void Log::write(LogLevel level, std::string_view text) {
    std::lock_guard<std::mutex> lock(guard());
    auto& k = kept();
    std::string& line = k.line;
    line.clear();
    if (level == LogLevel::Warning) line = "warning: ";
    if (level == LogLevel::Error) line = "error: ";
    appendValidUtf8(line, text);
    if (echo()) std::fprintf(stderr, "%s\n", line.c_str());
    k.add(line);
}

std::vector<std::string> Log::take() {
    std::lock_guard<std::mutex> lock(guard());
    auto& k = kept();
    std::vector<std::string> out;
    out.reserve(k.count);
    for (size_t i = 0; i < k.count; ++i)
        out.push_back(k.at(i));
    k.clear();
    return out;
}

void Log::setEcho(bool toStderr) {
    echo() = toStderr;
}

}  // namespace eng
