// Headless runs with --record: how many frames a run gives, that the first
// frame is the starting screen and the last the snapshot, that the same run
// gives the same file, and how bad input and a failed write are reported.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/builtin_picture.h"
#include "host/webp_animation.h"
#include "tests/e2e/run_quorls.h"
#include "tests/support/webp_frames.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using e2e::RunResult;
using test_support::DecodeAnimation;
using test_support::DecodedAnimation;

// Every run uses the path "profile" in the output directory, and OutFiles leaves that name out, so
// what it lists is what else the runs or the tests put there.
class RecordingRun : public e2e::QuorlsRun {
protected:
    // Hides the base class's Run, hence the qualified call. inChild is passed on as it is; the
    // failed-write test uses it to set a file size limit.
    RunResult Run(std::vector<std::string> args, const std::function<void()>& inChild = {}) const {
        return QuorlsRun::Run(Out("profile"), std::move(args), inChild);
    }
    // Lists bare names from the top level only, in whatever order the directory gives them, so a
    // caller that expects more than one has to sort.
    std::vector<std::string> OutFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root_ / "out")) {
            if (entry.path().filename() != "profile") names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

TEST_F(RecordingRun, AFrameAtTheStartOneEachIntervalBeforeTheEndAndOneAtTheEnd) {
    std::string keyAtFive = WriteInput("key.txt", "5000 key a\n");
    struct Case {
        std::vector<std::string> args;
        // Counts the start, each multiple of the interval strictly before the end, and the end.
        // With the default of 1000, a run of 10000 gives 1 + 9 + 1 = 11 and one of 10500 gives 1 +
        // 10 + 1 = 12; with an interval of 30, a run of 1000 gives 1 + 33 + 1 = 35.
        int frames;
        bool eachDiffers;  // false: some frames repeat the one before and are folded into it
    };
    // In the clock case 4294967296 - 4294962000 leaves 5296 ms before a 32-bit clock wraps, about
    // halfway through the run, and the count must stay that of a plain run of 10000.
    const std::vector<Case> cases = {
        {{"--run-for", "10000"}, 11, true},
        {{"--run-for", "10000", "--record-every", "3000"}, 5, true},
        {{"--run-for", "10500"}, 12, true},
        {{"--run-for", "999"}, 2, true},
        {{"--run-for", "0"}, 2, true},
        {{"--run-for", "10000", "--record-every", "60000"}, 2, true},
        {{"--run-for", "1000", "--record-every", "30"}, 35, false},  // several frames a tick
        {{"--run-for", "5000", "--record-every", "250"}, 21, true},
        {{"--run-for", "10000", "--clock", "4294962000"}, 11, true},  // the clock wraps at 5 s
        {{"--run-for", "60000", "--input", keyAtFive}, 6, true},      // input ends the saver at 5 s
        {{"--run-for", "10000", "--", "/c"}, 11, false},              // a dialog that waits all along
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args{"--headless", "--record", Out("run.webp")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The dialog case brings its own command after "--"; the others run the saver.
        if (c.args.back() != "/c") args.push_back("/s");
        RunResult run = Run(args);
        // Only a refused command line is ruled out here: the case ended by its input and those
        // ended by the time limit leave with different statuses.
        ASSERT_NE(run.status, 2) << run.err;
        EXPECT_EQ(run.out, "recording: " + Out("run.webp") + "\n");
        DecodedAnimation animation = DecodeAnimation(Out("run.webp"));
        ASSERT_TRUE(animation.ok) << animation.error;
        // Folding a repeated frame lengthens the one before it, so the duration still counts every
        // frame taken, even where fewer are stored.
        EXPECT_EQ(animation.DurationMs(), c.frames * WebpAnimation::kFrameMs);
        // In WebP a loop count of 0 means that the animation repeats without end.
        EXPECT_EQ(animation.loopCount, 0);
        if (c.eachDiffers) {
            EXPECT_EQ(static_cast<int>(animation.frameEnds.size()), c.frames);
        } else {
            EXPECT_LT(static_cast<int>(animation.frameEnds.size()), c.frames);
        }
        for (std::size_t i = 0; i < animation.frameEnds.size(); ++i) {
            // A folded frame lasts several whole frame times, so every end still falls on a
            // multiple of one.
            EXPECT_EQ(animation.frameEnds[i] % WebpAnimation::kFrameMs, 0) << i;
        }
    }
}

TEST_F(RecordingRun, TheFirstFrameIsTheStartingScreenAndTheLastTheSnapshot) {
    for (const char* size : {"640x480", "203x117"}) {
        SCOPED_TRACE(size);
        // 4321 is no multiple of the default interval: the last regular frame is at 4000, so the
        // match with the snapshot shows that the final frame is taken at the end itself.
        RunResult run = Run({"--headless", "--screen-size", size, "--run-for", "4321", "--record", Out("run.webp"),
                             "--snapshot", Out("end.png"), "/s"});
        ASSERT_EQ(run.status, 124) << run.err;
        DecodedAnimation animation = DecodeAnimation(Out("run.webp"));
        ASSERT_TRUE(animation.ok) << animation.error;
        Surface snapshot = ReadSnapshot(Out("end.png"));
        ASSERT_EQ(animation.width, snapshot.Width());
        ASSERT_EQ(animation.height, snapshot.Height());
        // Pixels are compared exactly, so the recording has to be lossless.
        EXPECT_TRUE(animation.last.Pixels() == snapshot.Pixels()) << "the last frame differs from the snapshot";
        Surface start = BuiltinPicture(snapshot.Width(), snapshot.Height());
        EXPECT_TRUE(animation.first.Pixels() == start.Pixels()) << "the first frame is not the starting screen";
        // Without this, a recording of a screen that never changed could pass both checks above.
        EXPECT_FALSE(animation.last.Pixels() == start.Pixels()) << "the colony ate nothing";
    }
}

TEST_F(RecordingRun, TheSameRunGivesTheSameFileByteForByte) {
    std::string script = WriteInput("keys.txt", "15000 key a\n");
    // The start of the clock is fixed as well as the input, and only the output name differs
    // between the two runs. The key at 15000 ends the saver before its 20000 are up, hence status
    // 0.
    std::vector<std::string> common{"--headless", "--run-for", "20000", "--record-every", "700",
                                    "--input", script, "--clock", "77"};
    for (const char* name : {"a.webp", "b.webp"}) {
        std::vector<std::string> args = common;
        args.insert(args.end(), {"--record", Out(name), "/s"});
        ASSERT_EQ(Run(args).status, 0);
    }
    std::string a = e2e::Slurp(Out("a.webp"));
    // Two missing or empty files would also compare equal.
    EXPECT_GT(a.size(), 1000u);
    EXPECT_TRUE(a == e2e::Slurp(Out("b.webp"))) << "two runs of the same inputs recorded different files";
}

TEST_F(RecordingRun, BadInputIsRefusedBeforeTheRunAndNothingIsWritten) {
    fs::create_directories(Out("locked"));
    fs::permissions(Out("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    fs::create_directories(Out("a-directory.webp"));
    fs::create_symlink("/dev/null", Out("null.webp"));
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"--record"}, "quorls: --record needs a value FILE.webp\n"},
        {{"--record="}, "quorls: --record: needs a file name\n"},
        {{"--record", Out("r.webp"), "--record-every"}, "quorls: --record-every needs a value MS\n"},
        {{"--record", Out("r.webp"), "--record-every", "0"},
         "quorls: --record-every: \"0\" is not a positive number of milliseconds\n"},
        {{"--record", Out("r.webp"), "--record-every", "-5"},
         "quorls: --record-every: \"-5\" is not a number of milliseconds\n"},
        {{"--record", Out("r.webp"), "--record-every", "1.5"},
         "quorls: --record-every: \"1.5\" is not a number of milliseconds\n"},
        {{"--record", Out("r.webp"), "--record-every="}, "quorls: --record-every: is empty\n"},
        {{"--record-every", "500"}, "quorls: --record-every needs --record FILE.webp\n"},
        {{"--record", Out("same.webp"), "--snapshot", Out("same.webp")},
         "quorls: --record and --snapshot name the same file\n"},
        {{"--record", Out("r.png")},
         "quorls: --record: \"" + Out("r.png") + "\" does not end in .webp: the recording is an animated WebP\n"},
        {{"--record", Out("no/such/dir/r.webp")},
         "quorls: " + Out("no/such/dir/r.webp") + ": the directory " + Out("no/such/dir") + " cannot take a new file\n"},
        {{"--record", Out("a-directory.webp")}, "quorls: " + Out("a-directory.webp") + ": is a directory\n"},
        {{"--record", Out("null.webp")}, "quorls: " + Out("null.webp") + ": is not a regular file\n"},
    };
    bool permissionsBind = access(Out("locked").c_str(), W_OK) != 0;
    std::vector<Case> all = cases;
    if (permissionsBind) {
        all.push_back({{"--record", Out("locked/r.webp")},
                       "quorls: " + Out("locked/r.webp") + ": the directory " + Out("locked") + " cannot take a new file\n"});
    }
    for (const Case& c : all) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args{"--headless", "--run-for", "1000"};
        if (c.args.back() != Out("same.webp")) args.insert(args.end(), {"--snapshot", Out("snap.png")});
        args.insert(args.end(), c.args.begin(), c.args.end());
        // An option that lacks its value comes last, or the module's command line would be taken for it.
        if (c.args.back().rfind("--", 0) != 0) args.push_back("/s");
        RunResult run = Run(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.error);
        EXPECT_EQ(run.out, "");
        std::vector<std::string> files = OutFiles();
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"a-directory.webp", "locked", "null.webp"}));
    }
    fs::permissions(Out("locked"), fs::perms::owner_all);
}

TEST_F(RecordingRun, AWriteThatFailsAtTheEndIsOneLineAndTheRunKeepsItsStatus) {
    // Files may grow to 16 KB, less than the recording needs.
    auto smallFiles = [] {
        // By default SIGXFSZ kills a process that writes past its limit. Ignored, it lets the
        // write fail with EFBIG, whose text is the "File too large" expected below. Both the
        // ignored signal and the limit outlast an exec.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit{16384, 16384};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    for (const char* command : {"/s", "/c"}) {
        SCOPED_TRACE(command);
        RunResult run = Run({"--headless", "--run-for", "10000", "--record", Out("run.webp"), command}, smallFiles);
        // The same status as a run whose recording succeeds: the failure shows only in the error
        // line and in the missing "recording:" line.
        EXPECT_EQ(run.status, 124);
        EXPECT_EQ(run.err, "quorls: cannot write the recording: " + Out("run.webp") + ": File too large\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(OutFiles(), std::vector<std::string>{}) << "a partial recording was left behind";
    }
}

}  // namespace
}  // namespace platform
