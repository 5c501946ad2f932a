// Runs the quorls binary for a benchmark and measures what the child cost.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace bench_support {

// The child's CPU seconds, or a negative number when it did not end with 124 (its run's time was up).
inline double RunQuorls(std::vector<std::string> args) {
    args.insert(args.begin(), QUORLS_BINARY);
    pid_t child = fork();
    if (child == 0) {
        if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 124) return -1;
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// What a run of the child cost: how it ended, its CPU seconds and its peak resident memory in MiB.
struct RunCost {
    int status = 0;  // as wait4 gives it
    double cpuSeconds = 0;
    double peakMiB = 0;
};

inline RunCost MeasureQuorls(std::vector<std::string> args) {
    args.insert(args.begin(), QUORLS_BINARY);
    pid_t child = fork();
    if (child == 0) {
        if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr) {
            _exit(127);
        }
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    RunCost cost;
    struct rusage usage {};
    wait4(child, &cost.status, 0, &usage);
    cost.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                      usage.ru_stime.tv_usec / 1e6;
    cost.peakMiB = usage.ru_maxrss / 1024.0;  // ru_maxrss is in kilobytes
    return cost;
}

inline std::filesystem::path ScratchDirectory(const char* name) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace bench_support
