/*
 * Turns raw pointer input, the mouse and scripted taps into handler calls on UI elements. Presses,
 * moves and releases are queued as they arrive and run in the input stage through down, move and
 * up. Each of these hit-tests the draw list from front to back, then climbs the parents to the
 * nearest object that handles the kind of event. One record per pointer keeps the hover, press,
 * click and drag targets between events, held as handles because a handler may destroy objects. At
 * the end of the frame the same stage hook places the rectangles for drawing.
 */
#include "platform/ui/ui_events.h"

#include "platform/base/log.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"
#include "platform/device/device.h"

namespace eng {
namespace {
// True if one bit of kind is enough for some active, enabled component; kind may combine several
// bits.
bool handles(const Entity& e, unsigned kind) {
    for (auto& c : e.components()) {
        auto* h = dynamic_cast<PointerHandler*>(c.get());
        if (h && c->activeAndEnabled() && (h->pointerEvents() & kind)) return true;
    }
    return false;
}
}  // namespace

// The nearest ancestor wins, from included. A hit on a label inside a button thus resolves to the
// button when the label itself has no handler for kind.
Entity* pointerTarget(Entity* from, unsigned kind) {
    for (Entity* e = from; e; e = e->parent())
        if (e->activeInTree() && handles(*e, kind)) return e;
    return nullptr;
}

Ui::Ui(World& world) : world_(world), input_(&world.service<Input>()) {
    // Made first so that its input stage (keys, mouse) runs before ours.
}

Ui::~Ui() = default;

// The input service learns of the press at once, while UI handlers run only when the queue is
// drained in the next input stage.
void Ui::pointerDown(int pointer, Vec2 position) {
    input_->notePointer(InputKind::PointerDown, pointer, position);
    queue_.push_back({Queued::Down, pointer, position});
}
void Ui::pointerMove(int pointer, Vec2 position) {
    input_->notePointer(InputKind::PointerMove, pointer, position);
    queue_.push_back({Queued::Move, pointer, position});
}
void Ui::pointerUp(int pointer, Vec2 position) {
    input_->notePointer(InputKind::PointerUp, pointer, position);
    queue_.push_back({Queued::Up, pointer, position});
}

// Builds the whole draw list afresh on each call, so it reflects changes made by earlier handlers.
// An element without an enabled graphic that takes the pointer is skipped, and the search goes on
// to what lies behind it.
Entity* Ui::hitTest(Vec2 p) const {
    std::vector<UiDrawItem> items = uiDrawList(world_);
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->canvas->worldSpace || !it->blocksPointer) continue;
        if (!it->rect.contains(p) || (it->clip && !it->clip->contains(p))) continue;
        for (Graphic* g : it->entity->getAll<Graphic>())
            if (g->enabled() && g->takesPointer) return it->entity;
    }
    return nullptr;
}

// Looks up with find so that asking about an unknown pointer adds no record. Null also when the
// hovered object is gone.
Entity* Ui::hovered(int pointer) const {
    auto it = pointers_.find(pointer);
    return it == pointers_.end() ? nullptr : it->second.hover.get();
}

bool Ui::isPointerDown(int pointer) const {
    auto it = pointers_.find(pointer);
    return it != pointers_.end() && it->second.down;
}

PointerEvent Ui::event(int id, const Pointer& p, Vec2 delta, Entity* hit) const {
    PointerEvent e;
    e.pointer = id;
    e.position = p.position;
    e.delta = delta;
    e.pressPosition = p.pressPosition;
    e.hit = hit;
    return e;
}

