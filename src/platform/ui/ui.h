#pragma once
// The UI toolkit: canvases, anchored rectangles and the elements drawn in them.
// Layout is computed headless from the screen size, so tests and the console
// see the same screen rectangles, draw order, colours and alpha as a player.
//
// Screen space is in pixels from the lower-left corner, y up. Inside a canvas,
// sizes are canvas units: pixels divided by the canvas scale.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/math.h"
#include "platform/device/device.h"
#include "platform/pictures/image.h"
#include "platform/scene/component.h"
#include "platform/scene/types.h"
#include "platform/ui/bound_call.h"
#include "platform/ui/ui_events.h"

namespace eng {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    Vec2 min() const { return {x, y}; }
    Vec2 max() const { return {x + width, y + height}; }
    Vec2 center() const { return {x + width / 2, y + height / 2}; }
    bool contains(Vec2 p) const { return p.x >= x && p.x <= xMax() && p.y >= y && p.y <= yMax(); }
    static Rect fromCorners(Vec2 a, Vec2 b);
    Rect intersect(const Rect& o) const;
};

struct UiBox;

// A root canvas covers the screen. Nested canvases act as plain containers.
class Canvas : public Component {
  public:
    Canvas();
    int sortOrder = 0;  // higher draws later, on top
    // Drawn in the scene at its transform (floating health bars); takes no pointer.
    bool worldSpace = false;
    void onEnable() override;
    static void describe(Describe<Canvas>& d);
    // Tells this canvas apart from one made later at the same address.
    uint64_t serial() const { return serial_; }

  private:
    friend void placeUi(World&, ScreenSize, std::vector<Canvas*>&);
    uint64_t serial_;
    // What the last placing pass saw: the tree's revision after it and the canvas's own box.
    bool placed_ = false;
    uint64_t placedRevision_ = 0;
    Vec2 placedOrigin_, placedScale_, placedSize_, placedPivot_;
};

enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
template <>
struct EnumNames<ScaleMode> {
    static constexpr std::pair<const char*, ScaleMode> table[] = {
        {"ConstantPixelSize", ScaleMode::ConstantPixelSize},
        {"ScaleWithScreenSize", ScaleMode::ScaleWithScreenSize}};
};

// On a canvas object: how canvas units map to pixels.
class CanvasFit : public Component {
  public:
    ScaleMode mode = ScaleMode::ScaleWithScreenSize;
    float scaleFactor = 1;  // ConstantPixelSize
    Vec2 referenceResolution{1280, 720};
    // 0 fits the reference width to the screen, 1 the height, between blends them.
    float match = 0;
    float scaleFor(ScreenSize screen) const;
    static void describe(Describe<CanvasFit>& d);
};

// The anchored rectangle of a UI element. The rectangle's corners follow the
// anchors (fractions of the parent's rectangle) plus offsets; the pivot is the
// point that the anchored position places and that scale and rotation keep.
//
// The transform's local position is the pivot relative to the parent's pivot.
// It is kept in step with the anchored position: writing either one moves the
// element, and when the parent changes size the anchored position holds. An
// object authored with a position and no anchored position keeps that position.
//
// A canvas is placed again only when something in it changed: code that writes
// the fields directly once the element has been placed calls noteChange() after,
// or uses the setters.
class UiRect : public Component {
  public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 sizeOffset{100, 100};  // size minus the anchors' span

    Vec2 anchoredPosition();
    void setAnchoredPosition(Vec2 p);
    // Lower-left corner relative to the lower-left anchor, upper-right to the upper-right anchor.
    Vec2 offsetMin();
    Vec2 offsetMax();
    void setOffsetMin(Vec2 v);
    void setOffsetMax(Vec2 v);
    void setAnchors(Vec2 min, Vec2 max) {
        anchorMin = min, anchorMax = max;
        noteChange();
    }
    void setPivot(Vec2 p) {
        pivot = p;
        noteChange();
    }
    void setSizeOffset(Vec2 s) {
        sizeOffset = s;
        noteChange();
    }
    // The size in canvas units; needs the parent's size, so the element must be in a canvas.
    Vec2 size();
    void setSize(Vec2 s);
    // The rectangle on screen (pixels), scale included; empty outside a canvas.
    Rect screenRect();

    // Brings the anchored position and the transform into step for a parent of this size.
    Vec2 placeIn(Vec2 parentSize, Vec2 parentPivot);

    static void describe(Describe<UiRect>& d);

  private:
    Vec2 pivotOffset(Vec2 parentSize, Vec2 parentPivot) const;
    void syncNow();
    void setAnchoredInternal(Vec2 p);
    Vec2 anchored_{};
    bool anchoredSet_ = false;    // set by content or code before the first placing
    std::optional<Vec2> mirror_;  // the local position this rectangle last wrote
    Vec2 lastParentSize_{}, lastParentPivot_{0.5f, 0.5f};
    std::optional<Vec2> pendingMin_, pendingMax_;  // offsets given before the first placing
};

