#pragma once
// Text through FreeType with a CJK-capable font found at run time. Glyphs are
// rendered once per pixel size into atlas pages (one byte of coverage per
// pixel); the renderer uploads a page when it has changed.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "shell/desktop/draw_list.h"

namespace shell::desk {

struct FontFile {
    std::string path;
    int faceIndex = 0;
};

// Fontconfig's choice for Chinese sans-serif text, else the first of the known
// paths of Debian's CJK fonts that exists; a file that lacks Chinese glyphs is passed over.
std::optional<FontFile> findCjkFont();

struct AtlasPage {
    static constexpr int kSize = 1024;
    std::vector<uint8_t> coverage = std::vector<uint8_t>(kSize * kSize);
    unsigned revision = 1;  // bumped when a glyph is added
    int shelfY = 0, shelfX = 0, shelfHeight = 0;
};

struct Glyph {
    int page = -1;     // -1: nothing to draw (space)
    int x = 0, y = 0;  // in the page, rows from the top
    int w = 0, h = 0;
    float left = 0, top = 0;  // bitmap offset from the pen: right and up
    float advance = 0;
};

struct PlacedGlyph {
    PixelRect rect;
    int page = 0;
    float u0, v0, u1, v1;
};

struct TextBlock {
    std::vector<PlacedGlyph> glyphs;
    std::vector<std::string> lines;
    float width = 0, height = 0;  // of the laid-out text
};

class TextEngine {
  public:
    // Null with the reason in `error` when no usable font is found.
    static std::unique_ptr<TextEngine> open(std::string& error);
    static std::unique_ptr<TextEngine> open(const FontFile& font, std::string& error);
    ~TextEngine();
    TextEngine(const TextEngine&) = delete;
    TextEngine& operator=(const TextEngine&) = delete;

    const FontFile& font() const { return file_; }
    // The glyph of a code point at a pixel size, rendered into a page on first use.
    const Glyph& glyph(char32_t c, int pixelSize);
    float advance(char32_t c, int pixelSize) { return glyph(c, pixelSize).advance; }
    float lineHeight(int pixelSize);
    float ascender(int pixelSize);
    bool hasGlyph(char32_t c) const;

    // Breaks the text at "\n" and (with wrap) at the rectangle's width, then
    // places each line by the alignment. Glyphs past the rectangle are kept:
    // labels overflow rather than lose their text.
    TextBlock layout(const UiText& t);

    const std::vector<AtlasPage>& pages() const { return pages_; }

  private:
    TextEngine() = default;
    void setSize(int pixelSize);
    bool place(int w, int h, int& page, int& x, int& y);

    struct Face;
    std::unique_ptr<Face> face_;
    FontFile file_;
    int currentSize_ = 0;
    std::unordered_map<uint64_t, Glyph> glyphs_;
    std::unordered_map<int, std::pair<float, float>> metrics_;  // size -> line height, ascender
    std::vector<AtlasPage> pages_;
};

// Pixel sizes are kept within what a page can hold.
int clampPixelSize(float size);

}  // namespace shell::desk
