// Whole headless runs of the quorls executable: how they end, what they
// leave behind, and that bad host input leaves nothing at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/builtin_picture.h"
#include "host/png_file.h"
#include "tests/e2e/run_quorls.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using e2e::RunResult;

// Runs the quorls executable headless and judges it from outside, by exit status, output text,
// files left in out/ and snapshot pixels. Inputs are prepared first, then Run starts the program
// with a profile directory inside out/, so a profile created by mistake shows up in the same
// listing as a stray snapshot. CountTrails compares a snapshot with the picture the run began from
// and is shared by the tests that look at pixels. Statuses tell the endings apart: 2 for refused
// input, 0 for a saver ended by input, 124 for one stopped by --run-for.
class HeadlessRun : public e2e::QuorlsRun {
protected:
    // Runs quorls with a profile directory of its own under out/.
    RunResult Run(std::vector<std::string> args) const { return QuorlsRun::Run(Out("profile"), std::move(args)); }

    std::vector<std::string> OutFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(root_ / "out")) {
            names.push_back(entry.path().lexically_relative(root_ / "out").string());
        }
        return names;
    }
};

// Counts the pixels the colony blackened, after checking that every changed
// pixel is a trail, a birth or death mark, or the status mark.
int CountTrails(const Surface& before, const Surface& after) {
    // These are EXPECTs, so a wrong size or colour is reported but counting goes on. Both pictures
    // are read by the same coordinates, so callers must pass the picture the run really started
    // from.
    EXPECT_EQ(after.Width(), before.Width());
    EXPECT_EQ(after.Height(), before.Height());
    int black = 0;
    for (int y = 0; y < before.Height(); ++y) {
        for (int x = 0; x < before.Width(); ++x) {
            ColorRef was = before.Get(x, y);
            ColorRef is = after.Get(x, y);
            if (was == is) continue;
            // The status mark fills the 2 by 2 corner and may be green or red, colours that would
            // be wrong anywhere else. It is not counted as a trail.
            if (x < 2 && y < 2) {
                EXPECT_TRUE(is == RGB(0, 255, 0) || is == RGB(255, 0, 0)) << x << "," << y << " " << std::hex << is;
                continue;
            }
            EXPECT_TRUE(is == 0 || is == RGB(0, 128, 0) || is == RGB(128, 0, 0)) << x << "," << y << " " << std::hex << is;
            black += is == 0;
        }
    }
    return black;
}

TEST_F(HeadlessRun, BadHostInputExitsWithStatusTwoAndWritesNothing) {
    std::string notPng = WriteInput("not.png", "plain text\n");
    std::string badScript = WriteInput("bad.txt", "0 move 1 1\n100 jump\n");
    std::string snapshot = Out("snap.png");
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"--headless", "--snapshot", snapshot, "--bogus", "/s"}, "quorls: unknown option \"--bogus\" (see --help)\n"},
        {{"--headless", "--snapshot", snapshot, "--run-for"}, "quorls: --run-for needs a value MS\n"},
        {{"--headless", "--snapshot", snapshot, "--clock", "soon", "/s"},
         "quorls: --clock: \"soon\" is not a number of milliseconds\n"},
        {{"--headless", "--snapshot", snapshot, "--screen-size", "9x9", "/s"},
         "quorls: --screen-size: \"9x9\" is outside 16x16 to 8192x8192\n"},
        {{"--headless", "--snapshot", snapshot, "--screen", notPng, "/s"}, "quorls: " + notPng + ": not a PNG file\n"},
        {{"--headless", "--snapshot", snapshot, "--screen", In("missing.png"), "/s"},
         "quorls: " + In("missing.png") + ": No such file or directory\n"},
        {{"--headless", "--snapshot", snapshot, "--input", badScript, "/s"},
         "quorls: " + badScript + ": line 2 (\"100 jump\"): unknown verb \"jump\" (move, press, release, click, key, type)\n"},
        {{"--headless", "--snapshot", snapshot, "--capture", "wlr", "/s"},
         "quorls: --capture wlr is for a Wayland display, not a headless run\n"},
        // A value left out takes no option for itself: no folder named --run-for, no command line "10 /c".
        {{"--headless", "--snapshot", snapshot, "--profile-dir", "--run-for", "10", "/c"},
         "quorls: --profile-dir needs a value DIR, not the option \"--run-for\"\n"},
        {{"--headless", "--snapshot", Out("no/such/dir/snap.png"), "/s"},
         "quorls: " + Out("no/such/dir/snap.png") + ": the directory " + Out("no/such/dir") +
             " cannot take a new file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        RunResult result = Run(c.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.error);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(OutFiles().empty()) << ::testing::PrintToString(OutFiles());
    }
    EXPECT_FALSE(fs::exists("--run-for")) << "a folder was made under an option's name";
}

