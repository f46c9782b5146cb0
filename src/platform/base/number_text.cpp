/*
 * Chooses at compile time between the standard library's floating-point conversions and the
 * fallback templates, so callers get the same four functions either way.
 */
#include "platform/base/number_text.h"

#include "platform/base/number_text_fallback.h"

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
// The library's version macro comes from its own headers, so this test has to follow the includes.
#define SC_NO_FLOAT_CHARCONV 1
#endif

namespace eng {

#ifdef SC_NO_FLOAT_CHARCONV
std::to_chars_result floatChars(char* first, char* last, float v) {
    // Nine significant digits bring any finite float back unchanged, so the search needs no more;
    // a double needs 17.
    return fallback::shortest(first, last, v, 9);
}
std::to_chars_result floatChars(char* first, char* last, double v) {
    return fallback::shortest(first, last, v, 17);
}
std::from_chars_result parseFloat(const char* first, const char* last, float& v) {
    return fallback::parse(first, last, v);
}
std::from_chars_result parseFloat(const char* first, const char* last, double& v) {
    return fallback::parse(first, last, v);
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
