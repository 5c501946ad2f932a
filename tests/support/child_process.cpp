// Child processes of the tests, started with fork and exec and reaped by the test itself.
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace testsupport {

namespace fs = std::filesystem;

// The time is split because nanosleep accepts fewer than 1000000000 nanoseconds: 1500 ms becomes 1
// second and 500000000 ns.
void SleepMs(int ms) {
    timespec pause{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment, int outFd, int errFd,
            int keepFd, std::optional<RunAs> as) {
    pid_t pid = fork();
    // The parent leaves here with the child's pid, or with -1 when fork failed. The child never
    // returns from this function.
    if (pid != 0) return pid;
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    // The copies made by dup2 do not inherit close-on-exec, so files opened with O_CLOEXEC still
    // serve as the program's streams.
    dup2(outFd >= 0 ? outFd : null, 1);
    dup2(errFd >= 0 ? errFd : null, 2);
    for (int fd = 3; fd < 256; ++fd) {
        if (fd != keepFd) close(fd);
    }
    // The ids are changed here rather than through runuser, so the test stays the program's parent.
    if (as && (setgroups(0, nullptr) != 0 || setgid(as->gid) != 0 || setuid(as->uid) != 0)) _exit(126);
    std::vector<std::string> args = argv;
    std::vector<std::string> env = environment;
    std::vector<char*> argp;
    // The pointers lead into the copied strings, so args and env must stay unchanged until the
    // exec.
    for (std::string& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    execvpe(argp[0], argp.data(), envp.data());
    // Reached only if the exec failed. _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
}

std::optional<int> Reap(pid_t pid, int timeoutMs) {
    // The child is polled before the time is checked, so a timeout of 0 is one look without
    // waiting. A timeout of 25 polls at 0, 10, 20 and 30, then gives up.
    for (int waited = 0;; waited += 10) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0) return -1;
        if (waited >= timeoutMs) return std::nullopt;
        SleepMs(10);
    }
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             const fs::path& errFile, std::optional<RunAs> as, const fs::path& outFile)
    : errFile_(errFile) {
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int out = outFile.empty() ? -1 : open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (as) {
        // The inherited descriptors write either way; owning the files lets the scratch user reopen them.
        if (err >= 0 && fchown(err, as->uid, as->gid) != 0) std::perror(errFile.c_str());
        if (out >= 0 && fchown(out, as->uid, as->gid) != 0) std::perror(outFile.c_str());
    }
    pid_ = Spawn(argv, environment, out, err, -1, as);
    // The child has its own copies by now, so the parent's can go.
    if (out >= 0) close(out);
    if (err >= 0) close(err);
}

Child::Child(Child&& other) noexcept { *this = std::move(other); }

Child& Child::operator=(Child&& other) noexcept {
    // Swapping hands this object's former child to other, whose destructor kills it if it is still
    // running.
    std::swap(pid_, other.pid_);
    std::swap(status_, other.status_);
    std::swap(errFile_, other.errFile_);
    return *this;
}

Child::~Child() {
    // Once a child is reaped its pid may be given to another process, so a known status rules out
    // the kill.
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        Reap(pid_, 5000);
    }
}

bool Child::Running() { return !WaitForExit(0).has_value(); }

std::optional<int> Child::WaitForExit(int timeoutMs) {
    if (status_ || pid_ <= 0) return status_;
    // An exit status can be collected only once, so it is kept for later calls.
    status_ = Reap(pid_, timeoutMs);
    return status_;
}

void Child::Signal(int signal) {
    if (pid_ > 0 && !status_) kill(pid_, signal);
}

void Child::Stop(int timeoutMs) {
    Signal(SIGTERM);
    if (WaitForExit(timeoutMs)) return;
    Signal(SIGKILL);
    WaitForExit(5000);
}

std::string Child::Stderr() const { return Slurp(errFile_); }

std::vector<pid_t> ChildProcesses(pid_t pid) {
    std::vector<pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat;
        try {
            std::ifstream file(entry.path() / "stat");
            stat.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        } catch (const std::ios_base::failure&) {
            continue;  // the process ended while its file was read
        }
        // The program name in parentheses may itself hold spaces or ')', so the last one is
        // sought. From "42 (a) b) S 7" this leaves "S 7": state, then parent.
        std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        fields >> state >> parent;
        // A zombie has already ended and only awaits reaping, so it does not count as running.
        if (parent == pid && state != "Z") children.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return children;
}

std::string Slurp(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool Listening(const std::filesystem::path& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

}  // namespace testsupport
