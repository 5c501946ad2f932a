// What an installation and a Debian package of the build tree hold: the
// program, its help file, the XScreenSaver description, the desktop entry,
// the man page and the licence, and the package's dependencies.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The files every installation holds, under its prefix.
const std::vector<std::string> kInstalled = {
    "bin/quorls",
    "share/quorls/control.hlp",
    "share/xscreensaver/config/quorls.xml",
    "share/applications/quorls.desktop",
    "share/man/man6/quorls.6",
    "share/doc/quorls/copyright",
};

// Runs a command line of the test's own making; its standard output, and its status in status.
std::string Output(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return out;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    status = pclose(pipe);
    return out;
}

class Installation : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_ = fs::temp_directory_path() / ("quorls-install-" + std::to_string(getpid()));
        fs::remove_all(scratch_);
        fs::create_directories(scratch_);
    }
    void TearDown() override { fs::remove_all(scratch_); }
    fs::path scratch_;
};

TEST_F(Installation, CmakeInstallPutsEveryFileWhereItIsLookedFor) {
    int status = 0;
    std::string log = Output("cmake --install '" + std::string(QUORLS_BUILD_DIR) + "' --prefix '" +
                                 (scratch_ / "prefix").string() + "'",
                             status);
    ASSERT_EQ(status, 0) << log;
    for (const std::string& file : kInstalled) EXPECT_TRUE(fs::is_regular_file(scratch_ / "prefix" / file)) << file;
}

TEST_F(Installation, CpackMakesADebianPackageOfItAllWithTheLibrariesOfTheBinary) {
    for (const char* tool : {"/usr/bin/dpkg-deb", "/usr/bin/dpkg-shlibdeps"}) {
        if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed (Debian package dpkg-dev)";
    }
    int status = 0;
    std::string log = Output("cd '" + std::string(QUORLS_BUILD_DIR) + "' && cpack -G DEB -B '" + scratch_.string() + "'",
                             status);
    ASSERT_EQ(status, 0) << log;
    fs::path package;
    for (const auto& entry : fs::directory_iterator(scratch_)) {
        if (entry.path().extension() == ".deb") package = entry.path();
    }
    ASSERT_FALSE(package.empty()) << log;

    std::string contents = Output("dpkg-deb -c '" + package.string() + "'", status);
    ASSERT_EQ(status, 0) << contents;
    for (const std::string& file : kInstalled) {
        EXPECT_NE(contents.find("/" + file + "\n"), std::string::npos) << file << " is not in\n" << contents;
    }
    std::string depends = Output("dpkg-deb -f '" + package.string() + "' Depends", status);
    ASSERT_EQ(status, 0) << depends;
    for (const char* library : {"libc6", "libx11-6", "libpng16-16", "libfreetype6", "xfonts-75dpi", "xfonts-100dpi"}) {
        EXPECT_NE(depends.find(library), std::string::npos) << library << " missing from " << depends;
    }
}

}  // namespace
