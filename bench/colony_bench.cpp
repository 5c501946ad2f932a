// The cost of the saver: one colony tick with 3000 creatures on a 1920 x 1080
// surface, and a whole headless hour of the quorls binary at MaxQuorls 3000.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "colony/colony.h"
#include "host/builtin_picture.h"
#include "platform/core/desktop.h"
#include "platform/headless/headless_backend.h"
#include "settings/settings.h"

namespace {

// Two measurements: AdvanceColony called in-process on a headless desktop, and the quorls binary
// run as a child process whose CPU time is taken from the kernel. The in-process one starts the
// desktop before it creates its window, and destroys the window before it resets the desktop.
// SurfaceProc answers WM_ERASEBKGND with 0 so that DefWindowProc does not paint a background.
LRESULT SurfaceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return message == WM_ERASEBKGND ? 0 : DefWindowProc(window, message, wParam, lParam);
}

constexpr int kCreatures = 3000;

void BM_AdvanceColony3000(benchmark::State& state) {
    platform::StartDesktop(std::make_unique<platform::HeadlessBackend>(platform::BuiltinPicture(1920, 1080), 0,
                                                                        std::nullopt,
                                                                        std::vector<platform::InputEvent>{}));
    WNDCLASS wc{};
    wc.lpfnWndProc = SurfaceProc;
    wc.lpszClassName = "BenchSurface";
    RegisterClass(&wc);
    HWND window = CreateWindowEx(WS_EX_TOPMOST, "BenchSurface", "", WS_POPUP | WS_VISIBLE, 0, 0, 1920, 1080, 0, 0, 0,
                                 nullptr);
    Settings = {1, 1, 1, kCreatures, 512, 128, 1, 1, 0};
    // A full colony spread over the screen, well fed, so nobody dies or is born while measuring.
    static Creature start[kCreatures];
    // A fixed seed gives the same colony on every run, so results can be compared.
    uint32_t seed = 12345;
    for (auto& c : start) {
        seed = seed * 1103515245u + 12345u;
        // x falls in 100..1819 and y in 100..979, at least 100 pixels from every edge. The first
        // step gives seed 3554416254, so the first creature starts at (698, 849) with both small
        // fields 0.
        c = {static_cast<int16_t>(100 + (seed >> 8) % 1720), static_cast<int16_t>(100 + (seed >> 20) % 880),
             static_cast<int16_t>(seed % 3), static_cast<int16_t>((seed >> 3) % 3), 1000000, 0};
    }
    for (auto _ : state) {
        // Restored before each tick so that every iteration starts from the same creatures. The
        // copy lies inside the timed loop and counts towards the result.
        std::memcpy(Colony.Table, start, sizeof start);
        Colony.ColonySize = kCreatures;
        Colony.SteeredCount = kCreatures / 10;
        AdvanceColony(window);
        benchmark::ClobberMemory();
    }
    // Printed in seconds per creature per tick (e.g. "15n" is 15 ns).
    state.counters["per_creature"] =
        benchmark::Counter(kCreatures, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    DestroyWindow(window);
    platform::ResetDesktop();
}
BENCHMARK(BM_AdvanceColony3000)->Unit(benchmark::kMicrosecond);

// One simulated hour of the real binary; reports the child's CPU seconds.
void BM_HeadlessHour3000(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / ("quorls-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the settings are on disk before
    // the fork.
    std::ofstream(dir / "control.ini") << "[Screen Saver.Quorls]\nMaxQuorls=3000\n";
    double cpu = 0;
    for (auto _ : state) {
        pid_t child = fork();
        if (child == 0) {
            std::freopen("/dev/null", "w", stdout);
            execl(QUORLS_BINARY, QUORLS_BINARY, "--headless", "--screen-size", "1920x1080", "--run-for", "3600000",
                  "--profile-dir", dir.c_str(), "/s", static_cast<char*>(nullptr));
            // Reached only if execl fails; _exit skips the parent's exit handlers, and 127 fails
            // the check for 124 below.
            _exit(127);
        }
        int status = 0;
        struct rusage usage {};
        // wait4 reports the usage of this child, not a total over all children so far.
        wait4(child, &status, 0, &usage);
        cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
        // User plus system time stands in for wall time, so waiting is not counted.
        state.SetIterationTime(cpu);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 124) state.SkipWithError("the run did not last the hour");
    }
    state.counters["cpu_seconds"] = cpu;
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_HeadlessHour3000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
