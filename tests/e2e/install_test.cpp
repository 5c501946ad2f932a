// What an installation and the Debian package hold. The package is built as a
// packager builds it: from a clean copy of the tree, configured with the
// defaults and with only the build dependencies install-deps.sh lists, so no
// test or benchmark is built. It installs under /usr whatever the build's
// prefix, lintian finds nothing in it, its desktop entries and metainfo
// validate, its icon is the module's, and its program finds its data.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/png_file.h"
#include "platform/graphics/painter.h"
#include "platform/module.h"
#include "tests/e2e/run_quorls.h"

namespace {

namespace fs = std::filesystem;
using e2e::Slurp;

// The files every installation holds, under its prefix.
const std::vector<std::string> kInstalled = {
    "bin/quorls",
    "share/quorls/control.hlp",
    "share/quorls/quorls-idle.desktop",
    "share/xscreensaver/config/quorls.xml",
    "share/applications/quorls.desktop",
    "share/applications/screensavers/quorls.desktop",
    "share/metainfo/io.github.quorls.metainfo.xml",
    "share/icons/hicolor/16x16/apps/quorls.png",
    "share/icons/hicolor/32x32/apps/quorls.png",
    "share/icons/hicolor/256x256/apps/quorls.png",
    "share/man/man6/quorls.6.gz",
    "share/doc/quorls/copyright",
    "share/doc/quorls/changelog.gz",
    "share/doc/quorls/README.md",
    "share/doc/quorls/docs/quorls.webp",
    "share/doc/quorls/docs/architecture.md",
};

const int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// Runs a command line of the test's own making; its output (and errors), and its status in status.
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

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The Debian package that installed a file, or "" for none. Packages of the merged /usr may
// still name theirs under /bin or /lib.
std::string OwningPackage(const std::string& file) {
    for (const std::string& name : {file, file.substr(file.rfind("/usr/", 0) == 0 ? 4 : 0)}) {
        int status = 0;
        std::string owner = Output("dpkg -S " + Quoted(name), status);
        if (status != 0 || owner.find(": ") == std::string::npos) continue;
        owner = owner.substr(0, owner.find(": "));
        return owner.substr(0, owner.find(':'));
    }
    return "";
}

// The build packages of install-deps.sh.
std::set<std::string> BuildPackages() {
    std::smatch array;
    std::string script = Slurp(fs::path(QUORLS_SOURCE_DIR) / "scripts/install-deps.sh");
    if (!std::regex_search(script, array, std::regex("\nbuild_packages=\\(([^)]*)\\)"))) return {};
    std::vector<std::string> words = Words(array[1]);
    return {words.begin(), words.end()};
}

// What the packager may rely on: the build packages of install-deps.sh, what each of them depends on,
// and the packages every Debian system has.
std::set<std::string> BuildDependencies(std::set<std::string>& listed) {
    listed = BuildPackages();
    std::set<std::string> allowed = listed;
    int status = 0;
    for (const std::string& package : listed) {
        std::string depends = Output("dpkg-query -W -f='${Depends}' " + package, status);
        for (const std::string& alternative : Words(std::regex_replace(depends, std::regex("\\([^)]*\\)|[,|]"), " "))) {
            allowed.insert(alternative.substr(0, alternative.find(':')));
        }
    }
    for (const std::string& essential : Words(Output("dpkg-query -W -f='${Essential} ${Package}\\n' | sed -n 's/^yes //p'", status))) {
        allowed.insert(essential);
    }
    return allowed;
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
    std::string log = Output("cmake --install '" + std::string(QUORLS_BUILD_DIR) + "' --prefix " +
                                 Quoted(scratch_ / "prefix"),
                             status);
    ASSERT_EQ(status, 0) << log;
    for (const std::string& file : kInstalled) EXPECT_TRUE(fs::is_regular_file(scratch_ / "prefix" / file)) << file;
    // What the installed documents link to, or name under docs/, is installed beside them.
    fs::path doc = scratch_ / "prefix/share/doc/quorls";
    for (const fs::path& page : {doc / "README.md", doc / "docs/architecture.md"}) {
        std::string text = Slurp(page);
        std::regex reference(R"(\]\(([^):#]+)\)|`(docs/[^`/]+)`)");
        for (std::sregex_iterator it(text.begin(), text.end(), reference), end; it != end; ++it) {
            std::string target = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
            EXPECT_TRUE(fs::is_regular_file(page.parent_path() / target)) << page.filename() << " refers to " << target;
        }
    }
}

// The README's list of build packages is the one install-deps.sh installs.
TEST(Readme, ListsTheBuildPackagesOfInstallDeps) {
    std::string readme = Slurp(fs::path(QUORLS_SOURCE_DIR) / "README.md");
    std::smatch list;
    ASSERT_TRUE(std::regex_search(readme, list, std::regex("Building needs these Debian packages[^`]*`([^`]+)`")))
        << "the README names no build packages";
    std::vector<std::string> words = Words(list[1]);
    std::set<std::string> named(words.begin(), words.end());
    EXPECT_EQ(named, BuildPackages());
}

// The package of a clean tree. ctest runs each test in a process of its own, so the one test that
// builds it makes every check of it, each a method of the fixture.
class DebianPackage : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "the package is built as in the plain test run, without sanitisers";
#endif
        for (const char* tool : {"/usr/bin/dpkg-deb", "/usr/bin/dpkg-shlibdeps", "/usr/bin/lintian",
                                 "/usr/bin/desktop-file-validate", "/usr/bin/appstreamcli"}) {
            if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh)";
        }
        scratch_ = fs::temp_directory_path() / ("quorls-package-" + std::to_string(getpid()));
        fs::remove_all(scratch_);
        fs::create_directories(scratch_ / "src");
        // The tree as a packager unpacks it: no build folders, nothing of git.
        Step("tar -C '" QUORLS_SOURCE_DIR "' --exclude-vcs --exclude='./build*' --exclude=./out -cf - . | tar -C " +
             Quoted(scratch_ / "src") + " -xf -");
        // Asked for anyway, the test and benchmark libraries would fail the configure.
        Step("cmake -S " + Quoted(scratch_ / "src") + " -B " + Quoted(build()) +
             " -DCMAKE_BUILD_TYPE=Release -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"
             " -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON");
        // A few jobs: the other tests run beside it.
        Step("cmake --build " + Quoted(build()) + " -j 4");
        Step("cd " + Quoted(build()) + " && cpack -G DEB");
        ASSERT_TRUE(log_.empty()) << log_;
        for (const auto& entry : fs::directory_iterator(build())) {
            if (entry.path().extension() == ".deb") package_ = entry.path();
        }
        ASSERT_FALSE(package_.empty()) << "no .deb in " << build();
        Step("dpkg-deb -x " + Quoted(package_) + " " + Quoted(root()));
        ASSERT_TRUE(log_.empty()) << log_;
        // From here on the program cannot fall back on the tree it was built from.
        fs::remove_all(scratch_ / "src");
    }
    void TearDown() override {
        if (!scratch_.empty()) fs::remove_all(scratch_);
    }

    // Runs a step of the build; a failed one leaves its output in the log and skips the rest.
    void Step(const std::string& command) {
        if (!log_.empty()) return;
        int status = 0;
        std::string out = Output(command, status);
        if (status != 0) log_ = "$ " + command + "\n" + out;
    }
    fs::path build() const { return scratch_ / "build"; }
    fs::path root() const { return scratch_ / "root"; }