void Ui::send(Entity* target, unsigned kind, const PointerEvent& ev) {
    if (!target) return;
    // Handles first: a handler may remove the object or its siblings.
    std::vector<Handle<Component>> comps;
    for (auto& c : target->components())
        if (auto* h = dynamic_cast<PointerHandler*>(c.get()); h && (h->pointerEvents() & kind))
            comps.emplace_back(c.get());
    for (auto& hc : comps) {
        Component* c = hc.get();
        // Tested just before the call, not while collecting, so a component that an earlier
        // handler removed or disabled is left out.
        if (!c || !c->activeAndEnabled()) continue;
        auto* h = dynamic_cast<PointerHandler*>(c);
        try {
            // Here kind must be a single bit; a combined mask, as pointerTarget accepts, would
            // match no case and call nothing.
            switch (kind) {
                case kPointerDown:
                    h->onPointerDown(ev);
                    break;
                case kPointerUp:
                    h->onPointerUp(ev);
                    break;
                case kPointerEnter:
                    h->onPointerEnter(ev);
                    break;
                case kPointerExit:
                    h->onPointerExit(ev);
                    break;
                case kPointerBeginDrag:
                    h->onBeginDrag(ev);
                    break;
                case kPointerDrag:
                    h->onDrag(ev);
                    break;
                case kPointerEndDrag:
                    h->onEndDrag(ev);
                    break;
                case kPointerClick:
                    h->onPointerClick(ev);
                    break;
                default:
                    break;
            }
        } catch (const std::exception& e) {
            logError("a pointer handler on \"", target->path(), "\" failed: ", e.what());
        }
    }
}

// Compares the handling ancestors, not the raw hits, so moving between two children of one button
// sends nothing.
void Ui::updateHover(int id, Pointer& p, Entity* hit, Vec2 delta) {
    Entity* now = pointerTarget(hit, kPointerEnter | kPointerExit);
    Entity* before = p.hover.get();
    if (now == before) return;
    // Stored before sending, so handlers that ask for the hovered object already see the new one.
    // The old object's exit comes before the new one's enter.
    p.hover = Handle<Entity>(now);
    if (before) send(before, kPointerExit, event(id, p, delta, hit));
    if (now) send(now, kPointerEnter, event(id, p, delta, hit));
}

void Ui::down(int id, Vec2 pos) {
    Pointer& p = pointers_[id];
    Vec2 delta = pos - p.position;
    p.position = pos;
    Entity* hit = hitTest(pos);
    updateHover(id, p, hit, delta);
    p.down = true;
    p.dragging = false;
    p.pressPosition = pos;
    // The three targets are found separately and may differ. For a button in a scroll view, press
    // and click go to the button and drag to the scroll view, since the button handles no drag
    // events.
    p.press = Handle<Entity>(pointerTarget(hit, kPointerDown));
    p.click = Handle<Entity>(pointerTarget(hit, kPointerClick));
    p.drag = Handle<Entity>(pointerTarget(hit, kPointerBeginDrag | kPointerDrag | kPointerEndDrag));
    send(p.press.get(), kPointerDown, event(id, p, delta, hit));
}

void Ui::move(int id, Vec2 pos) {
    Pointer& p = pointers_[id];
    Vec2 delta = pos - p.position;
    p.position = pos;
    Entity* hit = hitTest(pos);
    // A lifted finger hovers nothing; the mouse hovers all the time.
    if (p.down || id == kMouse) updateHover(id, p, hit, delta);
    if (!p.down) return;
    // Distance is measured from the press, so small steps add up. With a threshold of 10, two
    // moves of 6 in one direction start the drag on the second, and its delta is 6, not 12.
    if (!p.dragging && p.drag && (pos - p.pressPosition).length() >= dragThreshold) {
        p.dragging = true;
        // A drag taken by another object (a scroll view under a button) ends the press there.
        if (p.click.get() != p.drag.get()) p.click.reset();
        if (p.press && p.press.get() != p.drag.get()) {
            send(p.press.get(), kPointerUp, event(id, p, delta, hit));
            p.press.reset();
        }
        send(p.drag.get(), kPointerBeginDrag, event(id, p, delta, hit));
    }
    // The move that begins a drag also delivers its first drag event, with the same delta.
    if (p.dragging) send(p.drag.get(), kPointerDrag, event(id, p, delta, hit));
}

