// Golden headless runs: quorls over a generated picture must leave exactly the
// pixels that a reference model of the colony, written apart from colony/,
// predicts for the same clock, settings and picture.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/png_file.h"
#include "platform/graphics/surface.h"

namespace {

namespace fs = std::filesystem;
using platform::Surface;

// Predicts a saver run pixel by pixel and compares the prediction with the snapshot of the real
// executable. Each case writes the generated picture and, where asked, a profile, runs quorls on
// them, then feeds the same picture, settings and clock to ColonyModel. The model's random numbers
// form one sequence, so the number and order of draws, the order of the creature table and the
// order of pixel writes all affect the result. Event counts from the model guard against a case
// that matches only because little happened.
constexpr ColorRef kInvalid = 0xFFFFFFFFu;
constexpr ColorRef kBirthMark = 0x00008000u;
constexpr ColorRef kDeathMark = 0x00000080u;

struct ModelSettings {
    int16_t red = 1, green = 1, blue = 1;
    int16_t maxQuorls = 512, sustenance = 512, babyLevel = 128;
    int16_t birthColor = 1, deathColor = 1;
};

// What the model saw happen, so a golden case cannot pass on an idle colony.
struct ModelEvents {
    int seedings = 0;
    int births = 0;
    int deaths = 0;
    int culled = 0;
};

// The colony as the saver defines it, on a plain pixel array, driven by the
// same schedule as the saver's timers: a tick every 100 ms, a cull every 15 s.
class ColonyModel {
public:
    ColonyModel(const Surface& picture, const ModelSettings& settings, uint16_t clock)
        : width_(picture.Width()), height_(picture.Height()), pixels_(picture.Pixels().begin(), picture.Pixels().end()), s_(settings) {
        state_ = clock;
        steeredCount_ = static_cast<int16_t>(s_.maxQuorls / 10);
        // Seed lowers sustenance each time it runs, so it is raised here to make the first seeding
        // land on the configured value: 512 becomes 517, and Seed takes off 517 / 100 = 5 to give
        // 512 again. Small values work alike: 20 becomes 21, then 20.
        s_.sustenance = static_cast<int16_t>(s_.sustenance + (s_.sustenance > 100 ? s_.sustenance / 100 : 1));
    }

    void RunFor(int runFor) {
        Seed();  // the request posted at creation comes before any timer
        // The tick due exactly at runFor still happens: 14000 gives 140 ticks and no cull, 31000
        // gives 310 ticks with culls at 15000 and 30000.
        for (int t = 100; t <= runFor; t += 100) {
            Tick();
            if (creatures_.empty()) Seed();  // posted, so it runs before a cull timer due now
            if (t % 15000 == 0) Cull();       // started after the tick timer, so it comes second
        }
    }

    const std::vector<ColorRef>& Pixels() const { return pixels_; }
    const ModelEvents& Events() const { return events_; }

private:
    struct Creature {
        int16_t x, y, dx, dy;
        int32_t energy;
        bool dead;
    };