public:
    void BuiltWithTheBuildDependenciesAloneAndNothingItDoesNotInstall();
    void InstallsUnderUsrWithTheLibrariesOfTheBinaryAndTheBitmapFontsRecommended();
    void LintianFindsNothing();
    void DesktopEntriesAndMetainfoValidate();
    void TheIconIsTheModulesInEverySizeWithEachOfItsPixelsASquare();
    void TheProgramFindsItsHelpFileBesideItself();

protected:
    fs::path scratch_;
    fs::path package_;
    std::string log_;
};

TEST_F(DebianPackage, FromACleanTreeIsWhatDebianWouldTake) {
    for (auto [name, check] : {
             std::pair{"build dependencies", &DebianPackage::BuiltWithTheBuildDependenciesAloneAndNothingItDoesNotInstall},
             std::pair{"contents", &DebianPackage::InstallsUnderUsrWithTheLibrariesOfTheBinaryAndTheBitmapFontsRecommended},
             std::pair{"lintian", &DebianPackage::LintianFindsNothing},
             std::pair{"desktop files", &DebianPackage::DesktopEntriesAndMetainfoValidate},
             std::pair{"icon", &DebianPackage::TheIconIsTheModulesInEverySizeWithEachOfItsPixelsASquare},
             std::pair{"data", &DebianPackage::TheProgramFindsItsHelpFileBesideItself},
         }) {
        SCOPED_TRACE(name);
        (this->*check)();
    }
}

