// Peak memory and CPU of headless runs given hostile input scripts within the
// 16 MiB cap: one type line of 16 MiB, and 70,000 type lines of 14.8 MB. The
// targets: at most 8 times the script plus 16 MiB, and 3 s of CPU. A script
// past the cap is refused before it is read whole.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/run_quorls.h"

namespace {

namespace fs = std::filesystem;
using bench_support::MeasureQuorls;
using bench_support::RunCost;
using bench_support::ScratchDirectory;

constexpr double kCapMiB = 16;

void BM_HostileInputScripts(benchmark::State& state) {
    fs::path dir = ScratchDirectory("quorls-bench-script");
    {
        std::ofstream one(dir / "one-type-line.txt", std::ios::binary);
        one << "0 type " << std::string((16u << 20) - 8, 'a') << "\n";
        std::ofstream many(dir / "70000-type-lines.txt", std::ios::binary);
        const std::string text(200, 'q');
        for (int line = 0; line < 70000; ++line) many << line * 10 << " type " << text << "\n";
    }
    // Past the cap, as a sparse file: it costs no disk, and is refused unread.
    { std::ofstream(dir / "past-the-cap.txt") << "0 type "; }
    fs::resize_file(dir / "past-the-cap.txt", 64u << 20);

    bool over = false;
    for (auto _ : state) {
        for (const char* name : {"one-type-line", "70000-type-lines", "past-the-cap"}) {
            fs::path script = dir / (std::string(name) + ".txt");
            RunCost cost = MeasureQuorls({"--headless", "--run-for", "1000", "--profile-dir", dir.string(), "--input",
                                          script.string(), "/s"});
            bool refused = WIFEXITED(cost.status) && WEXITSTATUS(cost.status) == 2;
            bool pastTheCap = std::string(name) == "past-the-cap";
            if (refused != pastTheCap || !WIFEXITED(cost.status)) {
                state.SkipWithError((std::string(name) + (pastTheCap ? " was not refused" : " did not run")).c_str());
            }
            double scriptMiB = std::min(fs::file_size(script) / 1048576.0, kCapMiB);
            state.counters[std::string(name) + "_peak_mib"] = cost.peakMiB;
            state.counters[std::string(name) + "_cpu_s"] = cost.cpuSeconds;
            if (cost.peakMiB > 8 * scriptMiB + 16 || cost.cpuSeconds > 3) over = true;
        }
    }
    if (over) state.SkipWithError("a script cost more than 8 times its size plus 16 MiB, or 3 s of CPU");
    fs::remove_all(dir);
}
BENCHMARK(BM_HostileInputScripts)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
