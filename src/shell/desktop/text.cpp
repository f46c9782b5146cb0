/*
 * Turns UTF-8 text into positioned glyph rectangles, with FreeType rendering each glyph once per
 * pixel size into shared atlas pages. Opening without a given font searches for one with Chinese
 * glyphs; layout then breaks the text into lines, measures them and places their glyphs, rendering
 * those not yet cached. All sizes share one FreeType face, so code that reads metrics or loads a
 * glyph must call setSize first.
 */
#include "shell/desktop/text.h"

#ifndef __EMSCRIPTEN__
#include <fontconfig/fontconfig.h>
#endif
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/base/log.h"
#include "platform/ui/text_lines.h"

namespace shell::desk {

namespace {
constexpr char32_t kProbe = U'\u4e2d';  // "zhong": a font without it cannot show the game's Chinese

// Glyph index 0 is FreeType's missing glyph, so any other index means the font maps the character.
// A file that cannot be opened counts as a no.
bool fileHasChinese(FT_Library lib, const FontFile& f) {
    FT_Face face = nullptr;
    if (FT_New_Face(lib, f.path.c_str(), f.faceIndex, &face) != 0) return false;
    bool ok = FT_Get_Char_Index(face, kProbe) != 0;
    FT_Done_Face(face);
    return ok;
}

// Fontconfig answers with its closest match even when nothing fits well, so findCjkFont tests the
// result for the probe character again.
std::optional<FontFile> fromFontconfig() {
#ifdef __EMSCRIPTEN__
    return std::nullopt;  // the page's package carries the game's font
#else
    if (!FcInit()) return std::nullopt;
    std::optional<FontFile> out;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=zh-cn"));
    if (!pat) return std::nullopt;
    // FcFontMatch expects a pattern that has been through both substitutions and does not apply
    // them itself.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    if (FcPattern* match = FcFontMatch(nullptr, pat, &result)) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            // The file string belongs to match, so it is copied before the pattern is destroyed.
            // The index stays 0 if the pattern has none.
            out = FontFile{reinterpret_cast<const char*>(file), index};
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return out;
#endif
}

const char* const kKnownFonts[] = {
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
    "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
    "/usr/share/fonts/truetype/arphic/uming.ttc",
};

// The size fills the upper 32 bits and the character the lower, so two different pairs cannot
// collide: U+4E2D at 16 pixels is 0x1000004E2D.
uint64_t glyphKey(char32_t c, int size) {
    return (static_cast<uint64_t>(size) << 32) | static_cast<uint64_t>(c);
}
}  // namespace

struct TextEngine::Face {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    // The face goes first, because closing the library also frees the faces opened from it. The
    // null checks let a half-opened Face be destroyed when open fails midway.
    ~Face() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
};

// The negated test also catches NaN, which a plain size <= 0 would let through. 12.5 rounds to 13,
// and 1000 is held at 256.
int clampPixelSize(float size) {
    if (!(size > 0)) return 4;
    return std::clamp(static_cast<int>(std::lround(size)), 4, 256);
}

std::optional<FontFile> findCjkFont() {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return std::nullopt;
    std::optional<FontFile> found;
    // The fonts the game is drawn and tested with come first: the same look on every machine,
    // and no fontconfig start (reading its configuration and caches: about 8 ms of the first
    // frame). Fontconfig finds one where none of them is installed.
    for (const char* path : kKnownFonts) {
        // With an error code, exists reports failure instead of throwing, so an unreadable
        // directory just moves the search on.
        std::error_code ec;
        if (std::filesystem::exists(path, ec) && fileHasChinese(lib, {path, 0})) {
            found = FontFile{path, 0};
            break;
        }
    }
    if (!found)
        if (auto f = fromFontconfig(); f && fileHasChinese(lib, *f)) found = f;
    FT_Done_FreeType(lib);
    return found;
}

std::unique_ptr<TextEngine> TextEngine::open(std::string& error) {
    auto f = findCjkFont();
    if (!f) {
        error = "no font with Chinese glyphs was found; install fonts-wqy-microhei (tools/setup.sh does)";
        return nullptr;
    }
    return open(*f, error);
}

std::unique_ptr<TextEngine> TextEngine::open(const FontFile& font, std::string& error) {
    std::unique_ptr<TextEngine> t(new TextEngine);
    t->face_ = std::make_unique<Face>();
    if (FT_Init_FreeType(&t->face_->lib) != 0) {
        error = "cannot start FreeType";
        return nullptr;
    }
    if (FT_New_Face(t->face_->lib, font.path.c_str(), font.faceIndex, &t->face_->face) != 0) {
        error = eng::cat("cannot open the font ", font.path);
        return nullptr;
    }
    t->file_ = font;
    // place takes the last page without checking for an empty list, so there must be one from the
    // start.
    t->pages_.emplace_back();
    eng::logInfo("desktop: text in ", font.path, " (face ", font.faceIndex, ")");
    return t;
}

TextEngine::~TextEngine() = default;

bool TextEngine::hasGlyph(char32_t c) const {
    return FT_Get_Char_Index(face_->face, c) != 0;
}

void TextEngine::setSize(int pixelSize) {
    if (pixelSize == currentSize_) return;
    // A width of 0 tells FreeType to use the same value as the height.
    FT_Set_Pixel_Sizes(face_->face, 0, static_cast<FT_UInt>(pixelSize));
    currentSize_ = pixelSize;
}

// FreeType gives metrics in 64ths of a pixel, so a height of 1216 is 19 pixels. Height and
// ascender are cached together, and later calls for that size leave the face alone.
float TextEngine::lineHeight(int pixelSize) {
    auto it = metrics_.find(pixelSize);
    if (it == metrics_.end()) {
        setSize(pixelSize);
        const FT_Size_Metrics& m = face_->face->size->metrics;
        it = metrics_.emplace(pixelSize, std::pair{m.height / 64.0f, m.ascender / 64.0f}).first;
    }
    return it->second.first;
}

float TextEngine::ascender(int pixelSize) {
    // Called for its side effect: it fills the cache entry, without which the lookup below would
    // insert zeros.
    lineHeight(pixelSize);
    return metrics_[pixelSize].second;
}

// Packs glyphs left to right on shelves, each as tall as its tallest glyph, and opens a new page
// when no shelf fits below. Only the last page is tried. A glyph too big for an empty page is
// refused before anything changes. The one-pixel gap keeps neighbours from touching.
bool TextEngine::place(int w, int h, int& page, int& x, int& y) {
    const int pad = 1;
    if (w + pad > AtlasPage::kSize || h + pad > AtlasPage::kSize) return false;
    AtlasPage* p = &pages_.back();
    if (p->shelfX + w + pad > AtlasPage::kSize) {  // next shelf
        p->shelfY += p->shelfHeight;
        p->shelfX = 0;
        p->shelfHeight = 0;
    }
    if (p->shelfY + h + pad > AtlasPage::kSize) {  // page full
        pages_.emplace_back();
        p = &pages_.back();
    }
    page = static_cast<int>(pages_.size()) - 1;
    x = p->shelfX;
    y = p->shelfY;
    p->shelfX += w + pad;
    p->shelfHeight = std::max(p->shelfHeight, h + pad);
    return true;
}

// The result is cached even when nothing was drawn, so control characters and failed loads are not
// tried again. A space keeps its advance but gets no place in the atlas.
const Glyph& TextEngine::glyph(char32_t c, int pixelSize) {
    uint64_t key = glyphKey(c, pixelSize);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    Glyph g;
    setSize(pixelSize);
    FT_Face face = face_->face;
    if (c >= 0x20 && FT_Load_Char(face, c, FT_LOAD_RENDER) == 0) {
        FT_GlyphSlot slot = face->glyph;
        g.advance = static_cast<float>(slot->advance.x) / 64.0f;
        g.left = static_cast<float>(slot->bitmap_left);
        g.top = static_cast<float>(slot->bitmap_top);
        const FT_Bitmap& bm = slot->bitmap;
        int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
        if (w > 0 && h > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY && place(w, h, g.page, g.x, g.y)) {
            g.w = w;
            g.h = h;
            // Looked up only after place, which may have added the page.
            AtlasPage& p = pages_[static_cast<size_t>(g.page)];
            for (int row = 0; row < h; ++row) {
                // Rows in FreeType's bitmap are pitch bytes apart, which can be more than w, so
                // each row is copied separately.
                const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
                std::copy(src, src + w, p.coverage.begin() + (g.y + row) * AtlasPage::kSize + g.x);
            }
            // Tells holders of a copy of this page that its pixels have changed.
            ++p.revision;
        }
    }
    return glyphs_.emplace(key, g).first->second;
}

TextBlock TextEngine::layout(const UiText& t) {
    TextBlock out;
    const int size = clampPixelSize(t.pixelSize);
    const float maxWidth = t.wrap ? t.rect.w : 0;
    out.lines = eng::breakLines(t.text, maxWidth, [&](char32_t c) { return advance(c, size); });
    const float step = lineHeight(size) * std::max(0.1f, t.lineSpacing);
    const float asc = ascender(size);
    out.height = step * static_cast<float>(out.lines.size());
    // Here y grows upwards. With a rectangle 100 high and text 40 high, Middle lowers the top by
    // 30 and Bottom puts it 40 above the lower edge. Text taller than the rectangle spills equally
    // both ways in the middle case.
    float top = t.rect.top();
    if (t.valign == VAlign::Middle) top -= (t.rect.h - out.height) / 2;
    if (t.valign == VAlign::Bottom) top = t.rect.y + out.height;
    const float inv = 1.0f / AtlasPage::kSize;
    for (size_t i = 0; i < out.lines.size(); ++i) {
        std::u32string cps = eng::decodeUtf8(out.lines[i]);
        float width = 0;
        for (char32_t c : cps)
            width += advance(c, size);
        out.width = std::max(out.width, width);
        float pen = t.rect.x;
        if (t.halign == HAlign::Center) pen += (t.rect.w - width) / 2;
        if (t.halign == HAlign::Right) pen += t.rect.w - width;
        // Each line starts on a whole pixel. After that the pen keeps its fractions and only glyph
        // positions are rounded, so rounding errors do not add up along the line.
        pen = std::round(pen);
        // With a top of 100, an ascender of 15 and a step of 20, the second line's baseline is at
        // 65.
        const float baseline = std::round(top - asc - step * static_cast<float>(i));
        for (char32_t c : cps) {
            const Glyph& g = glyph(c, size);
            if (g.page >= 0) {
                PlacedGlyph p;
                // g.top measures from the baseline up to the bitmap's upper edge, so subtracting
                // the height gives the lower edge: 65 + 12 - 15 = 62, a glyph reaching 3 pixels
                // below its baseline.
                p.rect = {std::round(pen + g.left), baseline + g.top - static_cast<float>(g.h),
                          static_cast<float>(g.w), static_cast<float>(g.h)};
                p.page = g.page;
                p.u0 = static_cast<float>(g.x) * inv;
                p.v0 = static_cast<float>(g.y) * inv;
                p.u1 = static_cast<float>(g.x + g.w) * inv;
                p.v1 = static_cast<float>(g.y + g.h) * inv;
                out.glyphs.push_back(p);
            }
            pen += g.advance;
        }
    }
    return out;
}

}  // namespace shell::desk
