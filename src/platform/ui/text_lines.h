#pragma once
// Line breaking for labels in Chinese and Latin text: hard breaks at "\n";
// with a width, Latin words move whole to the next line (a word longer than
// the line is cut), and CJK text may break between any two characters.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// The code points of UTF-8 text; a malformed byte reads as U+FFFD, so bad text never stops a label.
std::u32string decodeUtf8(std::string_view text);
std::string encodeUtf8(std::u32string_view text);
bool isCjk(char32_t c);

using GlyphAdvance = std::function<float(char32_t)>;
// A headless estimate: CJK characters are one em wide, Latin about half.
float estimatedAdvance(char32_t c, float fontSize);

// maxWidth <= 0 breaks only at "\n".
std::vector<std::string> breakLines(std::string_view text, float maxWidth, const GlyphAdvance& advance);

}  // namespace eng