TEST_F(HeadlessRun, WithoutInputTheSaverRunsUntilRunForAndTheSnapshotShowsTrails) {
    RunResult result = Run({"--headless", "--run-for", "3000", "--snapshot", Out("a.png"), "/s"});
    EXPECT_EQ(result.status, 124);
    EXPECT_EQ(result.out, "snapshot: " + Out("a.png") + "\n");
    EXPECT_EQ(result.err, "");
    Surface snapshot;
    std::string error;
    ASSERT_TRUE(ReadPng(Out("a.png"), snapshot, error)) << error;
    // With no --screen the run starts from the built-in picture at 640 by 480, so that is what the
    // snapshot is compared with.
    EXPECT_GT(CountTrails(BuiltinPicture(640, 480), snapshot), 20);

    // Same inputs, same pixels.
    ASSERT_EQ(Run({"--headless", "--run-for", "3000", "--snapshot", Out("b.png"), "/s"}).status, 124);
    Surface again;
    ASSERT_TRUE(ReadPng(Out("b.png"), again, error)) << error;
    EXPECT_EQ(again.Pixels(), snapshot.Pixels());
}

TEST_F(HeadlessRun, TheGivenPictureIsWhatTheColonyEats) {
    // One flat colour without any black, so every black pixel in the snapshot was made by the run,
    // and a built-in picture used by mistake would fail the size check.
    Surface picture(120, 90, RGB(200, 180, 160));
    std::string error;
    ASSERT_TRUE(WritePng(In("screen.png"), picture, error)) << error;
    RunResult result = Run({"--headless", "--screen", In("screen.png"), "--clock", "1234", "--run-for", "5000",
                            "--snapshot", Out("a.png"), "/s"});
    EXPECT_EQ(result.status, 124);
    Surface snapshot;
    ASSERT_TRUE(ReadPng(Out("a.png"), snapshot, error)) << error;
    EXPECT_GT(CountTrails(picture, snapshot), 20);
}

