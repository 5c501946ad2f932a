// Saves cut short by kill -9: writers in processes of their own save one key
// of control.ini over and over, in turn between two long values, and one of
// them is killed at a random moment and started again, kill after kill.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/api.h"

namespace testsupport {

// What control.ini holds after a whole save of the writers: the key with one of the two values.
inline std::string WholeSave(char fill) { return "[S]\nk=" + std::string(4000, fill) + "\n"; }

inline void CutSavesShort(int writers, int kills) {
    std::mt19937 random(20261220);
    auto start = [] {
        pid_t pid = fork();
        if (pid == 0) {
            for (unsigned i = 0;; ++i) WritePrivateProfileString("S", "k", std::string(4000, i % 2 ? 'b' : 'a').c_str(), "control.ini");
        }
        return pid;
    };
    std::vector<pid_t> running;
    for (int i = 0; i < writers; ++i) running.push_back(start());
    for (int k = 0; k < kills; ++k) {
        usleep(random() % 3000);
        pid_t& victim = running[static_cast<std::size_t>(k) % running.size()];
        kill(victim, SIGKILL);
        waitpid(victim, nullptr, 0);
        victim = start();
    }
    for (pid_t pid : running) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// Files beside control.ini named as its copies are (".control.ini." and six letters or digits).
inline int CopiesOfTheProfile(const std::filesystem::path& dir) {
    int copies = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename();
        copies += name.rfind(".control.ini.", 0) == 0 && name.size() == 19;
    }
    return copies;
}

}  // namespace testsupport
