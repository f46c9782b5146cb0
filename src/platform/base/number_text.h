#pragma once
// The floating-point forms of std::to_chars and std::from_chars (shortest text that reads
// back the same; no locale, no leading '+' or spaces). Some standard libraries still lack
// them (libc++ before 14, which the web toolchain has); these stand in there.
#include <charconv>

namespace eng {

std::to_chars_result floatChars(char* first, char* last, float v);
std::to_chars_result floatChars(char* first, char* last, double v);
std::from_chars_result parseFloat(const char* first, const char* last, float& v);
std::from_chars_result parseFloat(const char* first, const char* last, double& v);

}  // namespace eng
