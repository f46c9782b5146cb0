/*
 * Turns trees of UI entities into screen rectangles and an ordered draw list, and holds the
 * behaviour of the buttons, sliders and scroll views in them. Boxes are worked out from the root
 * canvas downwards: canvasBox() gives the first, childBox() derives a child's from its parent's,
 * and UiRect::placeIn() writes the result into the child's transform, so asking for a box also
 * places what lies on the way to it. placeUi() makes that walk for its writes alone, while
 * collect() also records draw items. Both placeUi() and UiDrawCache compare a canvas's tree
 * revision and box with the last pass to skip unchanged work. Sliders and scroll views move things
 * by editing a UiRect, which later placing picks up.
 */
#include "platform/ui/ui.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/base/log.h"
#include "platform/scene/types.h"
#include "platform/scene/world.h"
#include "platform/ui/text_lines.h"

namespace eng {
namespace {
Vec2 mul(Vec2 a, Vec2 b) {
    return {a.x * b.x, a.y * b.y};
}
Vec2 lerp2(Vec2 a, Vec2 b, Vec2 t) {
    return {a.x + (b.x - a.x) * t.x, a.y + (b.y - a.y) * t.y};
}
ScreenSize currentScreen(World& w) {
    return w.service<Device>().screenSize();
}
}  // namespace

// The corners may come in either order, as they do from a box with a negative (mirrored) scale;
// width and height still come out non-negative.
Rect Rect::fromCorners(Vec2 a, Vec2 b) {
    float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return {x0, y0, std::max(a.x, b.x) - x0, std::max(a.y, b.y) - y0};
}

Rect Rect::intersect(const Rect& o) const {
    float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    float x1 = std::min(xMax(), o.xMax()), y1 = std::min(yMax(), o.yMax());
    // Rectangles that do not overlap give zero width or height, not a negative one. As a clip this
    // hides everything, which is different from having no clip.
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// `origin` is where the pivot lands on screen, so the box reaches `pivot` of its scaled size below
// it and the rest above. With origin 100, scale 2, size 50 and pivot 0.25, the span is 100 and the
// box runs from 75 to 175.
Rect UiBox::rect() const {
    Vec2 span = mul(scale, size);
    Vec2 lo = origin - mul(span, pivot);
    Vec2 hi = origin + mul(span, Vec2{1 - pivot.x, 1 - pivot.y});
    return Rect::fromCorners(lo, hi);
}

// ---- canvases and scaling

namespace {
// Gives each constructed canvas a number of its own, which a reused address cannot imitate;
// UiDrawCache relies on that. It is atomic so that canvases constructed on different threads still
// get different numbers.
std::atomic<uint64_t> nextCanvasSerial{1};
}

Canvas::Canvas() : serial_(nextCanvasSerial++) {}

void Canvas::onEnable() {
    // The pointer service must exist for pointers to reach this canvas.
    world().service<Ui>();
    // Switched off, it may have missed changes below it (a child moved, a sibling
    // order changed); its rectangles are placed afresh.
    placed_ = false;
}

void Canvas::describe(Describe<Canvas>& d) {
    d.field("sortOrder", &Canvas::sortOrder);
    d.field("worldSpace", &Canvas::worldSpace);
}

float CanvasFit::scaleFor(ScreenSize screen) const {
    if (mode == ScaleMode::ConstantPixelSize) return scaleFactor > 0 ? scaleFactor : 1;
    // A reference size of zero or less has no usable logarithm, so the canvas is left unscaled.
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
    // Blending in log space keeps the result symmetric: twice as wide and half as
    // tall at match 0.5 gives scale 1.
    float lw = std::log2(screen.width / referenceResolution.x);
    float lh = std::log2(screen.height / referenceResolution.y);
    // 0 follows the width, 1 the height. For a 1920x1080 reference on a 3840x1080 screen lw is 1
    // and lh is 0: match 0 gives scale 2, match 1 gives 1, and 0.5 gives about 1.41.
    float m = clampf(match, 0, 1);
    return std::exp2(lw + (lh - lw) * m);
}

void CanvasFit::describe(Describe<CanvasFit>& d) {
    d.field("mode", &CanvasFit::mode);
    d.field("scaleFactor", &CanvasFit::scaleFactor);
    d.field("referenceResolution", &CanvasFit::referenceResolution);
    d.field("match", &CanvasFit::match);
}

float canvasScale(const Canvas& canvas, ScreenSize screen) {
    CanvasFit* s = canvas.entity().get<CanvasFit>();
    return s && s->enabled() && !canvas.worldSpace ? s->scaleFor(screen) : 1;
}

// The walk goes on to the top of the tree and keeps the last canvas it meets, so a nested canvas
// belongs to the outermost one. An entity's own canvas counts; null means there is none at or
// above it.
Canvas* rootCanvasOf(const Entity& e) {
    Canvas* found = nullptr;
    for (const Entity* x = &e; x; x = x->parent())
        if (Canvas* c = x->get<Canvas>()) found = c;
    return found;
}

namespace {
UiBox canvasBox(Canvas& c, ScreenSize screen) {
    UiBox b;
    if (c.worldSpace) {
        // In its own units; the renderer places it in the scene with its transform.
        UiRect* r = c.entity().get<UiRect>();
        b.size = r ? r->sizeOffset : Vec2{100, 100};
        b.pivot = r ? r->pivot : Vec2{0.5f, 0.5f};
        return b;
    }
    float f = canvasScale(c, screen);
    b.scale = {f, f};
    // The size is in canvas units and the scale turns it back into pixels: a 1920x1080 screen at
    // scale 2 is a 960x540 canvas whose origin is at pixel (960, 540).
    b.size = {screen.width / f, screen.height / f};
    b.origin = {screen.width / 2.0f, screen.height / 2.0f};
    return b;
}

UiBox childBox(const UiBox& parent, Entity& e) {
    UiBox b;
    Vec2 local;
    if (UiRect* r = e.get<UiRect>()) {
        // Placing may rewrite the child's transform and settle offsets still pending in
        // sizeOffset, so it has to come before sizeOffset is read for the size.
        local = r->placeIn(parent.size, parent.pivot);
        // The anchors take a share of the parent and sizeOffset is added to it: anchors 0 to 1 in
        // a parent 200 wide with an offset of -20 give 180.
        b.size = mul(r->anchorMax - r->anchorMin, parent.size) + r->sizeOffset;
        b.pivot = r->pivot;
    } else {
        Vec3 p = e.transform().localPosition();
        local = {p.x, p.y};
        // Without a UiRect the entity is a plain offset: it passes on its parent's size and pivot,
        // so anchored children below it still have something to measure against.
        b.size = parent.size;
        b.pivot = parent.pivot;
    }
    Vec3 s = e.transform().localScale();
    // The child's position is in its parent's units, so only the parent's scale applies to it; the
    // child's own scale affects its extent and what lies below.
    b.origin = parent.origin + mul(parent.scale, local);
    b.scale = mul(parent.scale, {s.x, s.y});
    return b;
}
}  // namespace

std::optional<UiBox> uiBoxOf(Entity& e) {
    return uiBoxOf(e, currentScreen(e.world()));
}

std::optional<UiBox> uiBoxOf(Entity& e, ScreenSize screen) {
    Canvas* root = rootCanvasOf(e);
    if (!root) return std::nullopt;
    std::vector<Entity*> chain;
    // Collected from the entity upwards and then applied in reverse, since a box can only be
    // derived from its parent's. The root is left out because canvasBox() supplies its box; for
    // the root itself the chain is empty.
    for (Entity* x = &e; x != &root->entity(); x = x->parent())
        chain.push_back(x);
    UiBox b = canvasBox(*root, screen);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        b = childBox(b, **it);
    return b;
}

// ---- anchored rectangles

Vec2 UiRect::pivotOffset(Vec2 parentSize, Vec2 parentPivot) const {
    // The point inside the anchors that the anchored position counts from, relative to the
    // parent's pivot. In a 200x100 parent with its pivot at the centre, anchors both at (1, 1)
    // give (100, 50).
    return mul(lerp2(anchorMin, anchorMax, pivot) - parentPivot, parentSize);
}

// Reconciles the anchored position with the transform and returns the resulting local position.
// `mirror_` holds the position left in the transform last time: unset means never placed, and a
// transform that differs from it was moved by someone else. With the reference at 100 and anchored
// -10 the transform gets 90; if a tween then sets 95, the next call turns anchored into -5 instead
// of undoing the move.
Vec2 UiRect::placeIn(Vec2 parentSize, Vec2 parentPivot) {
    Vec2 ref = pivotOffset(parentSize, parentPivot);
    Vec3 lp = transform().localPosition();
    Vec2 cur{lp.x, lp.y};
    if (!mirror_) {
        // First placing: authored offsets are applied now that pivot and size are known.
        if (pendingMin_ || pendingMax_) {
            // A side without a pending offset keeps the corner that the current position and size
            // imply. With both given as 10 and -10 and pivot 0.5, sizeOffset becomes -20 and the
            // anchored position 0; under anchors 0 to 1 that is an inset of 10 on each side.
            Vec2 lo = pendingMin_ ? *pendingMin_ : anchored_ - mul(sizeOffset, pivot);
            Vec2 hi =
                pendingMax_ ? *pendingMax_ : anchored_ + mul(sizeOffset, Vec2{1 - pivot.x, 1 - pivot.y});
            sizeOffset = hi - lo;
            anchored_ = lo + mul(sizeOffset, pivot);
            pendingMin_.reset();
            pendingMax_.reset();
        } else if (!anchoredSet_ && cur != Vec2{}) {
            // A position authored on the object itself (no anchored position given).
            anchored_ = cur - ref;
        }
    } else if (cur != *mirror_) {
        // Moved through the transform (code, a tween): that position is meant for now.
        anchored_ = cur - ref;
    }
    Vec2 want = ref + anchored_;
    // Written only on a real difference, so placing an unmoved element leaves its transform
    // untouched. The depth is kept.
    if (want != cur) transform().setLocalPosition({want.x, want.y, lp.z});
    mirror_ = want;
    // Remembered for size() and setSize(), and for syncNow() when no parent box can be had.
    lastParentSize_ = parentSize;
    lastParentPivot_ = parentPivot;
    return want;
}

// Brings the anchored position up to date before it is read or changed. It uses the parent's
// current box where there is one, and otherwise the parent measurements of the last placing; a
// rectangle never placed and outside a canvas stays as authored.
void UiRect::syncNow() {
    Entity* p = entity().parent();
    std::optional<UiBox> pb = p && !entity().get<Canvas>() ? uiBoxOf(*p) : std::nullopt;
    if (pb)
        placeIn(pb->size, pb->pivot);
    else if (mirror_)
        placeIn(lastParentSize_, lastParentPivot_);
}

Vec2 UiRect::anchoredPosition() {
    syncNow();
    return anchored_;
}

void UiRect::setAnchoredPosition(Vec2 p) {
    anchored_ = p;
    // Before the first placing this keeps placeIn() from taking a position found in the transform
    // in place of the one set here.
    anchoredSet_ = true;
    noteChange();
    // The transform is overwritten, not read back.
    if (mirror_) {
        Vec3 lp = transform().localPosition();
        // Treating the present transform position as already known makes placeIn() apply `p`;
        // otherwise a move not yet read back would win over it.
        mirror_ = Vec2{lp.x, lp.y};
    }
    syncNow();
}

Vec2 UiRect::offsetMin() {
    syncNow();
    if (pendingMin_) return *pendingMin_;
    // The lower corner measured from anchorMin. The pivot's share of the anchor span cancels out,
    // so the parent's size is not needed.
    return anchored_ - mul(sizeOffset, pivot);
}

Vec2 UiRect::offsetMax() {
    syncNow();
    if (pendingMax_) return *pendingMax_;
    return anchored_ + mul(sizeOffset, Vec2{1 - pivot.x, 1 - pivot.y});
}

void UiRect::setOffsetMin(Vec2 v) {
    syncNow();
    // Not placed yet: pivot and size may still change while content loads, so the offset is held
    // and placeIn() applies it.
    if (!mirror_) {
        pendingMin_ = v;
        anchoredSet_ = true;
        noteChange();
        return;
    }
    // The opposite corner is read before sizeOffset changes, since it is computed from it. Moving
    // the lower corner to 30 with the upper at -10 and pivot 0.5 gives sizeOffset -40 and anchored
    // 10, which leaves the upper at 10 - 20 = -10.
    Vec2 hi = offsetMax();
    sizeOffset = hi - v;
    setAnchoredPosition(v + mul(sizeOffset, pivot));
}

void UiRect::setOffsetMax(Vec2 v) {
    syncNow();
    if (!mirror_) {
        pendingMax_ = v;
        anchoredSet_ = true;
        noteChange();
        return;
    }
    Vec2 lo = offsetMin();
    sizeOffset = v - lo;
    setAnchoredPosition(lo + mul(sizeOffset, pivot));
}

Vec2 UiRect::size() {
    syncNow();
    // syncNow() has just refreshed lastParentSize_ if the parent has a box, so this follows a
    // parent that was resized.
    return mul(anchorMax - anchorMin, lastParentSize_) + sizeOffset;
}

void UiRect::setSize(Vec2 s) {
    syncNow();
    // Only the part the anchors do not supply is stored: asking for 150 under anchors 0 to 1 in a
    // parent 200 wide stores -50. The element therefore still stretches with its parent
    // afterwards.
    sizeOffset = s - mul(anchorMax - anchorMin, lastParentSize_);
    noteChange();
}

Rect UiRect::screenRect() {
    std::optional<UiBox> b = uiBoxOf(entity());
    return b ? b->rect() : Rect{};
}

void UiRect::describe(Describe<UiRect>& d) {
    d.field("anchorMin", &UiRect::anchorMin);
    d.field("anchorMax", &UiRect::anchorMax);
    d.field("pivot", &UiRect::pivot);
    d.field("sizeOffset", &UiRect::sizeOffset);
    d.property("anchoredPosition", &UiRect::anchoredPosition, &UiRect::setAnchoredPosition);
    d.property("offsetMin", &UiRect::offsetMin, &UiRect::setOffsetMin);
    d.property("offsetMax", &UiRect::offsetMax, &UiRect::setOffsetMax);
}

// ---- groups and graphics

// Both walk every ancestor of every element each UI pass: no list is built.
float groupAlphaOf(const Entity& e) {
    float a = 1;
    for (const Entity* x = &e; x; x = x->parent())
        x->forEachOf<GroupAlpha>([&](GroupAlpha& g) {
            // Nested groups multiply, so 0.5 inside 0.5 shows at 0.25. A disabled group has no
            // effect.
            if (g.enabled()) a *= clampf(g.alpha, 0, 1);
        });
    return a;
}

bool groupsInteractable(const Entity& e) {
    bool open = true;
    for (const Entity* x = &e; x && open; x = x->parent())
        x->forEachOf<GroupAlpha>([&](GroupAlpha& g) {
            if (g.enabled() && !g.interactable) open = false;
        });
    return open;
}

void GroupAlpha::describe(Describe<GroupAlpha>& d) {
    d.field("alpha", &GroupAlpha::alpha);
    d.field("interactable", &GroupAlpha::interactable);
    d.field("blocksPointer", &GroupAlpha::blocksPointer);
}

Color Graphic::drawColor() const {
    float ga = groupAlphaOf(entity());
    // The tint is kept apart from the authored color, so a button can change its look without
    // losing it. The element's own alpha is clamped before the group's is applied, so an alpha
    // above 1 cannot offset a faded group.
    return {color.r * tint.r, color.g * tint.g, color.b * tint.b, clampf(color.a * tint.a, 0, 1) * ga};
}

void Graphic::describe(Describe<Graphic>& d) {
    d.field("color", &Graphic::color);
    d.field("takesPointer", &Graphic::takesPointer);
}

void Picture::setFillAmount(float f) {
    // A NaN would pass through a clamp's comparisons, so non-finite amounts are turned into 0
    // first.
    fillAmount_ = std::isfinite(f) ? clampf(f, 0, 1) : 0;
}

void Picture::setNativeSize() {
    if (sprite.empty()) return;
    UiRect* r = entity().get<UiRect>();
    if (!r) r = entity().add<UiRect>();
    r->setSize(sprite.nativeSize());
}

void Picture::describe(Describe<Picture>& d) {
    d.base<Graphic>();
    d.field("sprite", &Picture::sprite);
    d.field("fill", &Picture::fill);
    d.property("fillAmount", &Picture::fillAmount, &Picture::setFillAmount);
    d.field("keepAspect", &Picture::keepAspect);
    d.op("SetNativeSize", &Picture::SetNativeSize);
}

std::vector<std::string> Label::lines() {
    // A width of 0 tells breakLines() to break only at "\n"; it stays 0 without wrapping or
    // without a UiRect.
    float width = 0;
    if (wrap)
        if (UiRect* r = entity().get<UiRect>()) width = r->size().x;
    float size = static_cast<float>(fontSize);
    return breakLines(text, width, [size](char32_t c) { return estimatedAdvance(c, size); });
}

void Label::describe(Describe<Label>& d) {
    d.base<Graphic>();
    d.field("text", &Label::text);
    d.field("fontSize", &Label::fontSize);
    d.field("alignment", &Label::alignment);
    d.field("wrap", &Label::wrap);
    d.field("lineSpacing", &Label::lineSpacing);
}

// ---- buttons

bool Button::isInteractable() const {
    return interactable && activeAndEnabled() && groupsInteractable(entity());
}

int Button::addListener(Listener fn) {
    // Ids count up and are not handed out again after a removal, so removing with an old id cannot
    // hit a later listener.
    int id = nextId_++;
    listeners_.emplace_back(id, std::move(fn));
    return id;
}

void Button::removeListener(int id) {
    std::erase_if(listeners_, [id](auto& l) { return l.first == id; });
}

void Button::removeAllListeners() {
    listeners_.clear();
}

bool Button::click() {
    if (!isInteractable()) return false;
    // Copied: a listener may add or remove listeners, or remove this button.
    auto copy = listeners_;
    // Copied before the listeners run, so the calls bound in content are those present at the
    // click. They run after the listeners, even if one of those threw.
    std::vector<BoundCall> calls = onClick;
    for (auto& [id, fn] : copy) {
        try {
            if (fn) fn();
        } catch (const std::exception& e) {
            logError("a click listener of \"", entity().path(), "\" failed: ", e.what());
        }
    }
    runBoundCalls(calls);
    return true;
}

// The order decides when several hold: disabled hides pressed, and pressed hides highlighted.
ButtonState Button::state() const {
    if (!isInteractable()) return ButtonState::Disabled;
    if (pressed_) return ButtonState::Pressed;
    if (hovered_) return ButtonState::Highlighted;
    return ButtonState::Normal;
}

void Button::refreshTint() {
    Graphic* g = targetGraphic.get() ? targetGraphic.get() : entity().get<Graphic>();
    if (!g) return;
    switch (state()) {
        case ButtonState::Normal:
            g->tint = normalColor;
            break;
        case ButtonState::Highlighted:
            g->tint = highlightedColor;
            break;
        case ButtonState::Pressed:
            g->tint = pressedColor;
            break;
        case ButtonState::Disabled:
            g->tint = disabledColor;
            break;
    }
}

void Button::onPointerDown(const PointerEvent&) {
    // A press that starts while the button cannot be used does not count as pressed, even if it
    // becomes usable while the pointer is still down.
    pressed_ = isInteractable();
    refreshTint();
}
void Button::onPointerUp(const PointerEvent&) {
    pressed_ = false;
    refreshTint();
}
void Button::onPointerEnter(const PointerEvent&) {
    hovered_ = true;
    refreshTint();
}
void Button::onPointerExit(const PointerEvent&) {
    hovered_ = false;
    refreshTint();
}
void Button::onPointerClick(const PointerEvent&) {
    click();
}
void Button::onDisable() {
    // Cleared so that a button switched off in the middle of a press does not come back looking
    // pressed or highlighted.
    pressed_ = hovered_ = false;
}

void Button::describe(Describe<Button>& d) {
    d.field("interactable", &Button::interactable);
    d.field("targetGraphic", &Button::targetGraphic);
    d.field("normalColor", &Button::normalColor);
    d.field("highlightedColor", &Button::highlightedColor);
    d.field("pressedColor", &Button::pressedColor);
    d.field("disabledColor", &Button::disabledColor);
    d.field("onClick", &Button::onClick);
    d.op("Click", &Button::click);
}

// ---- sliders

float Slider::clampValue(float v) const {
    if (!std::isfinite(v)) v = min_;
    v = std::max(min_, std::min(max_, v));
    return wholeSteps ? std::round(v) : v;
}

void Slider::setMinValue(float v) {
    if (!std::isfinite(v)) return;
    min_ = v;
    // The limit being set wins and pushes the other along. With a range of 0 to 10, a minimum of
    // 12 makes the maximum 12 too, and setValue() then lifts the value to 12 and tells the
    // listeners if that changed it.
    if (max_ < min_) max_ = min_;
    setValue(value_);
}

void Slider::setMaxValue(float v) {
    if (!std::isfinite(v)) return;
    max_ = v;
    if (min_ > max_) min_ = max_;
    setValue(value_);
}

void Slider::setValue(float v) {
    float next = clampValue(v);
    bool changed = next != value_;
    value_ = next;
    // Updated even when the value stays the same, because a changed limit moves the fill: 5 is
    // half of 0 to 10 but a quarter of 0 to 20.
    updateFill();
    if (!changed) return;
    // The list is copied so a listener may change it. value_ is read again for each call, so if
    // one listener sets a new value, those after it receive the newer one.
    auto copy = onValueChanged;
    for (auto& fn : copy)
        if (fn) fn(value_);
}

float Slider::normalizedValue() const {
    // An empty range counts as 0, which also avoids dividing by zero.
    return max_ > min_ ? (value_ - min_) / (max_ - min_) : 0;
}

// Shows the value by anchoring the fill to a share of its parent along one axis; the other axis
// keeps its authored anchors. At a quarter, RightToLeft spans 0.75 to 1.
void Slider::updateFill() {
    UiRect* f = fillArea.get();
    if (!f) return;
    float n = normalizedValue();
    f->noteChange();
    switch (direction) {
        case SliderDirection::LeftToRight:
            f->anchorMin.x = 0, f->anchorMax.x = n;
            break;
        case SliderDirection::RightToLeft:
            f->anchorMin.x = 1 - n, f->anchorMax.x = 1;
            break;
        case SliderDirection::BottomToTop:
            f->anchorMin.y = 0, f->anchorMax.y = n;
            break;
        case SliderDirection::TopToBottom:
            f->anchorMin.y = 1 - n, f->anchorMax.y = 1;
            break;
    }
}

void Slider::describe(Describe<Slider>& d) {
    d.field("fillArea", &Slider::fillArea);
    d.field("direction", &Slider::direction);
    d.field("interactable", &Slider::interactable);
    d.field("wholeSteps", &Slider::wholeSteps);
    d.property("minValue", &Slider::minValue, &Slider::setMinValue);
    d.property("maxValue", &Slider::maxValue, &Slider::setMaxValue);
    d.property("value", &Slider::value, &Slider::setValue);
}

// ---- scroll views

UiRect* ScrollView::viewportRect() {
    return viewport.get() ? viewport.get() : entity().get<UiRect>();
}

Rect ScrollView::viewRect() {
    UiRect* v = viewportRect();
    return v ? v->screenRect() : Rect{};
}

// Horizontally 0 is the left edge; vertically 1 is the top, as y grows upwards. Content 300 tall
// in a view of 100 has 200 to spare: with the tops level its lower edge is 200 below the view's,
// giving 200 / 200 = 1. Content that fits reports left and top.
Vec2 ScrollView::scrollFraction() {
    UiRect* c = content.get();
    if (!c) return {0, 1};
    Rect v = viewRect(), r = c->screenRect();
    float ox = r.width - v.width, oy = r.height - v.height;
    return {ox > 0 ? (v.x - r.x) / ox : 0, oy > 0 ? (v.y - r.y) / oy : 1};
}

void ScrollView::setScrollFraction(Vec2 n) {
    UiRect* c = content.get();
    if (!c) return;
    n = {clampf(n.x, 0, 1), clampf(n.y, 0, 1)};
    Rect v = viewRect(), r = c->screenRect();
    float ox = r.width - v.width, oy = r.height - v.height;
    // Works out where the content's lower left corner should be on screen and moves it by the
    // difference. With 200 to spare and the view's lower edge at 0, a fraction of 0.5 puts the
    // content's lower edge at -100.
    float x = ox > 0 ? v.x - n.x * ox : v.x;
    float y = oy > 0 ? v.y - n.y * oy : v.yMax() - r.height;  // short content sits at the top
    moveContent({x - r.x, y - r.y});
}

void ScrollView::scrollToTop() {
    setScrollFraction({scrollFraction().x, 1});
}

void ScrollView::moveContent(Vec2 screenDelta) {
    UiRect* c = content.get();
    if (!c) return;
    Entity* parent = c->entity().parent();
    std::optional<UiBox> pb = parent ? uiBoxOf(*parent) : std::nullopt;
    Vec2 s = pb ? pb->scale : Vec2{1, 1};
    if (s.x == 0 || s.y == 0) return;
    // Anchored positions are in the parent's units, so the screen distance is divided by the
    // parent's scale: 30 pixels at scale 2 are 15 units. A zero scale was ruled out above.
    c->setAnchoredPosition(c->anchoredPosition() + Vec2{screenDelta.x / s.x, screenDelta.y / s.y});
}

void ScrollView::onDrag(const PointerEvent& e) {
    moveContent({horizontal ? e.delta.x : 0, vertical ? e.delta.y : 0});
    // No overscroll: the content stops at its edges.
    Vec2 n = scrollFraction();
    Vec2 kept{clampf(n.x, 0, 1), clampf(n.y, 0, 1)};
    if (kept != n) setScrollFraction(kept);
}

void ScrollView::describe(Describe<ScrollView>& d) {
    d.field("content", &ScrollView::content);
    d.field("viewport", &ScrollView::viewport);
    d.field("horizontal", &ScrollView::horizontal);
    d.field("vertical", &ScrollView::vertical);
    d.field("clipContent", &ScrollView::clipContent);
    d.op("ScrollToTop", &ScrollView::scrollToTop);
}

// ---- draw order

namespace {
// Adds the entity before its children, and the children in their order, so later items lie over
// earlier ones. Clip and group state pass down through `parent`; at the root the group values
// start afresh.
void collect(Entity& e, Canvas& canvas, const UiBox& box, const UiDrawItem& parent, bool isRoot,
             std::vector<UiDrawItem>& out) {
    if (!e.activeInTree()) return;
    UiDrawItem item;
    item.entity = &e;
    item.canvas = &canvas;
    item.box = box;
    item.rect = box.rect();
    item.clip = parent.clip;
    item.groupAlpha = isRoot ? 1 : parent.groupAlpha;
    item.groupInteractable = isRoot || parent.groupInteractable;
    item.blocksPointer = isRoot || parent.blocksPointer;
    for (GroupAlpha* g : e.getAll<GroupAlpha>()) {
        if (!g->enabled()) continue;
        item.groupAlpha *= clampf(g->alpha, 0, 1);
        item.groupInteractable = item.groupInteractable && g->interactable;
        item.blocksPointer = item.blocksPointer && g->blocksPointer;
    }
    out.push_back(item);
    UiDrawItem forChildren = item;
    if (ScrollView* sv = e.get<ScrollView>(); sv && sv->activeAndEnabled() && sv->clipContent) {
        Rect view = sv->viewRect();
        // Only the children get the new clip, so the scroll view's own graphic is not cut by it.
        // Inside another clipping view the two clips are intersected.
        forChildren.clip = item.clip ? item.clip->intersect(view) : view;
    }
    // Indices: computing a child's box may not change the tree, but stay safe.
    for (size_t i = 0; i < e.childCount(); ++i) {
        Entity* c = e.child(i);
        if (!c || !c->activeInTree()) continue;
        collect(*c, canvas, childBox(box, *c), forChildren, false, out);
    }
}
// The walk of collect() with only what places the rectangles: the same boxes
// in the same order, with the same look at a clipping scroll view (which
// places its viewport), and no list.
void place(Entity& e, const UiBox& box) {
    if (!e.activeInTree()) return;
    if (ScrollView* sv = e.get<ScrollView>(); sv && sv->activeAndEnabled() && sv->clipContent) sv->viewRect();
    for (size_t i = 0; i < e.childCount(); ++i) {
        Entity* c = e.child(i);
        if (!c || !c->activeInTree()) continue;
        // childBox() does the placing as it computes the box.
        place(*c, childBox(box, *c));
    }
}

// Finds the enabled canvases that are not nested in another one, lowest sortOrder first. Nested
// ones are reached through their root's walk and would otherwise appear twice.
void rootCanvases(World& world, std::vector<Canvas*>& roots) {
    world.findAllInto(roots);
    std::erase_if(roots, [](Canvas* c) { return !c->enabled() || rootCanvasOf(c->entity()) != c; });
    // Insertion sort: stable like std::stable_sort, without its buffer.
    for (size_t i = 1; i < roots.size(); ++i)
        for (size_t j = i; j > 0 && roots[j]->sortOrder < roots[j - 1]->sortOrder; --j)
            std::swap(roots[j], roots[j - 1]);
}

bool sameBox(const UiBox& b, Vec2 origin, Vec2 scale, Vec2 size, Vec2 pivot) {
    return b.origin == origin && b.scale == scale && b.size == size && b.pivot == pivot;
}
}  // namespace

void placeUi(World& world, ScreenSize screen, std::vector<Canvas*>& roots) {
    rootCanvases(world, roots);
    for (Canvas* c : roots) {
        UiBox box = canvasBox(*c, screen);
        Entity& e = c->entity();
        // Both checks are needed: the revision covers changes within the tree, while the box
        // changes with the screen size without the tree being touched.
        if (c->placed_ && c->placedRevision_ == e.treeRevision() &&
            sameBox(box, c->placedOrigin_, c->placedScale_, c->placedSize_, c->placedPivot_))
            continue;
        place(e, box);
        // Placing writes transforms; what it wrote is its own doing, not a change to place again.
        c->placed_ = true;
        c->placedRevision_ = e.treeRevision();
        c->placedOrigin_ = box.origin;
        c->placedScale_ = box.scale;
        c->placedSize_ = box.size;
        c->placedPivot_ = box.pivot;
    }
}

const std::vector<UiDrawItem>& UiDrawCache::update(World& world, ScreenSize screen) {
    rootCanvases(world, roots_);
    rebuilt_ = 0;
    next_.clear();
    nextSegments_.clear();
    for (Canvas* c : roots_) {
        UiBox box = canvasBox(*c, screen);
        Entity& e = c->entity();
        const Segment* kept = nullptr;
        // The serial is compared as well as the pointer, because a new canvas may sit at the
        // address of a removed one.
        for (const Segment& s : segments_)
            if (s.canvas == c && s.serial == c->serial()) {
                if (s.revision == e.treeRevision() && sameBox(box, s.origin, s.scale, s.size, s.pivot))
                    kept = &s;
                break;
            }
        // Begin and end index the new list, not the old one. The end and the revision are filled
        // in once the items are in place.
        Segment seg{c, c->serial(), 0, box.origin, box.scale, box.size, box.pivot, next_.size(), 0};
        if (kept) {
            next_.insert(next_.end(), items_.begin() + static_cast<long>(kept->begin),
                         items_.begin() + static_cast<long>(kept->end));
        } else {
            collect(e, *c, box, UiDrawItem{}, true, next_);
            ++rebuilt_;
        }
        // Read after collect(), whose placing may itself raise the revision; an earlier reading
        // would make the canvas look changed next time.
        seg.revision = e.treeRevision();
        seg.end = next_.size();
        nextSegments_.push_back(seg);
    }
    // Swapping keeps both buffers' storage for the next pass. The returned list is therefore only
    // good until the next update().
    std::swap(items_, next_);
    std::swap(segments_, nextSegments_);
    return items_;
}

std::vector<UiDrawItem> uiDrawList(World& world) {
    return uiDrawList(world, currentScreen(world));
}

std::vector<UiDrawItem> uiDrawList(World& world, ScreenSize screen) {
    std::vector<UiDrawItem> out;
    std::vector<Canvas*> roots;
    uiDrawList(world, screen, out, roots);
    return out;
}

// Rebuilds the whole list without the cache. The caller passes both vectors, so one that keeps
// them between calls reuses their storage.
void uiDrawList(World& world, ScreenSize screen, std::vector<UiDrawItem>& out, std::vector<Canvas*>& roots) {
    rootCanvases(world, roots);
    out.clear();
    for (Canvas* c : roots)
        collect(c->entity(), *c, canvasBox(*c, screen), UiDrawItem{}, true, out);
}

ENG_COMPONENT(Canvas)
ENG_COMPONENT(CanvasFit)
ENG_COMPONENT(UiRect)
ENG_COMPONENT(GroupAlpha)
ENG_COMPONENT(WantsPointer)
ENG_COMPONENT(Graphic)
ENG_COMPONENT(Picture)
ENG_COMPONENT(Label)
ENG_COMPONENT(Button)
ENG_COMPONENT(Slider)
ENG_COMPONENT(ScrollView)

}  // namespace eng
