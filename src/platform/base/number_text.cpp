#include "platform/base/number_text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
#define SC_NO_FLOAT_CHARCONV 1
#endif

namespace eng {

#ifdef SC_NO_FLOAT_CHARCONV
namespace {
template <class T>
std::to_chars_result shortest(char* first, char* last, T v, int maxDigits) {
    char buf[64];
    int n = 0;
    for (int digits = 1; digits <= maxDigits; ++digits) {
        n = std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(v));
        if (std::isnan(v) || std::isinf(v) || static_cast<T>(std::strtod(buf, nullptr)) == v) break;
    }
    // The C library writes "-nan" for some NaNs; the standard form has no sign there.
    const char* text = std::isnan(v) ? "nan" : buf;
    const size_t len = std::isnan(v) ? 3 : static_cast<size_t>(n);
    if (static_cast<size_t>(last - first) < len) return {last, std::errc::value_too_large};
    std::memcpy(first, text, len);
    return {first + len, std::errc()};
}

template <class T>
std::from_chars_result parse(const char* first, const char* last, T& v) {
    // strtod also takes spaces, a '+', hexadecimal and locale forms, which from_chars refuses.
    const std::string s(first, last);
    if (s.empty() || s[0] == '+' || s[0] == ' ' || s[0] == '\t' || s[0] == '\n' ||
        s.find_first_of("xX") != std::string::npos)
        return {first, std::errc::invalid_argument};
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
}  // namespace

std::to_chars_result floatChars(char* first, char* last, float v) {
    return shortest(first, last, v, 9);
}
std::to_chars_result floatChars(char* first, char* last, double v) {
    return shortest(first, last, v, 17);
}
std::from_chars_result parseFloat(const char* first, const char* last, float& v) {
    return parse(first, last, v);
}
std::from_chars_result parseFloat(const char* first, const char* last, double& v) {
    return parse(first, last, v);
}
#else
std::to_chars_result floatChars(char* first, char* last, float v) {
    return std::to_chars(first, last, v);
}
std::to_chars_result floatChars(char* first, char* last, double v) {
    return std::to_chars(first, last, v);
}
std::from_chars_result parseFloat(const char* first, const char* last, float& v) {
    return std::from_chars(first, last, v);
}
std::from_chars_result parseFloat(const char* first, const char* last, double& v) {
    return std::from_chars(first, last, v);
}
#endif

}  // namespace eng
