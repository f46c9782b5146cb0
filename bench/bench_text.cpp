// The UI pass's text work for a screen of labels (the armoury: about forty,
// Chinese and English): laid out afresh every frame, against the layouts kept
// by the text cache. Compare the two in one run.
//
//   build/bench/bench_text
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/desktop/text.h"
#include "shell/desktop/text_cache.h"

namespace {

using namespace shell::desk;

std::vector<UiText> armouryLabels() {
    const char* words[] = {"军械库", "Armoury", "弹药 +200  20000", "Ammo +200  20000", "升级  50000",
                           "Upgrade  50000", "子弹: 120", "Ammo: 120", "未解锁:看视频免费获得",
                           "Locked: free for a video"};
    std::vector<UiText> out;
    for (int i = 0; i < 40; ++i) {
        UiText t;
        t.text = words[i % 10];
        t.pixelSize = 22 + static_cast<float>(i % 3) * 4;
        t.rect = {static_cast<float>(100 + (i % 4) * 250), static_cast<float>(80 + (i / 4) * 60), 240, 50};
        t.halign = HAlign::Center;
        t.valign = VAlign::Middle;
        out.push_back(t);
    }
    return out;
}

TextEngine& engine() {
    static std::unique_ptr<TextEngine> e = [] {
        std::string error;
        auto t = TextEngine::open(error);
        if (!t) std::fprintf(stderr, "no font: %s\n", error.c_str());
        return t;
    }();
    return *e;
}

void TextEveryFrame(benchmark::State& state) {
    auto labels = armouryLabels();
    size_t glyphs = 0;
    for (auto _ : state) {
        for (const UiText& t : labels)
            glyphs += engine().layout(t).glyphs.size();
        benchmark::DoNotOptimize(glyphs);
    }
}
BENCHMARK(TextEveryFrame)->Unit(benchmark::kMicrosecond);

void TextCached(benchmark::State& state) {
    auto labels = armouryLabels();
    TextCache cache(engine());
    size_t glyphs = 0;
    for (auto _ : state) {
        for (const UiText& t : labels) {
            eng::Vec2 offset;
            glyphs += cache.layout(t, offset).glyphs.size();
        }
        cache.endFrame();
        benchmark::DoNotOptimize(glyphs);
    }
}
BENCHMARK(TextCached)->Unit(benchmark::kMicrosecond);

}  // namespace
