/*
 * Turns input events and a run's header into JSON lines, reads such lines back under strict
 * limits, and keeps the latest ones in a ring of ready text. The hasName, hasValue, hasPosition
 * and hasPointer tests decide both which fields formatEvent writes and which ones readInputLog
 * demands, so the two directions stay in step. While reading, the helpers throw a Fault at the
 * first bad field, and readInputLog turns it into its error text. InputRing formats on arrival
 * through the same formatEvent, which leaves writeTo with nothing but copying bytes to a
 * descriptor.
 */
#include "platform/input/input_log.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "platform/base/number_text.h"

namespace eng {
namespace {

// Indexed by the value of InputKind, so the order must match the enum: Tap is 8 and finds "tap". A
// new kind needs its name at the same position.
constexpr std::string_view kKindNames[] = {"button", "axis", "key", "mouse", "mousebutton", "pdown",
                                           "pmove",  "pup",  "tap", "scene", "end",         "step"};

bool hasName(InputKind k) {
    return k == InputKind::Button || k == InputKind::Axis || k == InputKind::Key ||
           k == InputKind::MouseButton || k == InputKind::Scene;
}
bool hasValue(InputKind k) {
    return k == InputKind::Button || k == InputKind::Axis || k == InputKind::Key ||
           k == InputKind::MouseButton;
}
bool hasPosition(InputKind k) {
    return k == InputKind::MouseMove || k == InputKind::PointerDown || k == InputKind::PointerMove ||
           k == InputKind::PointerUp || k == InputKind::Tap;
}
// A mouse move has a position but no pointer number, so it is taken out here.
bool hasPointer(InputKind k) {
    return hasPosition(k) && k != InputKind::MouseMove;
}

// Appends into a fixed buffer; `ok` turns false once it would overflow.
struct Out {
    char* p;
    size_t room, n = 0;
    bool ok = true;
    // Takes a piece whole or not at all. After one refusal the later pieces are refused too, even
    // short ones that would fit, so a line cannot end up with a hole in its middle.
    void put(std::string_view s) {
        if (!ok || n + s.size() > room) {
            ok = false;
            return;
        }
        std::memcpy(p + n, s.data(), s.size());
        n += s.size();
    }
    template <class T>
    void number(T v) {
        char tmp[40];
        std::to_chars_result r;
        if constexpr (std::is_floating_point_v<T>)
            r = floatChars(tmp, tmp + sizeof tmp, v);
        else
            r = std::to_chars(tmp, tmp + sizeof tmp, v);
        put(std::string_view(tmp, static_cast<size_t>(r.ptr - tmp)));
    }
    void text(std::string_view s) {
        put("\"");
        for (char c : s) {
            if (c == '"' || c == '\\') {
                char esc[2] = {'\\', c};
                put(std::string_view(esc, 2));
            } else if (static_cast<unsigned char>(c) < 0x20) {
                static const char hex[] = "0123456789abcdef";
                char esc[6] = {'\\', 'u', '0', '0', hex[(c >> 4) & 0xf], hex[c & 0xf]};
                put(std::string_view(esc, 6));
            } else {
                put(std::string_view(&c, 1));
            }
        }
        put("\"");
    }
};

}  // namespace

// k must be a declared enumerator, as it indexes the table without a check.
std::string_view inputKindName(InputKind k) {
    return kKindNames[static_cast<size_t>(k)];
}

std::optional<InputKind> inputKindFromName(std::string_view name) {
    for (size_t i = 0; i < std::size(kKindNames); ++i)
        if (kKindNames[i] == name) return static_cast<InputKind>(i);
    return std::nullopt;
}

std::string formatHeader(const InputLogHeader& h) {
    // The ordered type keeps the fields in the order they are added, so "format" and "version"
    // open the line.
    nlohmann::ordered_json j;
    j["format"] = "steelcity-input";
    j["version"] = InputLogHeader::kVersion;
    j["step"] = h.step;
    j["now"] = h.now;
    j["lang"] = h.lang;
    // prefs is held as JSON text and goes in as a nested object, not as a quoted string. It must
    // be valid JSON, because parse throws otherwise.
    j["prefs"] = nlohmann::json::parse(h.prefs);
    // Both fields are left out at their defaults, and readHeader then leaves 0 and -1 in place.
    if (h.fromFrame > 0) j["from"] = h.fromFrame;
    if (h.seed >= 0) j["seed"] = h.seed;
    // The indent of -1 keeps the header on one line, which the reader needs. Bytes that are not
    // valid UTF-8 are replaced instead of making dump throw.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

size_t formatEvent(const InputEventView& e, char* buf, size_t room) {
    Out o{buf, room};
    o.put("{\"f\":");
    o.number(e.frame);
    o.put(",\"k\":\"");
    o.put(inputKindName(e.kind));
    o.put("\"");
    if (hasName(e.kind)) {
        o.put(",\"n\":");
        o.text(e.name);
    }
    if (hasValue(e.kind)) {
        o.put(",\"v\":");
        o.number(e.value);
    }
    if (hasPointer(e.kind)) {
        o.put(",\"p\":");
        o.number(e.pointer);
    }
    if (hasPosition(e.kind)) {
        o.put(",\"x\":");
        o.number(e.pos.x);
        o.put(",\"y\":");
        o.number(e.pos.y);
    }
    if (e.kind == InputKind::Step) {
        o.put(",\"s\":");
        o.number(e.step);
    }
    o.put("}");
    // Overflow is looked at only here. On 0 the buffer may hold the start of a line and must not
    // be used.
    return o.ok ? o.n : 0;
}

std::string formatEvent(const InputEventView& e) {
    // An escaped control character takes six bytes, hence 64 * 6 + 160 = 544. An event that still
    // does not fit comes back as an empty string, since the length is then 0.
    std::string s(InputLogLimits::kMaxName * 6 + 160, '\0');
    s.resize(formatEvent(e, s.data(), s.size()));
    return s;
}

namespace {

struct LineReader {
    std::istream& in;
    std::string line;
    size_t number = 0;
    bool tooLong = false;
    // Returns false only when the stream ends before a single character. An empty line still
    // counts, and so does a last line without a newline.
    bool next() {
        line.clear();
        tooLong = false;
        int c;
        bool any = false;
        while ((c = in.get()) != EOF) {
            any = true;
            if (c == '\n') break;
            // Tested before the character is stored, so a line of exactly 65536 bytes passes and
            // memory stays bounded. The rest of a longer line is not skipped, so the caller must
            // stop when tooLong is set.
            if (line.size() >= InputLogLimits::kMaxLine) {
                tooLong = true;
                break;
            }
            line.push_back(static_cast<char>(c));
        }
        if (!any) return false;
        ++number;
        // Accepts files with CRLF line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }
};

struct Fault {
    std::string message;
};

[[noreturn]] void fail(const std::string& file, size_t line, std::string_view field, std::string_view what) {
    std::string m = file + " line " + std::to_string(line);
    if (!field.empty()) m += ", field \"" + std::string(field) + "\"";
    throw Fault{m + ": " + std::string(what)};
}

// The returned reference points into j, so j must outlive it.
const nlohmann::json& need(const nlohmann::json& j, const char* field, const std::string& file, size_t line) {
    auto it = j.find(field);
    if (it == j.end()) fail(file, line, field, "missing");
    return *it;
}

std::string text(const nlohmann::json& j, const char* field, size_t maxLen, const std::string& file,
                 size_t line) {
    const auto& v = need(j, field, file, line);
    if (!v.is_string()) fail(file, line, field, "expected a string");
    std::string s = v.get<std::string>();
    if (s.size() > maxLen) fail(file, line, field, "longer than " + std::to_string(maxLen) + " bytes");
    return s;
}

double number(const nlohmann::json& j, const char* field, double lo, double hi, const std::string& file,
              size_t line) {
    const auto& v = need(j, field, file, line);
    if (!v.is_number()) fail(file, line, field, "expected a number");
    double d = v.get<double>();
    // A NaN compares false with both bounds, so finiteness needs its own test.
    if (!std::isfinite(d) || d < lo || d > hi)
        fail(file, line, field, "expected a number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return d;
}

int64_t whole(const nlohmann::json& j, const char* field, int64_t lo, int64_t hi, const std::string& file,
              size_t line) {
    const auto& v = need(j, field, file, line);
    // A number written as 12.0 is refused, because the parser keeps it as a float.
    if (!v.is_number_integer()) fail(file, line, field, "expected a whole number");
    int64_t n = v.get<int64_t>();
    if (n < lo || n > hi)
        fail(file, line, field,
             "expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return n;
}

void readHeader(const nlohmann::json& j, InputLogHeader& h, const std::string& file) {
    if (!j.is_object()) fail(file, 1, "", "expected the header object");
    if (text(j, "format", 64, file, 1) != "steelcity-input")
        fail(file, 1, "format", "expected \"steelcity-input\"");
    int64_t version = whole(j, "version", 1, 1000, file, 1);
    // Version 2 passes the range above and gets this clearer message, while 0 or 5000 is already
    // refused as out of range.
    if (version != InputLogHeader::kVersion)
        fail(file, 1, "version",
             "this game reads version " + std::to_string(InputLogHeader::kVersion) +
                 ", the file is version " + std::to_string(version));
    h.step = number(j, "step", 1e-4, 1.0, file, 1);
    h.now = text(j, "now", 32, file, 1);
    h.lang = text(j, "lang", 8, file, 1);
    if (!h.lang.empty() && h.lang != "en" && h.lang != "zh")
        fail(file, 1, "lang", "expected \"en\" or \"zh\"");
    const auto& prefs = need(j, "prefs", file, 1);
    if (!prefs.is_object()) fail(file, 1, "prefs", "expected an object of stored values");
    for (auto& [key, v] : prefs.items()) {
        std::string field = "prefs." + key;
        if (key.size() > 256) fail(file, 1, "prefs", "a key longer than 256 bytes");
        if (!v.is_object() || !v.contains("t") || !v.contains("v"))
            fail(file, 1, field, "expected {\"t\":\"int|float|string\",\"v\":...}");
        const auto& t = v["t"];
        const auto& val = v["v"];
        // A "float" may be written as a whole number such as 3, but an "int" may not be written as
        // 3.0. A "t" that is not a string matches none of the three and is refused like an unknown
        // tag.
        bool good = (t == "int" && val.is_number_integer()) || (t == "float" && val.is_number()) ||
                    (t == "string" && val.is_string() && val.get_ref<const std::string&>().size() <= 4096);
        if (!good)
            fail(file, 1, field, "expected {\"t\":\"int|float|string\",\"v\":...} with a value of that type");
    }
    // Back to text, the form in which formatHeader expects it.
    h.prefs = prefs.dump();
    if (j.contains("from")) h.fromFrame = whole(j, "from", 0, InputLogLimits::kMaxFrame, file, 1);
    if (j.contains("seed")) h.seed = whole(j, "seed", 0, 0xFFFFFFFFll, file, 1);
}

}  // namespace

std::optional<InputLog> readInputLog(std::istream& in, const std::string& file, std::string& error) {
    InputLog log;
    LineReader r{in, {}};
    try {
        if (!r.next()) fail(file, 1, "", "empty: expected the header line");
        if (r.tooLong)
            fail(file, 1, "", "longer than " + std::to_string(InputLogLimits::kMaxLine) + " bytes");
        // With exceptions turned off, bad JSON gives a discarded value, which is then reported
        // with the file and line like the other faults.
        nlohmann::json h = nlohmann::json::parse(r.line, nullptr, false);
        if (h.is_discarded()) fail(file, 1, "", "not a JSON object");
        readHeader(h, log.header, file);
        int64_t last = 0;
        while (r.next()) {
            const size_t n = r.number;
            if (r.tooLong)
                fail(file, n, "", "longer than " + std::to_string(InputLogLimits::kMaxLine) + " bytes");
            // Blank lines are skipped but still counted, so reported line numbers match the file.
            // Coming before the next test, this also allows blank lines after the "end" line.
            if (r.line.find_first_not_of(" \t") == std::string::npos) continue;
            if (log.endFrame >= 0) fail(file, n, "", "nothing may follow the \"end\" line");
            if (log.events.size() >= InputLogLimits::kMaxEvents)
                fail(file, n, "", "more than " + std::to_string(InputLogLimits::kMaxEvents) + " events");
            nlohmann::json j = nlohmann::json::parse(r.line, nullptr, false);
            if (j.is_discarded() || !j.is_object()) fail(file, n, "", "not a JSON object");
            InputEvent e;
            e.frame = whole(j, "f", 0, InputLogLimits::kMaxFrame, file, n);
            // Equal frames are fine, since several events can arrive in one frame.
            if (e.frame < last) fail(file, n, "f", "frames go back (" + std::to_string(last) + " before)");
            last = e.frame;
            auto kind = inputKindFromName(text(j, "k", 16, file, n));
            if (!kind)
                fail(file, n, "k",
                     "not a kind of event (button, axis, key, mouse, mousebutton, pdown, pmove, pup, tap, "
                     "scene, end, step)");
            e.kind = *kind;
            // The end is not stored as an event; only its frame is kept. Reading goes on so that
            // anything after it is noticed.
            if (e.kind == InputKind::End) {
                log.endFrame = e.frame;
                continue;
            }
            if (e.kind == InputKind::Step) e.step = number(j, "s", 0, 1, file, n);
            if (hasName(e.kind)) {
                // Scene names may take 256 bytes, other names only 64.
                e.name = text(j, "n", e.kind == InputKind::Scene ? 256 : InputLogLimits::kMaxName, file, n);
                if (e.name.empty()) fail(file, n, "n", "empty");
            }
            if (e.kind == InputKind::MouseButton &&
                (e.name.size() != 1 || e.name[0] < '0' || e.name[0] > '2'))
                fail(file, n, "n", "a mouse button is \"0\", \"1\" or \"2\"");
            if (hasValue(e.kind)) e.value = static_cast<float>(number(j, "v", -1e6, 1e6, file, n));
            if (hasPointer(e.kind)) e.pointer = static_cast<int>(whole(j, "p", -2, 255, file, n));
            if (hasPosition(e.kind)) {
                const double lim = InputLogLimits::kMaxCoordinate;
                e.pos = {static_cast<float>(number(j, "x", -lim, lim, file, n)),
                         static_cast<float>(number(j, "y", -lim, lim, file, n))};
            }
            log.events.push_back(std::move(e));
        }
        if (log.endFrame >= 0 && log.endFrame < last)
            fail(file, r.number, "f", "the end comes before the last event");
    } catch (const Fault& f) {
        // What was read up to the fault is dropped with log, so a caller gets a whole journal or
        // none. error is left alone on success.
        error = f.message;
        return std::nullopt;
    }
    return log;
}

std::optional<InputLog> readInputLog(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open the input log \"" + path + "\"";
        return std::nullopt;
    }
    return readInputLog(in, path, error);
}

// slots must be at least 1, because add divides by the capacity to wrap around.
InputRing::InputRing(size_t slots, double keepSeconds)
    : slots_(new Slot[slots]), capacity_(slots), keep_(keepSeconds) {
    // Not zeroed: only written slots are read, and the pages are taken as the ring fills
    // (3.5 MB touched at start cost the headless boot a fifth of its time).
}

void InputRing::add(const InputEventView& e, double realTime) {
    size_t i = next_.load(std::memory_order_relaxed);
    Slot& s = slots_[i];
    // One byte is held back for the newline, so a slot takes at most 191 bytes of text.
    size_t n = formatEvent(e, s.line, kSlotBytes - 1);
    if (n == 0) return;  // a name too long for a slot; a recording to file keeps it
    s.line[n] = '\n';
    s.length = static_cast<uint16_t>(n + 1);
    s.realTime = realTime;
    s.frame = e.frame;
    // The slot is whole before it counts: a handler that interrupts here sees the old ring.
    std::atomic_signal_fence(std::memory_order_release);
    // The index wraps and the count stops at the capacity, after which new events replace the
    // oldest. With 4 slots, six events leave next_ at 2 and count_ at 4.
    next_.store((i + 1) % capacity_, std::memory_order_relaxed);
    size_t c = count_.load(std::memory_order_relaxed);
    if (c < capacity_) count_.store(c + 1, std::memory_order_relaxed);
}

int64_t InputRing::firstKeptFrame(double realNow) const {
    const size_t count = count_.load(std::memory_order_relaxed);
    const size_t next = next_.load(std::memory_order_relaxed);
    for (size_t k = 0; k < count; ++k) {
        // Goes from oldest to newest. With 4 slots, next 2 and count 4 the order is 2, 3, 0, 1;
        // with next 3 and count 3 it starts at (3 + 4 - 3) % 4 = 0. Adding the capacity first
        // keeps the unsigned sum from going below zero.
        const Slot& s = slots_[(next + capacity_ - count + k) % capacity_];
        // The cutoff must stay the same as in writeTo, and both need the same realNow, or the
        // frame given here would not be the first one written. At 100 with 30 seconds kept, slots
        // from 70 on count.
        if (s.realTime >= realNow - keep_) return s.frame;
    }
    return -1;
}

bool InputRing::writeTo(int fd, double realNow, int64_t* firstFrame) const {
    const size_t count = count_.load(std::memory_order_relaxed);
    const size_t next = next_.load(std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_acquire);
    if (firstFrame) *firstFrame = -1;
    for (size_t k = 0; k < count; ++k) {
        const Slot& s = slots_[(next + capacity_ - count + k) % capacity_];
        if (s.realTime < realNow - keep_) continue;
        // Set before the write, so it may hold a frame even when the call then returns false.
        if (firstFrame && *firstFrame < 0) *firstFrame = s.frame;
        size_t done = 0;
        // write may take only part of the line, so the loop goes on from where it stopped. An
        // error or a zero result gives up, and lines already written stay in the output.
        while (done < s.length) {
            ssize_t w = ::write(fd, s.line + done, s.length - done);
            if (w <= 0) return false;
            done += static_cast<size_t>(w);
        }
    }
    return true;
}

}  // namespace eng
