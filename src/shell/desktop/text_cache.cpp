/*
 * Looks up laid-out text by a key made from everything that shapes it, in two maps, one for this
 * frame and one for the last, which endFrame() rotates.
 */
#include "shell/desktop/text_cache.h"

#include <cmath>
#include <cstring>

namespace shell::desk {
namespace {

template <class T>
void addBytes(std::string& key, T v) {
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    key.append(b, sizeof(T));
}

}  // namespace

const TextBlock& TextCache::layout(const UiText& t, eng::Vec2& offset) {
    // Whole pixels of the place are left out of the layout, so its rounding is the same wherever it stands.
    const float wholeX = std::floor(t.rect.x), wholeY = std::floor(t.rect.y);
    UiText local = t;
    local.rect.x -= wholeX;
    local.rect.y -= wholeY;
    offset = {wholeX, wholeY};

    // Fixed-size fields come first and the text last, so different requests cannot run together
    // into one key. A new field that affects layout must be added here.
    std::string key;
    key.reserve(t.text.size() + 40);
    for (float f :
         {local.pixelSize, local.rect.x, local.rect.y, local.rect.w, local.rect.h, local.lineSpacing})
        addBytes(key, f);
    addBytes(key, static_cast<int>(local.halign));
    addBytes(key, static_cast<int>(local.valign));
    addBytes(key, local.wrap);
    key += t.text;

    if (auto it = current_.find(key); it != current_.end()) return it->second;
    if (auto it = previous_.find(key); it != previous_.end()) {
        // Moves the entry without copying its glyphs.
        auto node = previous_.extract(it);
        return current_.insert(std::move(node)).position->second;
    }
    ++layouts_;
    return current_.emplace(std::move(key), engine_.layout(local)).first->second;
}

void TextCache::endFrame() {
    previous_ = std::move(current_);
    current_.clear();
}

}  // namespace shell::desk
