// The panel framework's costs: opening and closing panels many times must
// leave nothing behind, and a panel that stands still costs a frame nothing
// it would not cost without it (no allocation per frame).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "frontend/MainPanel.h"
#include "frontend/UIManager1.h"
#include "frontend/small_panels.h"
#include "host/bridge/client_ide_message.h"
#include "platform/scene/content.h"
#include "platform/device/host_bridge.h"
#include "platform/storage/prefs.h"
#include "platform/scene/scenes.h"
#include "platform/animation/tween.h"
#include "platform/scene/world.h"

namespace {
std::atomic<long> gAllocations{0};
}

// Counting replacements of the global allocation functions; malloc and free
// pair up underneath, which the compiler cannot see.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    ++gAllocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

// A world in the menu scene with the services, and a host that answers at once.
struct Front {
    eng::World world{eng::ContentFolders({SC_TEST_CONTENT, eng::World::defaultContentDir()})};
    Front() {
        world.prefs().setInt("FirstTamselValue", 1);
        world.scenes().switchNow("ConsoleTest");
        world.resources().instantiate("Boot/Services");
        frame();
    }
    void frame() {
        world.runFrame(eng::World::kHeadlessStep);
        auto& link = world.service<eng::HostLink>();
        if (auto* rec = link.recording())
            for (auto& [method, parameter] : rec->take()) {
                if (method == "CustomizeImg") link.post("callImgArr", parameter + "_QEL_");
                if (method == "onChannelInfo") link.post("callChannel", "");
            }
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            frame();
    }
    size_t live() const { return world.componentCount(); }
};

// One round: open the main menu and a message box, let them settle, close both
// and run until they are gone. Counters: what is left after 1,000 rounds
// against what was there after the first one (components, tweens, routines and
// waiting host listeners); equal numbers mean nothing grows.
void PanelOpenCloseRounds(benchmark::State& state) {
    Front f;
    UIManager1& ui = f.world.service<UIManager1>();
    auto round = [&] {
        ui.ShowPanel<MainPanel>();
        ui.ShowPanel<MsgPanel>();
        f.frames(2);
        ui.HidePanel<MsgPanel>();
        ui.HidePanel<MainPanel>();
        f.frames(32);  // past the half-second fade
    };
    round();
    const size_t components = f.live();
    const size_t tweens = f.world.service<eng::Tweens>().activeCount();
    const size_t routines = f.world.routineCount();
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            round();
    }
    ClientIdeMessage* r = ClientIdeMessage::Instance();
    state.counters["components_first"] = static_cast<double>(components);
    state.counters["components_after"] = static_cast<double>(f.live());
    state.counters["tweens_first"] = static_cast<double>(tweens);
    state.counters["tweens_after"] = static_cast<double>(f.world.service<eng::Tweens>().activeCount());
    state.counters["routines_first"] = static_cast<double>(routines);
    state.counters["routines_after"] = static_cast<double>(f.world.routineCount());
    state.counters["waiting_listeners"] =
        r ? static_cast<double>(r->ActionCh.size() + r->ActionIMG.size()) : -1;
    state.counters["panels_left"] = static_cast<double>(ui.registered().size());
}
BENCHMARK(PanelOpenCloseRounds)->Iterations(1)->Unit(benchmark::kMillisecond);

// The frame cost with nothing open, with a message box standing still, and
// with the main menu (whose refill clock runs every frame); allocations per frame as a counter.
void StandingPanelFrame(benchmark::State& state) {
    Front f;
    UIManager1& ui = f.world.service<UIManager1>();
    if (state.range(0) == 1) ui.ShowPanel<MsgPanel>();
    if (state.range(0) == 2) ui.ShowPanel<MainPanel>();
    f.frames(120);  // every animation over
    long before = gAllocations.load();
    for (auto _ : state)
        f.world.runFrame(eng::World::kHeadlessStep);
    state.counters["allocations_per_frame"] =
        static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations());
    state.SetLabel(state.range(0) == 0 ? "nothing open" : state.range(0) == 1 ? "message box" : "main menu");
}
BENCHMARK(StandingPanelFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