void Ui::up(int id, Vec2 pos) {
    // A release at a new place is first handled as a move, so it can still start or continue a
    // drag before the press ends.
    if (pointers_[id].position != pos || !pointers_[id].down) move(id, pos);
    Pointer& p = pointers_[id];
    if (!p.down) return;
    Entity* hit = hitTest(pos);
    PointerEvent ev = event(id, p, {}, hit);
    // Targets are copied out and the record cleared before any handler runs, so handlers already
    // see the pointer as up.
    Handle<Entity> press = p.press, click = p.click, drag = p.drag;
    bool dragging = p.dragging;
    p.down = p.dragging = false;
    p.press.reset();
    p.click.reset();
    p.drag.reset();
    send(press.get(), kPointerUp, ev);
    // A click needs the release over the object that took the press.
    if (click && pointerTarget(hit, kPointerClick) == click.get()) send(click.get(), kPointerClick, ev);
    if (dragging) send(drag.get(), kPointerEndDrag, ev);
    // A lifted finger leaves what it hovered and its record is dropped. The mouse keeps its
    // record, since its hover and position carry on between clicks.
    if (id != kMouse) {
        if (Entity* h = pointers_[id].hover.get()) send(h, kPointerExit, ev);
        pointers_.erase(id);
    }
}

// Clicks as a player would, through the hit test at the element's centre, so a covered or hidden
// element yields an error instead of a click.
ClickResult Ui::click(Entity& e) {
    ClickResult r;
    if (!e.activeInTree()) {
        r.error = cat("\"", e.path(), "\" is hidden");
        return r;
    }
    std::optional<UiBox> box = uiBoxOf(e);
    if (!box) {
        r.error = cat("\"", e.path(), "\" is not on a canvas");
        return r;
    }
    Canvas* canvas = rootCanvasOf(e);
    if (canvas && canvas->worldSpace) {
        r.error = cat("\"", e.path(), "\" is on a world-space canvas, which takes no pointer");
        return r;
    }
    Vec2 at = box->rect().center();
    Entity* hit = hitTest(at);
    if (!hit) {
        r.error = cat("nothing that takes the pointer is at the centre of \"", e.path(), "\" (", at.x, ", ",
                      at.y, ")");
        return r;
    }
    // A hit on a child counts as a hit on e.
    if (hit != &e && !hit->isDescendantOf(e)) {
        r.error = cat("\"", e.path(), "\" is covered by \"", hit->path(), "\" at (", at.x, ", ", at.y, ")");
        return r;
    }
    // May be an ancestor of e: clicking a label inside a button clicks the button, and that button
    // is the one reported.
    Entity* target = pointerTarget(hit, kPointerClick);
    if (!target) {
        r.error = cat("\"", e.path(), "\" takes no clicks");
        return r;
    }
    if (Button* b = target->get<Button>(); b && !b->isInteractable()) {
        r.error = cat("the button \"", target->path(), "\" is not interactable");
        return r;
    }
    // The click may remove what it tapped (a button that loads a scene between frames).
    Handle<Entity> tapped(target);
    tap(kConsoleTap, at);
    r.ok = true;
    // Null when the click destroyed its target, although ok is still true.
    r.clicked = tapped.get();
    return r;
}

// Runs at once, bypassing the queue. Both halves use the same position, so up finds nothing moved
// and no drag can start.
void Ui::tap(int pointer, Vec2 at) {
    input_->notePointer(InputKind::Tap, pointer, at);
    down(pointer, at);
    up(pointer, at);
}

void Ui::onStage(Stage s) {
    if (s == Stage::EndOfFrame) {
        // Brings every rectangle's transform into step before drawing.
        placeUi(world_, world_.service<Device>().screenSize(), canvasScratch_);
        return;
    }
    if (s != Stage::Input) return;
    if (followMouse) {
        // The mouse starts at (0, 0) without having been anywhere: only a change is a move.
        Vec2 m = input_->mousePosition();
        if (m != lastMouse_) move(kMouse, m);
        lastMouse_ = m;
        // Follows the move, so hover is current before the press. A press and release within one
        // frame are both delivered, in that order.
        if (input_->mouseButtonDown(0)) down(kMouse, m);
        if (input_->mouseButtonUp(0)) up(kMouse, m);
    }
    // Taken out before the loop, so events queued by a handler wait for the next input stage
    // instead of changing the list being walked.
    std::vector<Queued> q = std::move(queue_);
    queue_.clear();
    for (auto& e : q) {
        switch (e.kind) {
            case Queued::Down:
                down(e.pointer, e.position);
                break;
            case Queued::Move:
                move(e.pointer, e.position);
                break;
            case Queued::Up:
                up(e.pointer, e.position);
                break;
        }
    }
}

}  // namespace eng