// Where an element is on screen: its pivot, the pixels per local unit and its size.
struct UiBox {
    Vec2 origin;       // the pivot in screen pixels
    Vec2 scale{1, 1};  // pixels per local unit
    Vec2 size;         // local units
    Vec2 pivot{0.5f, 0.5f};
    Rect rect() const;
};

// The box of any object under a canvas, for the current or a given screen size.
std::optional<UiBox> uiBoxOf(Entity& e);
std::optional<UiBox> uiBoxOf(Entity& e, ScreenSize screen);
Canvas* rootCanvasOf(const Entity& e);
float canvasScale(const Canvas& canvas, ScreenSize screen);

// Common to what is drawn: a colour and whether it takes the pointer.
class Graphic : public Component {
  public:
    Color color{1, 1, 1, 1};
    bool takesPointer = true;
    // Set by a button on its target graphic: its state's tint, multiplied into the colour.
    Color tint{1, 1, 1, 1};
    float alpha() const { return color.a; }
    void setAlpha(float a) { color.a = a; }
    // Colour times tint times the alpha of every group above.
    Color drawColor() const;
    static void describe(Describe<Graphic>& d);

  protected:
    Graphic() = default;
};

enum class FillMethod { None, Horizontal, Vertical, Radial };
template <>
struct EnumNames<FillMethod> {
    static constexpr std::pair<const char*, FillMethod> table[] = {{"None", FillMethod::None},
                                                                   {"Horizontal", FillMethod::Horizontal},
                                                                   {"Vertical", FillMethod::Vertical},
                                                                   {"Radial", FillMethod::Radial}};
};

class Picture : public Graphic {
  public:
    Sprite sprite;
    FillMethod fill = FillMethod::None;
    // With a fill method, the part shown: 0 none, 1 all; clamped to 0..1.
    float fillAmount() const { return fillAmount_; }
    void setFillAmount(float f);
    bool keepAspect = false;
    // Sizes the rectangle to the sprite's pixels.
    void setNativeSize();
    void SetNativeSize() { setNativeSize(); }
    static void describe(Describe<Picture>& d);

  private:
    float fillAmount_ = 1;
};

enum class TextAlign {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};
template <>
struct EnumNames<TextAlign> {
    static constexpr std::pair<const char*, TextAlign> table[] = {
        {"UpperLeft", TextAlign::UpperLeft},       {"UpperCenter", TextAlign::UpperCenter},
        {"UpperRight", TextAlign::UpperRight},     {"MiddleLeft", TextAlign::MiddleLeft},
        {"MiddleCenter", TextAlign::MiddleCenter}, {"MiddleRight", TextAlign::MiddleRight},
        {"LowerLeft", TextAlign::LowerLeft},       {"LowerCenter", TextAlign::LowerCenter},
        {"LowerRight", TextAlign::LowerRight}};
};

// A text label; UTF-8, Chinese and Latin. Lines break at "\n" and, with wrap
// on, where the next word or CJK character would pass the rectangle's width.
class Label : public Graphic {
  public:
    std::string text;
    int fontSize = 24;  // canvas units
    TextAlign alignment = TextAlign::UpperLeft;
    bool wrap = true;
    float lineSpacing = 1;
    // The lines as laid out in the element's width (estimated glyph widths headless).
    std::vector<std::string> lines();
    static void describe(Describe<Label>& d);
};

enum class ButtonState { Normal, Highlighted, Pressed, Disabled };

class Button : public Component, public PointerHandler {
  public:
    bool interactable = true;
    Ref<Graphic> targetGraphic;  // null: the graphic on this object
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    std::vector<BoundCall> onClick;  // authored; run after the code listeners

    // Interactable here and in every group above.
    bool isInteractable() const;
    using Listener = std::function<void()>;
    int addListener(Listener fn);
    void removeListener(int id);
    void removeAllListeners();
    // Runs the listeners as a click would; does nothing when not interactable.
    bool click();
    ButtonState state() const;

    unsigned pointerEvents() const override {
        return kPointerDown | kPointerUp | kPointerEnter | kPointerExit | kPointerClick;
    }
    void onPointerDown(const PointerEvent&) override;
    void onPointerUp(const PointerEvent&) override;
    void onPointerEnter(const PointerEvent&) override;
    void onPointerExit(const PointerEvent&) override;
    void onPointerClick(const PointerEvent&) override;
    void onEnable() override { refreshTint(); }
    void onLateFrame() override { refreshTint(); }
    void onDisable() override;
    static void describe(Describe<Button>& d);

