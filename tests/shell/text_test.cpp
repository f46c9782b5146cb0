/*
 * Tests text from single glyphs in the atlas pages, through wrapped and aligned blocks, to the
 * cache that reuses blocks between frames. One engine is opened for the whole suite and shared, so
 * a test cannot count on a fresh one. Layout tests build a label with a helper and measure the
 * resulting glyph rectangles, while the cache test uses a direct layout as its reference.
 */
#include "shell/desktop/text.h"
#include "shell/desktop/text_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace shell::desk;

namespace {

class TextTest : public ::testing::Test {
  protected:
    // Runs once before the suite's first test. The static raw pointer takes over ownership from
    // open's result, and TearDownTestSuite deletes it.
    static void SetUpTestSuite() {
        std::string error;
        engine = TextEngine::open(error).release();
        ASSERT_NE(engine, nullptr) << error;
    }
    static void TearDownTestSuite() {
        delete engine;
        // Cleared so that a repeated run of the suite does not start with a dangling pointer.
        engine = nullptr;
    }
    static TextEngine* engine;

    static UiText text(std::string s, PixelRect r, HAlign h = HAlign::Left, VAlign v = VAlign::Top) {
        UiText t;
        t.text = std::move(s);
        t.pixelSize = 24;
        t.rect = r;
        t.halign = h;
        t.valign = v;
        return t;
    }
    // The smallest rectangle around all glyphs, with y growing upwards so that top() is the larger
    // edge. A block without glyphs would give a negative size, so callers need visible text.
    static PixelRect bounds(const TextBlock& b) {
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (auto& g : b.glyphs) {
            x0 = std::min(x0, g.rect.x), y0 = std::min(y0, g.rect.y);
            x1 = std::max(x1, g.rect.right()), y1 = std::max(y1, g.rect.top());
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }
};
TextEngine* TextTest::engine = nullptr;

TEST_F(TextTest, ChineseAndLatinBothHaveInk) {
    for (char32_t c : {U'中', U'钢', U'A', U'g', U'。'}) {
        const Glyph& g = engine->glyph(c, 24);
        EXPECT_GE(g.page, 0) << static_cast<unsigned>(c);
        EXPECT_GT(g.w * g.h, 0) << static_cast<unsigned>(c);
        EXPECT_GT(g.advance, 0);
        const AtlasPage& p = engine->pages()[static_cast<size_t>(g.page)];
        int ink = 0;
        // Coverage is stored row by row, kSize values to a row, and the glyph's own corner is
        // added to reach its pixels. Counting values above 128 proves that a shape was drawn, not
        // just that space was reserved.
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x)
                ink += p.coverage[static_cast<size_t>((g.y + y) * AtlasPage::kSize + g.x + x)] > 128;
        EXPECT_GT(ink, 4) << "no coverage for " << static_cast<unsigned>(c);
    }
    EXPECT_NEAR(engine->advance(U'中', 24), 24, 2);  // CJK is one em wide
    EXPECT_LT(engine->advance(U'i', 24), 12);
    EXPECT_EQ(engine->glyph(U' ', 24).page, -1);  // a space moves the pen, draws nothing
}

TEST_F(TextTest, LinesBreakAtTheWidthAndAtNewlines) {
    // The eleven Chinese characters take about 11 * 24 = 264 pixels, more than the width of 200,
    // so the line has to break between characters where there is no space.
    TextBlock b = engine->layout(
        text("钢铁城市的任务很难完成 and the English words stay whole\n第二段", {0, 0, 200, 400}));
    ASSERT_GE(b.lines.size(), 4u);
    EXPECT_EQ(b.lines.back(), "第二段");
    for (const char* word : {"English", "words", "stay", "whole"}) {  // Latin words are not cut
        // A word cut by a line break would be spread over two lines and found in neither.
        bool whole = std::any_of(b.lines.begin(), b.lines.end(),
                                 [&](const std::string& l) { return l.find(word) != std::string::npos; });
        EXPECT_TRUE(whole) << word;
    }
    for (auto& g : b.glyphs)
        EXPECT_LE(g.rect.right(), 200 + 2) << "a glyph past the width";
    EXPECT_LE(b.width, 200);

    UiText noWrap = text("钢铁城市的任务很难完成 and more", {0, 0, 100, 100});
    // The text is far wider than its box of 100 and has no newline, so one line shows that
    // wrapping is really off.
    noWrap.wrap = false;
    EXPECT_EQ(engine->layout(noWrap).lines.size(), 1u);  // overflows rather than breaking
}

TEST_F(TextTest, AlignmentPlacesTheBlockInItsRectangle) {
    const PixelRect r{100, 50, 400, 300};
    struct Case {
        HAlign h;
        VAlign v;
    };
    // Horizontal and vertical alignment change together, so three cases cover all six values.
    for (Case c : {Case{HAlign::Left, VAlign::Top}, Case{HAlign::Center, VAlign::Middle},
                   Case{HAlign::Right, VAlign::Bottom}}) {
        TextBlock b = engine->layout(text("开始 Start", r, c.h, c.v));
        PixelRect ink = bounds(b);
        // Gaps between the ink and the rectangle on each side. Since y grows upwards, the top gap
        // is measured down from r.top().
        float left = ink.x - r.x, right = r.right() - ink.right();
        float top = r.top() - ink.top(), bottom = ink.y - r.y;
        switch (c.h) {
            case HAlign::Left:
                EXPECT_LT(left, 4);
                break;
            case HAlign::Center:
                EXPECT_NEAR(left, right, 4);
                break;
            case HAlign::Right:
                EXPECT_LT(right, 4);
                break;
        }
        // The ink sits inside the line box, between the ascender and the descender.
        switch (c.v) {
            case VAlign::Top:
                EXPECT_LT(top, 10);
                break;
            case VAlign::Middle:
                EXPECT_NEAR(top, bottom, 8);
                break;
            case VAlign::Bottom:
                EXPECT_LT(bottom, 10);
                break;
        }
    }
}

TEST_F(TextTest, BrokenUtf8StillShowsTheRest) {
    // The bytes ff and fe never occur in valid UTF-8, and e4 b8 is a three-byte character cut off
    // at the end of the string. This covers damage both in the middle and at the end.
    TextBlock b = engine->layout(text(std::string("ok\xff\xfe") + "中" + "\xe4\xb8", {0, 0, 300, 100}));
    EXPECT_GE(b.glyphs.size(), 3u);  // o, k, 中 and replacement marks; nothing thrown
}

TEST_F(TextTest, AtlasPagesFillWithoutOverlapping) {
    // Large glyphs fill a page in a few dozen characters, so a second page opens.
    const std::u32string chars =
        U"钢铁城市任务敌人基地时间开始游戏音量设置商店金币体力奖励视频关闭确定取消加载中";
    for (char32_t c : chars)
        engine->glyph(c, 180);
    ASSERT_GE(engine->pages().size(), 2u);
    std::vector<const Glyph*> placed;
    // The first pass has already requested these glyphs at this size, so this one gathers their
    // addresses for comparison.
    for (char32_t c : chars)
        placed.push_back(&engine->glyph(c, 180));
    for (size_t i = 0; i < placed.size(); ++i) {
        const Glyph& a = *placed[i];
        EXPECT_LE(a.x + a.w, AtlasPage::kSize);
        EXPECT_LE(a.y + a.h, AtlasPage::kSize);
        for (size_t j = i + 1; j < placed.size(); ++j) {
            const Glyph& b = *placed[j];
            // Glyphs on different pages cannot collide, and one without width covers no pixels.
            if (a.page != b.page || a.w == 0 || b.w == 0) continue;
            // Two rectangles are apart when one ends at or before the start of the other on either
            // axis. Touching edges are allowed: a glyph at 0 with width 10 may have a neighbour at
            // 10.
            bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
            EXPECT_TRUE(apart) << "glyphs " << i << " and " << j << " share pixels";
        }
    }
}

// Stands outside the fixture, so it reports a missing font without needing an engine.
TEST(FontSearch, FindsAFontWithChinese) {
    auto f = findCjkFont();
    ASSERT_TRUE(f) << "install fonts-wqy-microhei";
    EXPECT_FALSE(f->path.empty());
}

}  // namespace

