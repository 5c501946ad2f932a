// The cost of the saver: colony ticks on a grown colony (a 1920 x 1080
// picture eaten for a while, about 2,350 creatures, trails, births, deaths
// and culls going on), with warm caches and with caches evicted between
// ticks as after the saver's 100 ms sleep.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "colony/colony.h"
#include "colony/lifecycle.h"
#include "colony/random.h"
#include "host/builtin_picture.h"
#include "platform/core/desktop.h"
#include "platform/core/message_queue.h"
#include "platform/headless/headless_backend.h"
#include "settings/settings.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kTicksPerCull = 150;  // 15 s of 100 ms ticks
// Grown until the colony has had several culls: by then it swings between about 1,900 and 2,400.
constexpr int kGrowTicks = 3000;

LRESULT SurfaceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return message == WM_ERASEBKGND ? 0 : DefWindowProc(window, message, wParam, lParam);
}

// A headless display that, like X11, wants the surfaces' changes, and drops them.
class TrackingBackend : public platform::HeadlessBackend {
public:
    using HeadlessBackend::HeadlessBackend;
    bool WantsChanges() const override { return true; }
};

// The saver's colony on a full-screen topmost window, driven by the lifecycle's
// own schedule: a tick each step, a cull every 150 ticks, a seed after extinction.
class GrownColony {
public:
    explicit GrownColony(bool tracking) {
        auto picture = platform::BuiltinPicture(kWidth, kHeight);
        std::optional<DWORD> forever;
        if (tracking) {
            platform::StartDesktop(std::make_unique<TrackingBackend>(std::move(picture), 0, forever,
                                                                     std::vector<platform::InputEvent>{}));
        } else {
            platform::StartDesktop(std::make_unique<platform::HeadlessBackend>(std::move(picture), 0, forever,
                                                                               std::vector<platform::InputEvent>{}));
        }
        WNDCLASS wc{};
        wc.lpfnWndProc = SurfaceProc;
        wc.lpszClassName = "BenchSaver";
        RegisterClass(&wc);
        window_ = CreateWindowEx(WS_EX_TOPMOST, "BenchSaver", "", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, 0, 0,
                                 0, nullptr);
        // The defaults with MaxQuorls 3000, Sustenance raised as at window creation.
        Settings = {1, 1, 1, 3000, 517, 128, 1, 1, 0};
        Lifecycle.ScreenWidth = kWidth;
        Lifecycle.ScreenHeight = kHeight;
        Colony.SteeredCount = 300;
        SeedRandom(4711);
        SeedColony(window_);
        for (int i = 0; i < kGrowTicks; ++i) Step();
    }
    ~GrownColony() {
        DestroyWindow(window_);
        platform::ResetDesktop();
    }

    // One tick and what follows it in the lifecycle; the tick alone is timed.
    double Step() {
        int visited = Colony.ColonySize;
        auto start = std::chrono::steady_clock::now();
        AdvanceColony(window_);
        auto end = std::chrono::steady_clock::now();
        creatures_ += visited;
        if (++ticks_ % kTicksPerCull == 0) CullColony();
        if (Colony.ColonySize == 0) SeedColony(window_);
        // What the message loop does after each message: hand the changes to the display.
        platform::PresentChanges();
        return std::chrono::duration<double>(end - start).count();
    }

    void ResetCount() { creatures_ = 0; }
    double Creatures() const { return static_cast<double>(creatures_); }

private:
    HWND window_ = 0;
    long ticks_ = 0;
    long creatures_ = 0;
};

// Twice the largest cache the processor reports (64 MiB at least, 1 GiB at most), a line at a time.
std::size_t EvictionBytes() {
    std::size_t largest = 0;
    for (const auto& cache : benchmark::CPUInfo::Get().caches) largest = std::max(largest, static_cast<std::size_t>(cache.size));
    return std::clamp<std::size_t>(2 * largest, std::size_t{64} << 20, std::size_t{1} << 30);
}

void EvictCaches(std::vector<char>& buffer) {
    for (std::size_t i = 0; i < buffer.size(); i += 64) buffer[i] = static_cast<char>(buffer[i] + 1);
    benchmark::ClobberMemory();
}

void RunTicks(benchmark::State& state, bool tracking, bool cold) {
    GrownColony colony(tracking);
    colony.ResetCount();
    // Given back when the benchmark ends: a process forked later (the runs of the quorls binary) would
    // otherwise start with this much resident and report it as its own peak.
    std::vector<char> eviction(cold ? EvictionBytes() : 0, 1);
    for (auto _ : state) {
        if (cold) EvictCaches(eviction);
        state.SetIterationTime(colony.Step());
    }
    state.counters["creatures"] = colony.Creatures() / static_cast<double>(state.iterations());
    // Seconds per creature per tick, so "20n" reads as 20 ns a creature.
    state.counters["per_creature"] =
        benchmark::Counter(colony.Creatures(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TickGrownHot(benchmark::State& state) { RunTicks(state, false, false); }
void BM_TickGrownCold(benchmark::State& state) { RunTicks(state, false, true); }
// The same with the surface recording its changes for a display, as on X11.
void BM_TickGrownHotTracked(benchmark::State& state) { RunTicks(state, true, false); }
void BM_TickGrownColdTracked(benchmark::State& state) { RunTicks(state, true, true); }
BENCHMARK(BM_TickGrownHot)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickGrownCold)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickGrownHotTracked)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickGrownColdTracked)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);

}  // namespace