  private:
    void refreshTint();
    std::vector<std::pair<int, Listener>> listeners_;
    int nextId_ = 1;
    bool pressed_ = false, hovered_ = false;
};

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
template <>
struct EnumNames<SliderDirection> {
    static constexpr std::pair<const char*, SliderDirection> table[] = {
        {"LeftToRight", SliderDirection::LeftToRight},
        {"RightToLeft", SliderDirection::RightToLeft},
        {"BottomToTop", SliderDirection::BottomToTop},
        {"TopToBottom", SliderDirection::TopToBottom}};
};

// A bar: the fill rectangle's anchors follow the value's place between min and max.
class Slider : public Component {
  public:
    Ref<UiRect> fillArea;
    SliderDirection direction = SliderDirection::LeftToRight;
    bool interactable = true;
    bool wholeSteps = false;

    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    void setMinValue(float v);
    void setMaxValue(float v);
    float value() const { return value_; }
    void setValue(float v);
    // 0 at the minimum, 1 at the maximum (0 when they are equal).
    float normalizedValue() const;
    std::vector<std::function<void(float)>> onValueChanged;
    void onEnable() override { updateFill(); }
    static void describe(Describe<Slider>& d);

  private:
    float clampValue(float v) const;
    void updateFill();
    float min_ = 0, max_ = 1, value_ = 0;
};

// On a dialog that is answered by pointing: while it is shown, a desktop that
// holds the mouse for looking lets it go, so the dialog's buttons can be clicked.
class WantsPointer : public Component {
  public:
    static void describe(Describe<WantsPointer>&) {}
};

// Alpha for a whole subtree; multiplies with the groups above it.
class GroupAlpha : public Component {
  public:
    float alpha = 1;
    bool interactable = true;   // off: buttons below do not react
    bool blocksPointer = true;  // off: the subtree lets the pointer through
    static void describe(Describe<GroupAlpha>& d);
};

// A viewport onto a larger content rectangle, moved by dragging.
class ScrollView : public Component, public PointerHandler {
  public:
    Ref<UiRect> content;
    Ref<UiRect> viewport;  // null: this object's own rectangle
    bool horizontal = false;
    bool vertical = true;
    bool clipContent = true;

    // 0..1 on each axis: x 0 shows the left edge, y 1 the top.
    Vec2 scrollFraction();
    void setScrollFraction(Vec2 n);
    void scrollToTop();
    // The viewport on screen.
    Rect viewRect();

    unsigned pointerEvents() const override { return kPointerBeginDrag | kPointerDrag | kPointerEndDrag; }
    void onDrag(const PointerEvent& e) override;
    static void describe(Describe<ScrollView>& d);

  private:
    void moveContent(Vec2 screenDelta);
    UiRect* viewportRect();
};

// One element in draw order, as the renderer and the pointer see it.
struct UiDrawItem {
    Entity* entity = nullptr;
    Canvas* canvas = nullptr;
    UiBox box;
    Rect rect;                 // screen pixels
    std::optional<Rect> clip;  // set under a clipping scroll view
    float groupAlpha = 1;      // product of the groups above, this object's included
    bool groupInteractable = true;
    bool blocksPointer = true;
};

// Every active element of every active canvas, back to front, built afresh.
std::vector<UiDrawItem> uiDrawList(World& world);
std::vector<UiDrawItem> uiDrawList(World& world, ScreenSize screen);
// The same into lists the caller keeps (the items, and room for the root canvases).
void uiDrawList(World& world, ScreenSize screen, std::vector<UiDrawItem>& out, std::vector<Canvas*>& roots);
// Places every rectangle as building the list would, without the list; a root
// canvas in which nothing changed since its last placing (same tree revision,
// same box on screen) is passed by.
void placeUi(World& world, ScreenSize screen, std::vector<Canvas*>& roots);

// The draw list kept from frame to frame: the items of a root canvas are built
// again only when something in it changed or its box on screen did. It holds the
// geometry, order and clips; colours, texts, pictures and group alpha are read
// from the components when drawn (its group fields are those of the last build).
class UiDrawCache {
  public:
    const std::vector<UiDrawItem>& update(World& world, ScreenSize screen);
    const std::vector<UiDrawItem>& items() const { return items_; }
    // Root canvases whose items the last update built again.
    size_t rebuilt() const { return rebuilt_; }

  private:
    struct Segment {
        Canvas* canvas = nullptr;
        uint64_t serial = 0, revision = 0;
        Vec2 origin, scale, size, pivot;
        size_t begin = 0, end = 0;
    };
    std::vector<UiDrawItem> items_, next_;
    std::vector<Segment> segments_, nextSegments_;
    std::vector<Canvas*> roots_;
    size_t rebuilt_ = 0;
};
// The alpha of every group from this object up.
float groupAlphaOf(const Entity& e);
bool groupsInteractable(const Entity& e);

}  // namespace eng