// Without --screen, or with --capture none, the screen is the user's picture fitted to it (the middle of a
// wider one), else the built-in picture, and a saver run says which in one line.
TEST_F(HeadlessRun, TheUsersPictureOrTheBuiltInOneStandsInForTheScreenAndALineNamesIt) {
    Surface wide(200, 100, RGB(200, 0, 0));
    wide.Fill({100, 0, 200, 100}, RGB(0, 0, 200));
    wide.Fill({0, 0, 40, 100}, RGB(0, 200, 0));  // cut off: the middle 100x100 shows
    Surface fitted(100, 100, RGB(200, 0, 0));
    fitted.Fill({50, 0, 100, 100}, RGB(0, 0, 200));
    std::string error;
    ASSERT_TRUE(WritePng(In("wide.png"), wide, error)) << error;
    fs::create_directories(In("folder"));
    fs::create_directories(In("empty"));
    ASSERT_TRUE(WritePng(In("folder/only.png"), wide, error)) << error;
    ASSERT_TRUE(WritePng(In("screen.png"), Surface(100, 100, RGB(90, 90, 90)), error)) << error;
    std::ofstream(In("folder/.hidden.png")) << "a hidden file is no candidate\n";
    std::ofstream(In("broken.png")) << "plain text\n";
    ASSERT_EQ(mkfifo(In("pipe.png").c_str(), 0600), 0);  // read, it would hold the saver up for good
    std::string home = root_.string() + "/in";
    struct Case {
        std::vector<std::string> options;
        std::string controlIni;
        bool userPicture;  // else the built-in one
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"--picture", In("wide.png")}, "", true, "quorls: the saver starts on the picture " + In("wide.png") + "\n"},
        {{"--picture", In("folder")}, "", true, "quorls: the saver starts on the picture " + In("folder/only.png") + "\n"},
        {{}, "[Screen Saver.Quorls]\nPicture=~/wide.png\n", true, "quorls: the saver starts on the picture " + In("wide.png") + "\n"},
        {{"--screen", In("screen.png"), "--capture", "none", "--picture", In("wide.png")}, "", true,
         "quorls: --capture none: the saver starts on the picture " + In("wide.png") + "\n"},
        {{"--picture", In("broken.png")}, "", false,
         "quorls: " + In("broken.png") + ": not a PNG file\nquorls: the saver starts on the built-in picture\n"},
        {{"--picture", In("pipe.png")}, "", false,
         "quorls: " + In("pipe.png") + ": not a regular file or a folder\nquorls: the saver starts on the built-in "
         "picture\n"},
        {{"--picture", In("empty")}, "", false,
         "quorls: " + In("empty") + ": the folder holds no PNG picture\nquorls: the saver starts on the built-in picture\n"},
        {{}, "[Screen Saver.Quorls]\nPicture=wide.png\n", false,
         "quorls: the profile's Picture \"wide.png\" is not an absolute path\nquorls: the saver starts on the built-in "
         "picture\n"},
        {{"--capture", "none"}, "", false, "quorls: --capture none: the saver starts on the built-in picture\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        std::vector<std::string> args{"--headless", "--run-for", "300", "--snapshot", Out("a.png")};
        // The size is --screen's where one is given.
        if (std::find(c.options.begin(), c.options.end(), "--screen") == c.options.end()) {
            args.insert(args.end(), {"--screen-size", "100x100"});
        }
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("/s");
        RunResult result = QuorlsRun::Run(WriteProfile("profile", c.controlIni), args,
                                          [&] { setenv("HOME", home.c_str(), 1); });
        EXPECT_EQ(result.status, 124);
        EXPECT_EQ(result.err, c.err);
        Surface snapshot = ReadSnapshot(Out("a.png"));
        CountTrails(c.userPicture ? fitted : BuiltinPicture(100, 100), snapshot);
    }
    // A configuration run shows the same screen, and has no saver to tell of.
    RunResult configure = Run({"--headless", "--run-for", "300", "--picture", In("wide.png"), "/c"});
    EXPECT_EQ(configure.err, "");
}

TEST_F(HeadlessRun, InputEndsAnUnprotectedSaverBeforeRunFor) {
    struct Case {
        const char* script;
        int status;
    };
    // The two pointer scripts sit on either side of the limit: 2 across and 2 down ends the saver,
    // 2 across and 1 down does not. The move at 500 only sets the starting point and must not end
    // it.
    const std::vector<Case> cases = {
        {"1000 key a\n", 0},
        {"1000 click left\n", 0},
        {"500 move 320 240\n1000 move 322 242\n", 0},
        {"500 move 320 240\n1000 move 322 241\n", 124},  // three pixels is not yet a move
        {"# nothing happens\n", 124},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::string script = WriteInput("input.txt", c.script);
        // All cases write the same snapshot name. Without the removal, a run that wrote none could
        // pass on the picture left by the case before.
        fs::remove(Out("a.png"));
        // The limit of 60000 lies far beyond the last scripted event, so status 0 can only come
        // from the input.
        RunResult result = Run({"--headless", "--run-for", "60000", "--input", script, "--snapshot", Out("a.png"), "/s"});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, "snapshot: " + Out("a.png") + "\n");
        Surface snapshot;
        std::string error;
        ASSERT_TRUE(ReadPng(Out("a.png"), snapshot, error)) << error;
        // Some of these runs end after one second, so a single trail pixel is enough here, where
        // the longer runs ask for more than 20.
        EXPECT_GT(CountTrails(BuiltinPicture(640, 480), snapshot), 0);
    }
}

TEST_F(HeadlessRun, AProtectedSaverKeepsRunningAfterAKeyPress) {
    // An ofstream does not create directories, so the profile directory has to exist before
    // control.ini is written.
    fs::create_directories(Out("profile"));
    std::ofstream(Out("profile/control.ini")) << "[Screen Saver.Quorls]\r\nPWProtected=1\r\n";
    std::string script = WriteInput("input.txt", "1000 key a\n");
    RunResult result = Run({"--headless", "--run-for", "3000", "--input", script, "/s"});
    // The same key at 1000 ends an unprotected saver with status 0; 124 shows that this one lasted
    // until --run-for.
    EXPECT_EQ(result.status, 124);
}

}  // namespace
}  // namespace platform
