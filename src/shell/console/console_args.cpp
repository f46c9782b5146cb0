/*
 * Cuts console text into words and JSON values. nextWord consumes its argument from the front, so
 * handlers call it repeatedly on the same view; splitJsonValues takes a whole text at once and
 * only finds the borders, leaving the parsing to its caller. Views returned by trim point into the
 * caller's buffer.
 */
#include "shell/console/console_args.h"

#include <nlohmann/json.hpp>

namespace shell {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

namespace {
// Length of the quoted JSON string at the start of s, or 0 if it does not close.
size_t quotedLength(std::string_view s) {
    // Starts after the opening quote. A backslash skips the next character, so an escaped quote
    // does not close the string; "a b" gives 5.
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i] == '\\') {
            ++i;
            continue;
        }
        if (s[i] == '"') return i + 1;
    }
    return 0;
}
}  // namespace

std::optional<std::string> nextWord(std::string_view& rest) {
    rest = trim(rest);
    if (rest.empty()) return std::nullopt;
    if (rest.front() == '"') {
        size_t n = quotedLength(rest);
        if (n == 0) return std::nullopt;
        try {
            auto j = nlohmann::json::parse(rest.substr(0, n));
            // Advances only after the parse succeeded, so a broken string stays in rest.
            rest.remove_prefix(n);
            return j.get<std::string>();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    size_t end = rest.find_first_of(" \t");
    std::string word(rest.substr(0, end));
    // The separator stays at the front of rest; callers that want raw text drop it themselves.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    return word;
}

std::optional<std::vector<std::string>> splitJsonValues(std::string_view text) {
    std::vector<std::string> out;
    text = trim(text);
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        if (i >= text.size()) break;
        size_t start = i;
        // Blanks split only at depth 0 outside strings: 1 [2, 3] "a b" gives three pieces. Bracket
        // kinds are not matched here.
        int depth = 0;
        bool inString = false;
        for (; i < text.size(); ++i) {
            char c = text[i];
            if (inString) {
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    inString = false;
                continue;
            }
            if (c == '"')
                inString = true;
            else if (c == '[' || c == '{')
                ++depth;
            else if (c == ']' || c == '}')
                --depth;
            else if ((c == ' ' || c == '\t') && depth == 0)
                break;
            if (depth < 0) return std::nullopt;
        }
        if (inString || depth != 0) return std::nullopt;
        out.emplace_back(text.substr(start, i - start));
    }
    return out;
}

}  // namespace shell