void DebianPackage::BuiltWithTheBuildDependenciesAloneAndNothingItDoesNotInstall() {
    EXPECT_FALSE(fs::exists(build() / "tests/quorls_tests"));
    EXPECT_FALSE(fs::exists(build() / "quorls_bench"));
    std::set<std::string> listed;
    std::set<std::string> allowed = BuildDependencies(listed);
    ASSERT_GT(listed.size(), 5u) << "no build_packages in scripts/install-deps.sh";
    for (const char* test_tool : {"libgtest-dev", "libbenchmark-dev", "lintian", "xvfb"}) {
        EXPECT_EQ(listed.count(test_tool), 0u) << test_tool << " is a test tool, not a build dependency";
    }
    // Every library and program the configure found (pkg-config's libraries among them) comes from them.
    std::ifstream cache(build() / "CMakeCache.txt");
    int checked = 0;
    for (std::string line; std::getline(cache, line);) {
        std::smatch entry;
        if (!std::regex_match(line, entry, std::regex("([A-Za-z0-9_.+-]+):FILEPATH=(/usr/.+)"))) continue;
        if (entry[1].str().rfind("CMAKE_", 0) == 0 || !fs::is_regular_file(entry[2].str())) continue;
        std::string package = OwningPackage(entry[2]);
        ++checked;
        EXPECT_EQ(allowed.count(package), 1u) << entry[1] << " = " << entry[2] << " is from \"" << package
                                               << "\", which scripts/install-deps.sh does not list as a build package";
    }
    EXPECT_GT(checked, 5);
}

void DebianPackage::InstallsUnderUsrWithTheLibrariesOfTheBinaryAndTheBitmapFontsRecommended() {
    int status = 0;
    std::string contents = Output("dpkg-deb -c " + Quoted(package_), status);
    ASSERT_EQ(status, 0) << contents;
    for (const std::string& file : kInstalled) {
        EXPECT_NE(contents.find(" ./usr/" + file + "\n"), std::string::npos) << file << " is not in\n" << contents;
    }
    EXPECT_EQ(contents.find("/local/"), std::string::npos) << contents;
    std::string depends = Output("dpkg-deb -f " + Quoted(package_) + " Depends", status);
    for (const char* library : {"libc6", "libx11-6", "libpng16-16", "libfreetype6", "libwebp7"}) {
        EXPECT_NE(depends.find(library), std::string::npos) << library << " missing from " << depends;
    }
    EXPECT_EQ(depends.find("xfonts"), std::string::npos) << depends;
    EXPECT_EQ(Output("dpkg-deb -f " + Quoted(package_) + " Recommends", status), "xfonts-75dpi, xfonts-100dpi\n");
    // Wayland users look for these two.
    EXPECT_NE(Output("dpkg-deb -f " + Quoted(package_) + " Description", status).find("Wayland"), std::string::npos);
    EXPECT_NE(Output("dpkg-deb -f " + Quoted(package_) + " Suggests", status).find("swayidle"), std::string::npos);
}

void DebianPackage::LintianFindsNothing() {
    int status = 0;
    std::string report = Output("lintian -EvIL +pedantic " + Quoted(package_), status);
    std::string tags;
    std::istringstream lines(report);
    // E, W, I, P and X lines are tags; N lines are notes and O lines overridden tags.
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_search(line, std::regex("^[EWIPX]: "))) tags += line + "\n";
    }
    EXPECT_EQ(tags, "") << report;
}

