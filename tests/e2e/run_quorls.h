// Runs of the quorls executable for end-to-end tests: a scratch directory
// per test (in/ for what the test writes, out/ for what quorls writes), a
// child process with its status and output, and the helpers that read back
// what it left.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/png_file.h"
#include "platform/graphics/surface.h"

namespace e2e {

namespace fs = std::filesystem;

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string Slurp(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The lines of a text, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class QuorlsRun : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("quorls-e2e-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "in");
        fs::create_directories(root_ / "out");
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string In(const std::string& name) const { return (root_ / "in" / name).string(); }
    std::string Out(const std::string& name) const { return (root_ / "out" / name).string(); }

    std::string WriteInput(const std::string& name, const std::string& text) const {
        std::ofstream(In(name), std::ios::binary) << text;
        return In(name);
    }
    // A profile directory holding control.ini with this text; returns the directory.
    std::string WriteProfile(const std::string& name, const std::string& controlIni) const {
        fs::create_directories(Out(name));
        std::ofstream(Out(name) + "/control.ini", std::ios::binary) << controlIni;
        return Out(name);
    }

    // Runs quorls with --profile-dir profileDir ahead of args; inChild runs in the child just before exec.
    RunResult Run(const std::string& profileDir, std::vector<std::string> args,
                  const std::function<void()>& inChild = {}) const {
        args.insert(args.begin(), {QUORLS_BINARY, "--profile-dir", profileDir});
        fs::path outFile = root_ / "stdout";
        fs::path errFile = root_ / "stderr";
        pid_t child = fork();
        if (child == 0) {
            int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(err, 2);
            if (inChild) inChild();
            std::vector<char*> argv;
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        RunResult result;
        int status = 0;
        waitpid(child, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = Slurp(outFile);
        result.err = Slurp(errFile);
        return result;
    }

    static platform::Surface ReadSnapshot(const std::string& path) {
        platform::Surface picture;
        std::string error;
        EXPECT_TRUE(platform::ReadPng(path, picture, error)) << error;
        return picture;
    }

    fs::path root_;
};

}  // namespace e2e
