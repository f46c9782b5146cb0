#pragma once
// Laid-out text kept from frame to frame: a label is laid out again only when
// its text, size, box or alignment changes, not when it is drawn. Moving a
// label by whole pixels reuses its layout. A layout not drawn for a frame is
// dropped.
#include <string>
#include <unordered_map>

#include "shell/desktop/text.h"

namespace shell::desk {

class TextCache {
  public:
    explicit TextCache(TextEngine& engine) : engine_(engine) {}

    // The glyphs of `t` at its place: `offset` is to be added to every glyph rectangle.
    const TextBlock& layout(const UiText& t, eng::Vec2& offset);
    // Ends a frame: what was not drawn since the last call is forgotten.
    void endFrame();
    // Layouts computed so far (for tests).
    long layouts() const { return layouts_; }

  private:
    TextEngine& engine_;
    std::unordered_map<std::string, TextBlock> current_, previous_;
    long layouts_ = 0;
};

}  // namespace shell::desk
