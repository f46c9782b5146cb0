#pragma once
// The engine log: diagnostic lines for developers, never shown to the player.
// Lines go to standard error when echo is on and are kept for the console's `log`.
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

enum class LogLevel { Info, Warning, Error };

class Log {
  public:
    static void write(LogLevel level, std::string_view text);
    // Lines written since the last call, oldest first; empties the buffer.
    static std::vector<std::string> take();
    static void setEcho(bool toStderr);
};

// The text with every malformed byte read as U+FFFD: log lines are always valid
// UTF-8, whatever the game or the host handed in.
std::string validUtf8(std::string_view text);
// At most maxBytes of the text, cut at a character's start, with "..." when cut.
std::string clipText(std::string_view text, size_t maxBytes);

// Concatenates its arguments with operator<< (GCC 12 has no <format>).
template <class... A>
std::string cat(const A&... a) {
    std::ostringstream s;
    (s << ... << a);
    return s.str();
}

// A stream into a string that keeps its room: what logLine prints into.
class LineSink : public std::streambuf {
  public:
    std::string text;

  protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) text += static_cast<char>(c);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        text.append(s, static_cast<size_t>(n));
        return n;
    }
};

// Writes one line made of its arguments through a stream each thread keeps, so that a
// line logged in play allocates nothing once the stream has grown.
template <class... A>
void logLine(LogLevel level, const A&... a) {
    thread_local LineSink sink;
    thread_local std::ostream s(&sink);
    thread_local int depth = 0;
    if (depth > 0) {  // an argument's printing logged in turn
        Log::write(level, cat(a...));
        return;
    }
    struct Nest {
        int& d;
        ~Nest() { --d; }
    } nest{++depth};
    sink.text.clear();
    s.clear();
    (s << ... << a);
    Log::write(level, sink.text);
}
template <class... A>
void logInfo(const A&... a) {
    logLine(LogLevel::Info, a...);
}
template <class... A>
void logWarning(const A&... a) {
    logLine(LogLevel::Warning, a...);
}
template <class... A>
void logError(const A&... a) {
    logLine(LogLevel::Error, a...);
}

}  // namespace eng