void DebianPackage::DesktopEntriesAndMetainfoValidate() {
    int status = 0;
    for (const char* entry : {"applications/quorls.desktop", "applications/screensavers/quorls.desktop",
                              "quorls/quorls-idle.desktop"}) {
        fs::path path = root() / "usr/share" / entry;
        std::string report = Output("desktop-file-validate " + Quoted(path), status);
        EXPECT_EQ(status, 0) << report;
        EXPECT_EQ(report, "") << entry;
        EXPECT_NE(Slurp(path).find("\nIcon=quorls\n"), std::string::npos) << entry;
    }
    std::string report = Output(
        "appstreamcli validate --no-net --pedantic " + Quoted(root() / "usr/share/metainfo/io.github.quorls.metainfo.xml"),
        status);
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(report.find("\n"), report.rfind("\n")) << "one line, the verdict:\n" << report;
}

// Icon 100 at each size: whole pixels of the module's icon, its transparent ones marked so.
void DebianPackage::TheIconIsTheModulesInEverySizeWithEachOfItsPixelsASquare() {
    const platform::IconEntry* icon = nullptr;
    const platform::ModuleDefinition& module = platform::HostedModule();
    for (std::size_t i = 0; i < module.iconCount; ++i) {
        if (module.icons[i].id == 100) icon = &module.icons[i];
    }
    ASSERT_NE(icon, nullptr);
    for (int size : kIconSizes) {
        SCOPED_TRACE(size);
        fs::path path = root() / "usr/share/icons/hicolor" / (std::to_string(size) + "x" + std::to_string(size)) /
                        "apps/quorls.png";
        platform::Surface picture;
        std::string error;
        ASSERT_TRUE(platform::ReadPng(path.string(), picture, error)) << error;
        EXPECT_EQ(picture.Width(), size);
        EXPECT_EQ(picture.Height(), size);
        EXPECT_NE(Slurp(path).find("tRNS"), std::string::npos) << "no transparent colour";
        if (size % icon->width != 0) continue;
        // Sizes of whole multiples: each icon pixel a square of one colour, clear ones in one colour of their own.
        int scale = size / icon->width;
        ColorRef clear = picture.Get(0, 0);
        ASSERT_EQ(icon->rows[0][0], '.');
        int wrong = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                int index = platform::IconColorIndex(icon->rows[y / scale][x / scale]);
                ColorRef expected = index < 0 ? clear : platform::kStandardPalette[index];
                wrong += picture.Get(x, y) != expected || (index >= 0 && expected == clear);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The unpacked program, far from any prefix it knows, opens the help of the change-password dialog.
void DebianPackage::TheProgramFindsItsHelpFileBesideItself() {
    fs::path dir = scratch_ / "help";
    fs::create_directories(dir / "profile");
    std::ofstream(dir / "keys.txt") << "100 key Tab\n200 key Tab\n300 key Tab\n400 key Tab\n500 key Tab\n600 key Tab\n"
                                       "700 key Tab\n800 key Tab\n900 key Tab\n1000 key space\n1500 key F1\n";
    auto snapshot = [&](const fs::path& program, const std::string& name) {
        int status = 0;
        std::string out = Output(Quoted(program) + " --headless --profile-dir " + Quoted(dir / "profile") +
                                     " --input " + Quoted(dir / "keys.txt") + " --run-for 3000 --snapshot " +
                                     Quoted(dir / name) + " /c",
                                 status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 124) << out;
        return Slurp(dir / name);
    };
    std::string unpacked = snapshot(root() / "usr/bin/quorls", "unpacked.png");
    // The program of the test build finds the help in the source tree: the same window.
    EXPECT_EQ(unpacked, snapshot(QUORLS_BINARY, "built.png"));
    fs::copy(root(), dir / "without", fs::copy_options::recursive);
    fs::remove(dir / "without/usr/share/quorls/control.hlp");
    EXPECT_NE(unpacked, snapshot(dir / "without/usr/bin/quorls", "without.png")) << "the help file made no difference";
}

}  // namespace
