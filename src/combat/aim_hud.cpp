/*
 * Turns the active weapon's aim and the reports of dealt damage into marks on the screen and tints
 * on struck objects. Late in each frame the crosshair gets a ray from the active player's shooter
 * or muzzle, finds where it ends and projects that point through a camera. The hit marker and the
 * damage cues are driven by reports instead: they register in onStart, turn a fitting report into
 * an end time on the world clock, and onFrame switches their elements by comparing that time with
 * now. HitFlash uses the same kind of end time and holds the original colours until then.
 */
#include "combat/aim_hud.h"

#include <cmath>

#include "combat/PlayerShootingControls.h"
#include "gameplay/mission/GameManager1.h"
#include "platform/animation/model_renderer.h"
#include "platform/device/device.h"
#include "platform/render/render.h"
#include "platform/scene/world.h"

namespace {
// Falls back to the main camera when the reference is unset or its object has no Camera; callers
// check the result for null.
eng::Camera* cameraOf(eng::World& world, const eng::Ref<eng::Entity>& ref) {
    if (eng::Entity* e = ref.get())
        if (auto* c = e->get<eng::Camera>()) return c;
    return eng::Camera::main(world);
}

bool takesDamage(const eng::Entity& e) {
    // The player's tag has a damage operation too, so it has to be ruled out by name.
    return !game::combat::damageOperation(e.tag()).empty() && !e.compareTag("Player");
}
}  // namespace

void AimMuzzle::describe(eng::Describe<AimMuzzle>& d) {
    d.field("range", &AimMuzzle::range);
    d.field("layers", &AimMuzzle::layers);
}

// ------------------------------------------------------------ the crosshair

std::string Crosshair::modeName() const {
    switch (mode_) {
        case Mode::OnFoot:
            return "foot";
        case Mode::Vehicle:
            return "vehicle";
        case Mode::None:
            break;
    }
    return "none";
}

bool Crosshair::findRay(Ray& out) {
    GameManager1* gm = GameManager1::instance.get();
    eng::Entity* active = gm ? gm->activePlayer.get() : nullptr;
    if (!active || gm->gameOver || gm->introPlaying() || !active->activeInTree()) return false;
    if (auto* shooter = active->get<PlayerShootingControls>()) {
        mode_ = Mode::OnFoot;
        footShooter_ = shooter;
        std::optional<PlayerShootingControls::Aim> a = shooter->aim();
        // The mode is already set here, so it reads "foot" even while the weapon is holstered and
        // the crosshair hidden.
        if (!shooter->activeAndEnabled() || !shooter->RealgunBool || !a) return false;
        out = {a->origin, a->direction, a->range, a->layers, nullptr};
        return true;
    }
    active->getAllInChildrenInto(muzzles_);
    for (AimMuzzle* m : muzzles_) {
        if (!m->enabled()) continue;
        mode_ = Mode::Vehicle;
        const eng::Transform& t = m->transform();
        // The first enabled muzzle decides. The vehicle itself is passed as the object to ignore,
        // since the ray starts at a point on it and could otherwise end on its own colliders.
        out = {t.position(), t.forward(), m->range, m->layers, active};
        return true;
    }
    return false;
}

void Crosshair::show(bool on) {
    // Toggles the graphics and leaves the object active, because the component that must show it
    // again sits on that same object.
    for (auto& c : entity().components())
        if (auto* g = dynamic_cast<eng::Graphic*>(c.get()); g && g->enabled() != on) g->setEnabled(on);
}

