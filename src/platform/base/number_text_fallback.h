#pragma once
// The stand-ins number_text.cpp uses where the standard library lacks the floating-point
// forms of to_chars and from_chars; in a header of their own so tests run them everywhere.
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace eng::fallback {

// The fewest significant digits that read back as `v`, then the shorter of the plain and the
// scientific form (the plain one on a tie), as std::to_chars writes them.
template <class T>
std::to_chars_result shortest(char* first, char* last, T v, int maxDigits) {
    char sci[64], plain[400];
    const char* text = sci;
    size_t len = 0;
    if (std::isnan(v)) {
        text = "nan";  // the C library writes "-nan" for some; the standard form has no sign
        len = 3;
    } else if (std::isinf(v)) {
        text = v < 0 ? "-inf" : "inf";
        len = std::strlen(text);
    } else {
        int digits = 1;
        for (; digits < maxDigits; ++digits) {
            std::snprintf(sci, sizeof sci, "%.*e", digits - 1, static_cast<double>(v));
            if (static_cast<T>(std::strtod(sci, nullptr)) == v) break;
        }
        len = static_cast<size_t>(std::snprintf(sci, sizeof sci, "%.*e", digits - 1, static_cast<double>(v)));
        const char* e = std::strchr(sci, 'e');
        const int exponent = e ? std::atoi(e + 1) : 0;
        const int decimals = digits - 1 - exponent > 0 ? digits - 1 - exponent : 0;
        const int plainLen = std::snprintf(plain, sizeof plain, "%.*f", decimals, static_cast<double>(v));
        if (plainLen > 0 && static_cast<size_t>(plainLen) <= len) {
            text = plain;
            len = static_cast<size_t>(plainLen);
        }
    }
    if (static_cast<size_t>(last - first) < len) return {last, std::errc::value_too_large};
    std::memcpy(first, text, len);
    return {first + len, std::errc()};
}

template <class T>
std::from_chars_result parse(const char* first, const char* last, T& v) {
    // strtod also takes spaces, a '+' and hexadecimal, which from_chars does not: it refuses the
    // first two and reads "0x1" as the 0 before the x.
    std::string s(first, last);
    if (s.empty() || s[0] == '+' || std::isspace(static_cast<unsigned char>(s[0])))
        return {first, std::errc::invalid_argument};
    const size_t digit = s[0] == '-' ? 1 : 0;
    if (s.size() > digit + 1 && s[digit] == '0' && (s[digit + 1] == 'x' || s[digit + 1] == 'X'))
        s.resize(digit + 1);
    errno = 0;
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    if (end == s.c_str()) return {first, std::errc::invalid_argument};
    const char* stop = first + (end - s.c_str());
    if (errno == ERANGE || (std::isfinite(d) && !std::isfinite(static_cast<T>(d))))
        return {stop, std::errc::result_out_of_range};
    v = static_cast<T>(d);
    return {stop, std::errc()};
}

}  // namespace eng::fallback
