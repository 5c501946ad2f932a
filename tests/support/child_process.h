// Programs the tests start and wait for: on this machine an orphan is never
// reaped, so a test stays the parent of whatever it starts.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Whom a child runs as: a scratch user's ids, for programs that refuse root.
struct RunAs {
    uid_t uid;
    gid_t gid;
};

// A started program (found on PATH); killed when it goes out of scope still running.
class Child {
public:
    Child() = default;
    // Standard error goes to errFile; standard output to outFile, or nowhere when it is empty.
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
          const std::filesystem::path& errFile, std::optional<RunAs> as = std::nullopt,
          const std::filesystem::path& outFile = {});
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    ~Child();

    pid_t Pid() const { return pid_; }
    bool Running();
    // The exit status, or nullopt if it is still running after timeoutMs; -1 for death by a signal.
    std::optional<int> WaitForExit(int timeoutMs);
    void Signal(int signal);
    // SIGTERM, then SIGKILL if it has not ended within timeoutMs; waits for it.
    void Stop(int timeoutMs = 3000);
    std::string Stderr() const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::filesystem::path errFile_;
};

// Starts argv with its standard streams on these descriptors (-1: /dev/null), keeping keepFd open.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment, int outFd, int errFd,
            int keepFd = -1, std::optional<RunAs> as = std::nullopt);
// Waits for a child: its exit status, -1 for death by a signal, nullopt if still running after timeoutMs.
std::optional<int> Reap(pid_t pid, int timeoutMs);

void SleepMs(int ms);

// Whether a server accepts connections on this Unix socket (its file comes a moment before it listens).
bool Listening(const std::filesystem::path& socketPath);

// The running processes whose parent is pid (a saver's guardian has its module process).
std::vector<pid_t> ChildProcesses(pid_t pid);

// The whole of a file, bytes as they are; empty when it cannot be read.
std::string Slurp(const std::filesystem::path& path);

}  // namespace testsupport