void Crosshair::onLateFrame() {
    mode_ = Mode::None;
    footShooter_ = nullptr;
    Ray ray;
    eng::Camera* cam = cameraOf(world(), camera);
    eng::ScreenSize screen = world().service<eng::Device>().screenSize();
    std::optional<eng::Vec3> onScreen;
    if (cam && findRay(ray)) {
        std::optional<eng::RayHit> hit;
        bool helped = false;
        if (mode_ == Mode::OnFoot && footShooter_) {
            // The shot's own answer, so that one ray serves both; a shot that only just misses a gunman
            // still hits him, and the crosshair says so too.
            const auto& r = footShooter_->aimResult({ray.origin, ray.direction, ray.range, ray.layers});
            // The drawn point stays where the plain ray lands even when the help picks a gunman;
            // the help changes only the colour, through onTarget_.
            hit = r.ray;
            helped = r.helped.has_value();
        } else {
            eng::QueryFilter f;
            f.layers = ray.layers;
            f.ignore = ray.ignore;
            hit = world().service<eng::Physics>().castRay(ray.origin, ray.direction, ray.range, f);
        }
        // With no hit the point is the end of the ray: a muzzle with range 300 aims 300 units
        // ahead.
        aimPoint_ = hit ? hit->point : ray.origin + ray.direction * ray.range;
        // The damage tag may sit on the struck part or on its root, so both are tried.
        onTarget_ = helped || (hit && (takesDamage(hit->entity()) || takesDamage(hit->root())));
        onScreen = cam->worldToScreen(aimPoint_, screen);
    }
    // Empty without a camera, without a ray, or when the point has no place on the screen. The
    // getters then go on returning the last screen point.
    if (!onScreen) {
        show(false);
        return;
    }
    screenPoint_ = {onScreen->x, onScreen->y};
    show(true);
    if (auto* rect = entity().get<eng::UiRect>()) {
        eng::Canvas* canvas = eng::rootCanvasOf(entity());
        float scale = canvas ? eng::canvasScale(*canvas, screen) : 1;
        // Screen pixels are divided by the canvas scale to get canvas units: pixel 960 at scale 2
        // is position 480. A scale of zero or less would break the division, so 1 stands in.
        if (scale <= 0) scale = 1;
        // Standing still it leaves the canvas alone: a move makes it lay itself out again.
        eng::Vec2 want = screenPoint_ / scale, moved = want - rect->anchoredPosition();
        // The squared distance is compared, so 1e-4 means a move of more than 0.01 canvas units.
        if (moved.x * moved.x + moved.y * moved.y > 1e-4f) rect->setAnchoredPosition(want);
    }
    if (auto* pic = entity().get<eng::Picture>()) pic->color = onTarget_ ? targetColor : idleColor;
}

void Crosshair::describe(eng::Describe<Crosshair>& d) {
    d.field("camera", &Crosshair::camera);
    d.field("idleColor", &Crosshair::idleColor);
    d.field("targetColor", &Crosshair::targetColor);
    d.property("mode", &Crosshair::modeName);
    d.property("aimPoint", &Crosshair::aimPoint);
    d.property("screenPoint", &Crosshair::screenPoint);
    d.property("onTarget", &Crosshair::onTarget);
}

// ----------------------------------------------------------- hit markers

void HitMarker::onStart() {
    // The listener list keeps a handle to this component and passes it over once it is gone or
    // disabled, so nothing has to unregister.
    game::combat::listenToDamage(*this, [this](const game::combat::DamageReport& r) { heard(r); });
}

void HitMarker::heard(const game::combat::DamageReport& r) {
    if (r.shooter != game::combat::Shooter::Player || !r.target || r.tag == "Player") return;
    const double now = world().clock().time();
    if (r.killed) {
        ++kills_;
        killUntil_ = now + killSeconds;
        // Ends a running hit mark, so that it cannot come back when the kill mark goes out.
        hitUntil_ = -1;
    } else {
        ++hits_;
        hitUntil_ = now + hitSeconds;
    }
    eng::Entity* flashed = r.target;
    auto* flash = flashed->get<HitFlash>();
    if (!flash) flash = flashed->add<HitFlash>();
    flash->start(flashTint, flashSeconds);
    // Applies the new end times at once instead of waiting for the next frame.
    onFrame();
}

void HitMarker::onFrame() {
    const double now = world().clock().time();
    const bool killing = now < killUntil_;
    if (eng::Entity* k = kill.get(); k && k->activeSelf() != killing) k->setActive(killing);
    // The kill mark wins: a hit during it is counted, but its mark shows only if it outlasts the
    // kill's.
    const bool hitting = !killing && now < hitUntil_;
    if (eng::Entity* h = hit.get(); h && h->activeSelf() != hitting) h->setActive(hitting);
}

void HitMarker::describe(eng::Describe<HitMarker>& d) {
    d.field("hit", &HitMarker::hit);
    d.field("kill", &HitMarker::kill);
    d.field("hitSeconds", &HitMarker::hitSeconds);
    d.field("killSeconds", &HitMarker::killSeconds);
    d.field("flashSeconds", &HitMarker::flashSeconds);
    d.field("flashTint", &HitMarker::flashTint);
    d.property("hits", &HitMarker::hits);
    d.property("kills", &HitMarker::kills);
}

void HitFlash::start(eng::Color tint, double seconds) {
    // A new hit replaces the end time. The colours must not be saved again while tinted, or the
    // tint would be kept as the original: green 1 becomes 0.3, and a second pass would save that
    // 0.3 and draw 0.09.
    until_ = world().clock().time() + seconds;
    if (!saved_.empty()) return;  // already tinted: only the end moves
    // Lists shared by every flash, so that a hit in play keeps to room already made.
    thread_local std::vector<eng::ModelRenderer*> models;
    thread_local std::vector<eng::MeshRenderer*> meshes;
    entity().getAllInChildrenInto(models);
    entity().getAllInChildrenInto(meshes);
    for (auto* m : models) {
        saved_.push_back({eng::Handle<eng::Component>(m), m->tint});
        // Multiplying keeps the object's own shading, and alpha is left alone so that its
        // transparency does not change.
        m->tint = {m->tint.r * tint.r, m->tint.g * tint.g, m->tint.b * tint.b, m->tint.a};
    }
    for (auto* m : meshes) {
        saved_.push_back({eng::Handle<eng::Component>(m), m->color});
        m->color = {m->color.r * tint.r, m->color.g * tint.g, m->color.b * tint.b, m->color.a};
    }
}

