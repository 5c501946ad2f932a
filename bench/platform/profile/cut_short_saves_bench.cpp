// 1,000 kill -9 among four processes saving the profile at once: the copies
// of it left beside it before anything reads it again, those left once a run
// has read it (the target is 0), and whether it is still one whole save.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/profile/profile.h"
#include "tests/support/cut_short_saves.h"

namespace {

namespace fs = std::filesystem;

void BM_CopiesLeftByKilledSaves(benchmark::State& state) {
    fs::path dir = fs::temp_directory_path() / ("quorls-bench-profile-" + std::to_string(getpid()));
    fs::create_directories(dir);
    platform::SetProfileDirectory(dir.string());
    for (auto _ : state) {
        testsupport::CutSavesShort(4, 1000);
        state.counters["copies_before_a_read"] = testsupport::CopiesOfTheProfile(dir);
        char value[8];
        GetPrivateProfileString("S", "k", "", value, sizeof value, "control.ini");
        int left = testsupport::CopiesOfTheProfile(dir);
        state.counters["copies_after_a_read"] = left;
        std::stringstream contents;
        contents << std::ifstream(dir / "control.ini", std::ios::binary).rdbuf();
        bool whole = contents.str() == testsupport::WholeSave('a') || contents.str() == testsupport::WholeSave('b');
        state.counters["profile_whole"] = whole ? 1 : 0;
        if (!whole) state.SkipWithError("the profile is not one whole save");
        else if (left != 0) state.SkipWithError("copies of the profile are left");
    }
    platform::ResetProfileForTests();
    fs::remove_all(dir);
}
BENCHMARK(BM_CopiesLeftByKilledSaves)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