    // The state wraps modulo 2^32 and the result is 0 to 32767. One draw more or less anywhere
    // shifts every later decision, so callers must keep their exact number of calls.
    int Next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }
    ColorRef Get(int x, int y) const {
        // Off the picture the answer is kInvalid, which is not 0, so callers can tell the outside
        // from an eaten black pixel.
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return kInvalid;
        return pixels_[static_cast<std::size_t>(y) * width_ + x];
    }
    void Set(int x, int y, ColorRef color) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        pixels_[static_cast<std::size_t>(y) * width_ + x] = color;
    }
    // Energy sums are made in 64 bits and then cut to 32, so a large total wraps around instead of
    // overflowing a signed int.
    static int32_t Wrap32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

    void Seed() {
        ++events_.seedings;
        for (int x = 0; x < 6; ++x) {
            for (int y = 0; y < 6; ++y) Set(x, y, 0);
        }
        // Each reseeding makes life a little cheaper: from 512 the next seeding goes to 507. At
        // 100 or less the step is 1, and 0 stays 0.
        if (s_.sustenance > 100) {
            s_.sustenance = static_cast<int16_t>(s_.sustenance - s_.sustenance / 100);
        } else if (s_.sustenance > 0) {
            s_.sustenance = static_cast<int16_t>(s_.sustenance - 1);
        }
        int16_t x = 0, y = 0;
        // Looks for a spot that is not black, but the tenth try is kept whatever it finds. On a
        // 320 pixel wide picture x is 3 * (0 to 99) + 50, so up to 347; a spot outside also ends
        // the search, because kInvalid is not 0.
        for (int attempt = 0; attempt < 10; ++attempt) {
            x = static_cast<int16_t>((width_ / 100) * (Next() % 100) + 50);
            y = static_cast<int16_t>((height_ / 100) * (Next() % 100) + 50);
            if (Get(x, y) != 0) break;
        }
        int16_t dx = static_cast<int16_t>(Next() % 3);
        int16_t dy = static_cast<int16_t>(Next() % 3);
        // The whole table is replaced by one creature. With sustenance 512 it starts with 10240
        // energy, enough for about twenty ticks on black.
        creatures_.assign(1, Creature{x, y, dx, dy, Wrap32(20 * int64_t{s_.sustenance}), false});
    }

    void Tick() {
        // The count is taken before the loop, so creatures born in this tick do not move until the
        // next one.
        const int n = static_cast<int>(creatures_.size());
        int deaths = 0;
        for (int j = 0; j < n; ++j) {
            Creature& c = creatures_[j];
            // One draw supplies all four choices, each 0 to 2: a and b are the step, e and f a
            // possible new drift. Separate draws would break the sequence.
            int r = Next();
            int a = r % 3, b = (r >> 2) % 3, e = (r >> 4) % 3, f = (r >> 6) % 3;
            // Steering goes by place in the table, not by creature: with maxQuorls 512 the first
            // 51 add their drift. A drift of 1 is neutral there, since a + 1 - 2 gives -1 to 1,
            // the same step the others take.
            if (j < steeredCount_) {
                c.x = static_cast<int16_t>(c.x + a + c.dx - 2);
                c.y = static_cast<int16_t>(c.y + b + c.dy - 2);
            } else {
                c.x = static_cast<int16_t>(c.x + a - 1);
                c.y = static_cast<int16_t>(c.y + b - 1);
            }
            ColorRef p = Get(c.x, c.y);
            int64_t gain = 0;
            if (p == kInvalid) {
                // Leaving the picture is fatal at once, whatever energy was left.
                c.energy = 0;
            } else {
                // The red byte is the lowest in a ColorRef. With all weights 1 a white pixel
                // yields 765, a net 253 at sustenance 512, while a black one costs the full 512.
                gain = int64_t{p & 0xFF} * static_cast<uint16_t>(s_.red) +
                       int64_t{(p >> 8) & 0xFF} * static_cast<uint16_t>(s_.green) +
                       int64_t{p >> 16} * static_cast<uint16_t>(s_.blue);
                c.energy = Wrap32(int64_t{c.energy} + gain - s_.sustenance);
            }
            if (c.energy > 0) {
                // A meal that does not exceed the upkeep makes the creature pick a new drift; a
                // better one lets it keep its course.
                if (gain <= s_.sustenance) {
                    c.dx = static_cast<int16_t>(e);
                    c.dy = static_cast<int16_t>(f);
                }
                if (p != 0) Set(c.x, c.y, 0);
            } else {
                // The dead stay in the table until the loop ends, so no index shifts under the
                // creatures still to move.
                c.dead = true;
                ++deaths;
            }
            // The size is read afresh for each creature, so births earlier in this tick count
            // towards maxQuorls, and so do the dead not yet removed.
            const int k = static_cast<int>(creatures_.size());
            if (k < s_.maxQuorls && c.energy > s_.babyLevel) {
                // The child reuses the parent's step as its drift, -1 to 1, and starts at the
                // parent's new place plus both drifts. No further draw is made.
                int16_t ndx = static_cast<int16_t>(a - 1), ndy = static_cast<int16_t>(b - 1);
                Creature born{static_cast<int16_t>(c.x + c.dx + ndx), static_cast<int16_t>(c.y + c.dy + ndy), ndx,
                              ndy, Wrap32(2 * int64_t{s_.sustenance}), false};
                // Painted after the pixel was blackened, so the mark stays visible. It is food
                // like any other colour: a later creature gains 128 times the green weight from
                // it.
                if (s_.birthColor != 0) Set(c.x, c.y, kBirthMark);
                c.energy = Wrap32(int64_t{c.energy} - s_.babyLevel / 2);
                creatures_.push_back(born);  // c is not used after this: the push may move the table
                ++events_.births;
            }
        }
        // Survivors keep their order, which decides who is steered and who gets which draw. Death
        // marks go on after all moves, so nothing can eat them in the same tick; Set ignores those
        // outside the picture.
        if (deaths > 0) {
            std::vector<Creature> kept;
            for (const Creature& c : creatures_) {
                if (!c.dead) {
                    kept.push_back(c);
                } else if (s_.deathColor != 0) {
                    Set(c.x, c.y, kDeathMark);
                }
            }
            creatures_ = kept;
            events_.deaths += deaths;
        }
        // Green while there is room for more creatures, red at the limit. It is painted last, over
        // anything the tick left in those four pixels.
        ColorRef mark = static_cast<int>(creatures_.size()) < s_.maxQuorls ? 0x0000FF00u : 0x000000FFu;
        Set(0, 0, mark);
        Set(0, 1, mark);
        Set(1, 0, mark);
        Set(1, 1, mark);
    }

    void Cull() {
        const int size = static_cast<int>(creatures_.size());
        // The division comes first: 512 / 5 * 4 is 408, so a colony of 408 is left alone, while
        // one of 409 loses 409 / 5 = 81 and keeps 328.
        if ((s_.maxQuorls / 5) * 4 >= size) return;
        // Equal energies must keep their order, or the table would differ from the saver's. The
        // sort also outlasts the cull: the strongest now hold the steered places.
        std::stable_sort(creatures_.begin(), creatures_.end(),
                         [](const Creature& l, const Creature& r) { return l.energy > r.energy; });
        creatures_.resize(static_cast<std::size_t>(size - size / 5));
        events_.culled += size / 5;
    }

    int width_, height_;
    std::vector<ColorRef> pixels_;
    ModelSettings s_;
    uint32_t state_ = 0;
    int16_t steeredCount_ = 0;
    std::vector<Creature> creatures_;
    ModelEvents events_;
};