void HitFlash::onFrame() {
    if (!saved_.empty() && world().clock().time() >= until_) restore();
}

void HitFlash::restore() {
    for (Saved& s : saved_) {
        // A renderer destroyed during the flash gives null here; both casts then fail and the
        // entry is skipped.
        eng::Component* c = s.renderer.get();
        if (auto* m = dynamic_cast<eng::ModelRenderer*>(c)) m->tint = s.color;
        if (auto* m = dynamic_cast<eng::MeshRenderer*>(c)) m->color = s.color;
    }
    // An empty list is what marks the object as untinted, so the next start() saves colours
    // afresh.
    saved_.clear();
}

void HitFlash::describe(eng::Describe<HitFlash>& d) {
    d.property("flashing", &HitFlash::flashing);
}

// --------------------------------------------------------- damage cues

void DamageCues::onStart() {
    until_.assign(cues.size(), -1);
    for (auto& c : cues)
        if (eng::Picture* p = c.get()) p->entity().setActive(false);
    game::combat::listenToDamage(*this, [this](const game::combat::DamageReport& r) { heard(r); });
}

int DamageCues::cueFor(eng::Vec3 at, eng::Vec3 forward, eng::Vec3 from) const {
    if (cues.empty()) return -1;
    eng::Vec3 to = from - at;
    // Headings are taken on the ground plane, 0 along +z and growing towards +x; height plays no
    // part.
    float ahead = std::atan2(forward.x, forward.z);
    float towards = std::atan2(to.x, to.z);
    // Clockwise seen from above, as the cues go round the screen.
    float turn = std::remainder(towards - ahead, 2 * eng::kPi);
    if (turn < 0) turn += 2 * eng::kPi;
    const float step = 2 * eng::kPi / static_cast<float>(cues.size());
    // Each cue covers one step centred on its own direction. With 8 cues a step is 45 degrees: a
    // source at 90 gives cue 2, while 350 rounds to 8 and the modulo brings it back to cue 0.
    return static_cast<int>(std::lround(turn / step)) % static_cast<int>(cues.size());
}

void DamageCues::heard(const game::combat::DamageReport& r) {
    if (r.tag != "Player" || !r.from) return;
    GameManager1* gm = GameManager1::instance.get();
    eng::Entity* player = gm ? gm->activePlayer.get() : nullptr;
    eng::Camera* cam = cameraOf(world(), camera);
    if (!player || !cam) return;
    // The direction is measured from the player's position but against the camera's heading, so it
    // matches what is on the screen. The cue is chosen once per blow and does not follow later
    // turns.
    int i = cueFor(player->transform().position(), cam->transform().forward(), *r.from);
    if (i < 0) return;
    lastCue_ = i;
    ++shown_;
    // Makes room if cues were added after onStart; new entries start at -1, which is unlit.
    until_.resize(cues.size(), -1);
    until_[static_cast<size_t>(i)] = world().clock().time() + seconds;
    onFrame();
}

void DamageCues::onFrame() {
    const double now = world().clock().time();
    for (size_t i = 0; i < cues.size() && i < until_.size(); ++i) {
        eng::Picture* p = cues[i].get();
        if (!p) continue;
        const double left = until_[i] - now;
        const bool on = left > 0;
        if (p->entity().activeSelf() != on) p->entity().setActive(on);
        // The factor 1.5 holds the cue at full strength for the first third of its time: with 1.2
        // seconds, 0.8 left still gives 1, and 0.4 left gives 0.5. The floor of 0.05 keeps a zero
        // duration out of the division.
        if (on) p->color.a = static_cast<float>(std::min(1.0, left / std::max(0.05, double{seconds}) * 1.5));
    }
}

void DamageCues::describe(eng::Describe<DamageCues>& d) {
    d.field("cues", &DamageCues::cues);
    d.field("camera", &DamageCues::camera);
    d.field("seconds", &DamageCues::seconds);
    d.property("lastCue", &DamageCues::lastCue);
    d.property("cuesShown", &DamageCues::cuesShown);
}

ENG_COMPONENT(AimMuzzle)
ENG_COMPONENT(Crosshair)
ENG_COMPONENT(HitMarker)
ENG_COMPONENT(HitFlash)
ENG_COMPONENT(DamageCues)
