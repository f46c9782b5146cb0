/*
 * Converts between UTF-8 and code points and splits label text into lines that fit a width.
 * breakLines decodes the whole text, cuts it at newlines and hands each paragraph that needs
 * wrapping to wrapParagraph, which fills lines unit by unit and encodes each finished one. Widths
 * come from the caller's advance function, so the breaking itself knows nothing of fonts. The
 * result has at least one line, even for empty text.
 */
#include "platform/ui/text_lines.h"

namespace eng {

std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        // n is the number of bytes that follow the lead byte, read from its top bits: 0xE4 >> 4 is
        // 14, so two follow. A stray continuation byte, or a lead of 0xF8 and above, gives -1.
        int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        if (n == 0) {
            out.push_back(b);
            ++i;
            continue;
        }
        // The last byte of the sequence sits at i + n, so a sequence cut off by the end of the
        // text is refused before it is read.
        if (n < 0 || i + static_cast<size_t>(n) >= s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The lead byte gives its low 5, 4 or 3 bits and each later byte adds 6. E4 BD A0 goes 4,
        // 0x13D, 0x4F60.
        char32_t c = n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
        bool ok = true;
        for (int k = 1; k <= n; ++k) {
            unsigned char cb = static_cast<unsigned char>(s[i + k]);
            if ((cb & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (cb & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        static const char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        if (!ok || c < kMin[n] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            // Only one byte is skipped, so what follows a broken lead byte is still read: E4 41
            // gives U+FFFD and then "A".
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(c);
        i += static_cast<size_t>(n) + 1;
    }
    return out;
}

// Values are not checked here: the input must hold code points up to U+10FFFF, which is what
// decodeUtf8 returns.
std::string encodeUtf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool isCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) ||  // radicals, kana, CJK symbols and ideographs
           (c >= 0xAC00 && c <= 0xD7AF) ||  // Hangul
           (c >= 0xF900 && c <= 0xFAFF) ||  // compatibility ideographs
           (c >= 0xFF00 && c <= 0xFFEF) ||  // full-width forms and punctuation
           (c >= 0x20000 && c <= 0x2FFFF);
}

float estimatedAdvance(char32_t c, float fontSize) {
    if (isCjk(c)) return fontSize;
    if (c == ' ') return fontSize * 0.3f;
    return fontSize * 0.55f;
}

namespace {
// Spaces count towards the width but are trimmed at a line's end. With each advance 10 and
// maxWidth 50, "hello big" reaches 50, then 60 with the space; "big" does not fit, so the lines
// are "hello" and "big".
void wrapParagraph(const std::u32string& p, float maxWidth, const GlyphAdvance& adv,
                   std::vector<std::string>& out) {
    std::u32string line;
    float width = 0;
    size_t i = 0;
    auto flush = [&] {
        while (!line.empty() && line.back() == U' ')
            line.pop_back();
        out.push_back(encodeUtf8(line));
        line.clear();
        width = 0;
    };
    while (i < p.size()) {
        // The next unit that must stay whole: one CJK character, a run of spaces, or a Latin word.
        size_t j = i + 1;
        if (p[i] == U' ') {
            while (j < p.size() && p[j] == U' ')
                ++j;
        } else if (!isCjk(p[i])) {
            while (j < p.size() && p[j] != U' ' && !isCjk(p[j]))
                ++j;
        }
        float w = 0;
        for (size_t k = i; k < j; ++k)
            w += adv(p[k]);
        if (p[i] == U' ') {
            // Spaces never start a wrapped line.
            if (!line.empty()) line.append(p, i, j - i), width += w;
        } else if (width + w <= maxWidth || line.empty()) {
            if (w > maxWidth && line.empty()) {
                // A word wider than the line: cut it where it overflows.
                for (size_t k = i; k < j; ++k) {
                    float cw = adv(p[k]);
                    // The test for an empty line puts at least one character on each line, even
                    // when a single one is wider than maxWidth.
                    if (!line.empty() && width + cw > maxWidth) flush();
                    line += p[k];
                    width += cw;
                }
            } else {
                line.append(p, i, j - i);
                width += w;
            }
        } else {
            // After the flush the line is empty, and an empty line accepts any unit, so the retry
            // always moves on.
            flush();
            continue;  // the same unit again, on the fresh line
        }
        i = j;
    }
    // The last line is still open here. A paragraph of nothing but spaces also ends up as one
    // empty line.
    flush();
}
}  // namespace

std::vector<std::string> breakLines(std::string_view text, float maxWidth, const GlyphAdvance& advance) {
    std::vector<std::string> out;
    std::u32string all = decodeUtf8(text);
    size_t start = 0;
    while (true) {
        size_t nl = all.find(U'\n', start);
        std::u32string para =
            all.substr(start, nl == std::u32string::npos ? std::u32string::npos : nl - start);
        // Text with "\r\n" line ends would otherwise keep the "\r" as a character to measure and
        // draw.
        if (!para.empty() && para.back() == U'\r') para.pop_back();
        if (maxWidth <= 0 || para.empty())
            out.push_back(encodeUtf8(para));
        else
            wrapParagraph(para, maxWidth, advance, out);
        // A newline at the very end still opens a last, empty line: "a\n" gives "a" and "".
        if (nl == std::u32string::npos) break;
        start = nl + 1;
    }
    return out;
}

}  // namespace eng
