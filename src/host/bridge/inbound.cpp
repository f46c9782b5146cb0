/*
 * Vets text before the rest of the bridge uses it: UTF-8 validation, clipping for log lines, and
 * JSON parsing within limits. parseLimitedJson checks the byte count first, then streams the text
 * through ShapeCheck, and builds a tree only when that pass succeeds.
 */
#include "host/bridge/inbound.h"

#include "platform/base/log.h"

namespace {

// Gives the byte length of the character starting at i, or 0 when it is malformed; i must be
// inside the text. E2 82 AC gives 3, while E2 82 alone gives 0 because the third byte is absent.
size_t utf8Length(std::string_view s, size_t i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    // Lead bytes below C2 are refused: 80 to BF are continuation bytes, and C0 and C1 could only
    // start overlong forms.
    size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (n == 0 || c > 0xF4 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    unsigned char c1 = b(i + 1);
    if (c == 0xE0 && c1 < 0xA0) return 0;   // overlong
    if (c == 0xED && c1 >= 0xA0) return 0;  // surrogates
    if (c == 0xF0 && c1 < 0x90) return 0;   // overlong
    if (c == 0xF4 && c1 >= 0x90) return 0;  // beyond U+10FFFF
    return n;
}

// Returning false from a callback stops the parser at once, so error keeps the first reason.
class ShapeCheck : public nlohmann::json_sax<eng::Json> {
  public:
    explicit ShapeCheck(const JsonLimits& l) : limits_(l) {}
    std::string error;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override { return open(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t at, const std::string&, const nlohmann::detail::exception& e) override {
        error = eng::cat("not JSON at byte ", at, " (", e.what(), ")");
        return false;
    }

  private:
    bool value() {
        if (++values_ <= limits_.maxValues) return true;
        error = eng::cat("more than ", limits_.maxValues, " values");
        return false;
    }
    bool open() {
        // A container counts as a value too, so "[[1]]" uses three values and reaches depth two.
        // Keys are not counted.
        if (!value()) return false;
        if (++depth_ <= limits_.maxDepth) return true;
        error = eng::cat("nested deeper than ", limits_.maxDepth);
        return false;
    }
    bool close() {
        --depth_;
        return true;
    }
    const JsonLimits& limits_;
    int depth_ = 0;
    size_t values_ = 0;
};

}  // namespace

bool validUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t n = utf8Length(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string clipForLog(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    size_t end = maxBytes;
    // Steps back from the middle of a character: with a limit of 4, "abc" followed by a three-byte
    // character is cut at 3 and gives "abc...". The dots come on top of maxBytes.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end)) + "...";
}

std::optional<eng::Json> parseLimitedJson(std::string_view text, const JsonLimits& limits, std::string* why) {
    auto fail = [&](std::string reason) -> std::optional<eng::Json> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    if (text.size() > limits.maxBytes)
        return fail(eng::cat(text.size(), " bytes, more than ", limits.maxBytes));
    try {
        ShapeCheck check(limits);
        if (!eng::Json::sax_parse(text, &check)) return fail(check.error.empty() ? "not JSON" : check.error);
        return eng::Json::parse(text);
    } catch (const std::exception& e) {
        return fail(eng::cat("not JSON (", e.what(), ")"));
    }
}