// Stripes and gradients of every channel, with black patches where seeds may land.
Surface MakePicture() {
    Surface picture(320, 200);
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            // Outside the black patches red and green are at least 128 and blue at least 100, so
            // no pixel starts out in a mark's colour and no sum exceeds a byte.
            BYTE r = static_cast<BYTE>(128 + ((x * 37 + y * 11) & 0x7F));
            BYTE g = static_cast<BYTE>(255 - ((x * y + 3 * y) & 0x7F));
            BYTE b = static_cast<BYTE>(((x / 8 + y / 8) % 2) * 120 + 100 + (x & 31));
            bool black = (x >= 50 && x < 90 && y >= 50 && y < 80) || (x >= 120 && y >= 90 && y < 100) ||
                         ((x + y) % 17 == 0);
            picture.Set(x, y, black ? 0 : RGB(r, g, b));
        }
    }
    return picture;
}

// Without a profile the settings still drive the model, so they must then equal the program's
// defaults. The two expect flags are checked against the model's events in both directions.
struct GoldenCase {
    const char* name;
    bool writeProfile;  // false: no profile file at all, so every setting takes its default
    ModelSettings settings;
    int runFor;
    bool expectCull;
    bool expectReseed;
};

std::string Slurp(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs quorls with its output in files beside errFile; gives the exit status.
int RunQuorls(std::vector<std::string> args, const fs::path& errFile) {
    args.insert(args.begin(), QUORLS_BINARY);
    const fs::path outFile = errFile.parent_path() / "stdout";
    pid_t child = fork();
    if (child == 0) {
        if (std::freopen(outFile.c_str(), "w", stdout) == nullptr ||
            std::freopen(errFile.c_str(), "w", stderr) == nullptr) {
            _exit(126);
        }
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit ends the child without running the test program's
        // exit handlers; 127 tells this apart from 126, a failed redirection.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit status, so it is reported as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class GoldenRun : public ::testing::TestWithParam<GoldenCase> {
protected:
    void SetUp() override {
        // Process id and case name keep test processes running side by side out of each other's
        // directories.
        root_ = fs::temp_directory_path() / ("quorls-golden-" + std::to_string(getpid()) + "-" + GetParam().name);
        fs::remove_all(root_);
        fs::create_directories(root_ / "profile");
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
};

TEST_P(GoldenRun, SnapshotIsExactlyTheModelsPicture) {
    const GoldenCase& c = GetParam();
    const Surface picture = MakePicture();
    std::string error;
    ASSERT_TRUE(platform::WritePng((root_ / "in.png").string(), picture, error)) << error;
    if (c.writeProfile) {
        const ModelSettings& s = c.settings;
        std::ofstream(root_ / "profile" / "control.ini", std::ios::binary)
            << "[Screen Saver.Quorls]\nRed=" << s.red << "\nGreen=" << s.green << "\nBlue=" << s.blue
            << "\nMaxQuorls=" << s.maxQuorls << "\nSustenance=" << s.sustenance << "\nBabyLevel=" << s.babyLevel
            << "\nBirthColor=" << s.birthColor << "\nDeathColor=" << s.deathColor << "\n";
    }

    // The clock value must be the one given to the model below, since it starts the random
    // sequence. Status 124 is how a run ended by --run-for reports itself.
    int status = RunQuorls({"--headless", "--profile-dir", (root_ / "profile").string(), "--screen",
                            (root_ / "in.png").string(), "--clock", "1234", "--run-for", std::to_string(c.runFor),
                            "--snapshot", (root_ / "out.png").string(), "/s"},
                           root_ / "stderr");
    ASSERT_EQ(status, 124) << Slurp(root_ / "stderr");
    Surface snapshot;
    ASSERT_TRUE(platform::ReadPng((root_ / "out.png").string(), snapshot, error)) << error;
    ASSERT_EQ(snapshot.Width(), picture.Width());
    ASSERT_EQ(snapshot.Height(), picture.Height());

    ColonyModel model(picture, c.settings, 1234);
    model.RunFor(c.runFor);
    const std::vector<ColorRef>& expected = model.Pixels();

    // These counts come from the model's picture, not the snapshot: they show that the case
    // exercises trails and marks before the two are compared.
    int trails = 0, birthMarks = 0, deathMarks = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == picture.Pixels()[i]) continue;
        trails += expected[i] == 0;
        birthMarks += expected[i] == kBirthMark;
        deathMarks += expected[i] == kDeathMark;
    }
    const ModelEvents& events = model.Events();
    EXPECT_GT(trails, 100);
    EXPECT_GT(events.births, 0);
    EXPECT_GT(events.deaths, 0);
    EXPECT_EQ(birthMarks > 0, c.settings.birthColor != 0);
    EXPECT_EQ(deathMarks > 0, c.settings.deathColor != 0);
    EXPECT_EQ(events.culled > 0, c.expectCull);
    // The first seeding is always counted, so only a second one means that the colony died out.
    EXPECT_EQ(events.seedings > 1, c.expectReseed);

    int mismatches = 0;
    // Stays 0 when nothing differs, so the message below still indexes a real pixel.
    std::size_t first = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (snapshot.Pixels()[i] == expected[i]) continue;
        if (mismatches++ == 0) first = i;
    }
    EXPECT_EQ(mismatches, 0) << "first at (" << first % picture.Width() << "," << first / picture.Width()
                             << "): quorls 0x" << std::hex << snapshot.Pixels()[first] << ", model 0x"
                             << expected[first] << ", picture 0x" << picture.Pixels()[first] << std::dec
                             << "; seedings " << events.seedings << ", births " << events.births << ", deaths "
                             << events.deaths << ", culled " << events.culled;
}

constexpr ModelSettings kDefaults{};
constexpr ModelSettings kBusy{3, 1, 0, 200, 30, 50, 1, 1};
// With all colour weights 0 every gain is 0 and energy only drains, so the colony dies out and has
// to be seeded again.
constexpr ModelSettings kStarving{0, 0, 0, 50, 20, 100, 1, 1};
constexpr ModelSettings kBusyUnmarked{0, 2, 1, 300, 60, 40, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Golden, GoldenRun,
    ::testing::Values(GoldenCase{"DefaultsFourteenSeconds", false, kDefaults, 14000, false, false},
                      GoldenCase{"DefaultsPastTwoCullTimers", false, kDefaults, 31000, true, false},
                      GoldenCase{"BusyThroughTwoCulls", true, kBusy, 31000, true, false},
                      GoldenCase{"StarvingColonyIsReseeded", true, kStarving, 14000, false, true},
                      GoldenCase{"UnmarkedThroughTwoCulls", true, kBusyUnmarked, 31000, true, false}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

}  // namespace
