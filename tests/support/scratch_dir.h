// A fixture with a fresh, empty directory of its own per test, removed after it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

namespace test_support {

class ScratchDirTest : public ::testing::Test {
protected:
    explicit ScratchDirTest(std::string name) : name_(std::move(name)) {}
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("quorls-" + name_ + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;

private:
    std::string name_;
};

}  // namespace test_support
