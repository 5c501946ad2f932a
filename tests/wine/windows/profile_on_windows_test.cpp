// The profile calls on Windows' own file calls, run under Wine: the folder and
// file made on the first write, writers at once losing nothing under the lock,
// a read-only file kept, copies of cut-short saves removed, damaged text kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/api.h"
#include "platform/profile/profile.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class ProfileOnWindows : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("quorls-profile-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        fs::remove_all(dir_);
        platform::SetProfileDirectory((dir_ / "Quorls").string());
    }
    void TearDown() override {
        platform::ResetProfileForTests();
        std::error_code ignored;
        fs::permissions(dir_ / "Quorls" / "control.ini", fs::perms::owner_write, fs::perm_options::add, ignored);
        fs::remove_all(dir_, ignored);
    }
    fs::path File() const { return dir_ / "Quorls" / "control.ini"; }

    fs::path dir_;
};

TEST_F(ProfileOnWindows, TheFirstWriteMakesTheFolderAndTheFileAndReadsBack) {
    ASSERT_EQ(WritePrivateProfileString("Screen Saver.Quorls", "MaxQuorls", "300", "CONTROL.INI"), TRUE);
    EXPECT_EQ(Slurp(File()), "[Screen Saver.Quorls]\nMaxQuorls=300\n");
    EXPECT_EQ(GetPrivateProfileInt("screen saver.quorls", "maxquorls", 0, "control.ini"), 300);
    char value[16] = {};
    EXPECT_EQ(GetPrivateProfileString("Screen Saver.Quorls", "Missing", "none", value, sizeof value, "CONTROL.INI"), 4);
    EXPECT_STREQ(value, "none");
}

TEST_F(ProfileOnWindows, WritersAtOnceLoseNoKey) {
    constexpr int kKeys = 40;
    auto writer = [](char name) {
        for (int i = 0; i < kKeys; ++i) {
            std::string key = std::string(1, name) + std::to_string(i);
            WritePrivateProfileString("S", key.c_str(), "1", "CONTROL.INI");
        }
    };
    std::thread first(writer, 'a');
    std::thread second(writer, 'b');
    first.join();
    second.join();
    for (char name : {'a', 'b'}) {
        for (int i = 0; i < kKeys; ++i) {
            std::string key = std::string(1, name) + std::to_string(i);
            EXPECT_EQ(GetPrivateProfileInt("S", key.c_str(), 0, "CONTROL.INI"), 1) << key;
        }
    }
}

TEST_F(ProfileOnWindows, AReadOnlyProfileIsKeptAndTheWriteFails) {
    ASSERT_EQ(WritePrivateProfileString("S", "K", "old", "CONTROL.INI"), TRUE);
    fs::permissions(File(), fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(WritePrivateProfileString("S", "K", "new", "CONTROL.INI"), FALSE);
    EXPECT_EQ(Slurp(File()), "[S]\nK=old\n");
}

TEST_F(ProfileOnWindows, CopiesOfSavesCutShortGoAndOtherFilesStay) {
    fs::create_directories(File().parent_path());
    std::ofstream(File().parent_path() / ".control.ini.a1b2c3.new") << "[ScreenSaver]\r\nPassword=secret\r\n";
    std::ofstream(File().parent_path() / "notes.txt") << "mine";
    ASSERT_EQ(WritePrivateProfileString("S", "K", "v", "CONTROL.INI"), TRUE);
    EXPECT_FALSE(fs::exists(File().parent_path() / ".control.ini.a1b2c3.new"));
    EXPECT_TRUE(fs::exists(File().parent_path() / "notes.txt"));
}

TEST_F(ProfileOnWindows, ADamagedProfileReadsAsDefaultsAndAWriteKeepsItsOtherBytes) {
    fs::create_directories(File().parent_path());
    std::string damaged("\x01\xff[broken\r\nno equals here\0tail\r\n", 32);
    std::ofstream(File(), std::ios::binary) << damaged;
    EXPECT_EQ(GetPrivateProfileInt("S", "K", 7, "CONTROL.INI"), 7);
    ASSERT_EQ(WritePrivateProfileString("S", "K", "v", "CONTROL.INI"), TRUE);
    std::string now = Slurp(File());
    EXPECT_EQ(now.substr(0, damaged.size()), damaged);
    EXPECT_EQ(GetPrivateProfileInt("S", "K", 7, "CONTROL.INI"), 0);  // "v" has no digits
}

}  // namespace