namespace {

TEST_F(TextTest, CacheLaysOutALabelOnceAndFollowsItsMoves) {
    TextCache cache(*engine);
    UiText t = text("现金 Cash 12345", {100, 200, 300, 60}, HAlign::Center, VAlign::Middle);
    const TextBlock direct = engine->layout(t);
    for (int frame = 0; frame < 10; ++frame) {
        // Filled in by the cache: the shift to add to the block's glyphs to reach the label's
        // present place. This lets a moved label reuse its block.
        eng::Vec2 offset;
        const TextBlock& b = cache.layout(t, offset);
        ASSERT_EQ(b.glyphs.size(), direct.glyphs.size());
        for (size_t i = 0; i < b.glyphs.size(); ++i) {
            // Compared exactly, since a cached block has to land on the same pixels as a direct
            // layout.
            EXPECT_EQ(b.glyphs[i].rect.x + offset.x, direct.glyphs[i].rect.x);
            EXPECT_EQ(b.glyphs[i].rect.y + offset.y, direct.glyphs[i].rect.y);
        }
        cache.endFrame();
    }
    EXPECT_EQ(cache.layouts(), 1);

    struct Change {
        const char* what;
        std::function<void(UiText&)> apply;
        // The running total expected after this change. The changes build on the same label, so
        // their order matters: the move keeps the count at 1, then each later one adds a layout.
        long layouts;
    };
    const Change changes[] = {
        {"moved by whole pixels", [](UiText& u) { u.rect.x += 40, u.rect.y -= 7; }, 1},
        {"new text", [](UiText& u) { u.text = "现金 Cash 12346"; }, 2},
        {"new size", [](UiText& u) { u.pixelSize = 30; }, 3},
        {"new box width", [](UiText& u) { u.rect.w = 120; }, 4},
    };
    for (const Change& c : changes) {
        c.apply(t);
        eng::Vec2 offset;
        const TextBlock& b = cache.layout(t, offset);
        EXPECT_EQ(cache.layouts(), c.layouts) << c.what;
        const TextBlock fresh = engine->layout(t);
        ASSERT_EQ(b.glyphs.size(), fresh.glyphs.size()) << c.what;
        ASSERT_FALSE(b.glyphs.empty()) << c.what;
        EXPECT_EQ(b.glyphs[0].rect.x + offset.x, fresh.glyphs[0].rect.x) << c.what;
        cache.endFrame();
    }
    // Not drawn for a frame: forgotten.
    cache.endFrame();
    cache.endFrame();
    eng::Vec2 offset;
    cache.layout(t, offset);
    // The label is unchanged since the fourth layout, so a fifth shows that its entry was dropped.
    EXPECT_EQ(cache.layouts(), 5);
}

}  // namespace
