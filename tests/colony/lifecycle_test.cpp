// The saver window procedure: creation, seeding, the Sustenance shifts, the
// crowding cull and the routing of timer and re-seed messages.
#include <algorithm>
#include <string>

#include "tests/support/module_fixture.h"

namespace {

using module_test::PeekRandom;

// Drives the saver window on a headless desktop and checks what creation, seeding, culling and
// message routing leave in the shared globals and on the screen. StartSaver opens the desktop and
// creates the window; creation reads the settings, so a stored value has to be written before it,
// while direct changes to Settings or Colony come after it. Random results are predicted by
// peeking at the coming draws before the call that uses them. Some tests call the seeding, the
// cull or the window procedure directly, others pump messages to see their real order.
class LifecycleTest : public module_test::ModuleFixture {
protected:
    HWND StartSaver(int width, int height, ColorRef color, DWORD clockStart = 0) {
        StartDesktop(width, height, color, {}, std::nullopt, clockStart);
        // The second argument must be 0, because a previous instance makes creation return FALSE.
        EXPECT_TRUE(CreateSaverWindow(instance_, 0));
        return Shared.MainWindow;
    }

    void Paint(HWND window, int16_t x, int16_t y, ColorRef color) {
        HDC dc = GetDC(window);
        SetPixel(dc, x, y, color);
        ReleaseDC(window, dc);
    }

    ColorRef PixelAt(HWND window, int16_t x, int16_t y) {
        HDC dc = GetDC(window);
        ColorRef color = GetPixel(dc, x, y);
        ReleaseDC(window, dc);
        return color;
    }
};

// Expected Sustenance at three moments. A stored 150 becomes 151 on creation, 150 after the first
// seeding and 149 after the second; 517 moves in steps of 5. A value of 0 or below is not lowered
// further, as the last two rows show. The seed's energy is 20 times the Sustenance left after its
// seeding: 512 gives 10240, -6 gives -120.
struct SustenanceCase {
    const char* stored;  // nullptr: the default
    int16_t afterCreate;
    int16_t afterFirstSeed;
    int32_t seedEnergy;
    int16_t afterExtinction;
};

class SustenanceTest : public LifecycleTest, public ::testing::WithParamInterface<SustenanceCase> {};

TEST_P(SustenanceTest, CreationRaisesItAndEverySeedingLowersIt) {
    const SustenanceCase& c = GetParam();
    if (c.stored != nullptr) WriteSetting("Sustenance", c.stored);
    HWND saver = StartSaver(200, 200, RGB(200, 100, 50));
    EXPECT_EQ(Settings.Sustenance, c.afterCreate);
    // Seeded by a direct call; the request that creation posted stays in the queue, so exactly two
    // seedings happen.
    SeedColony(saver);
    EXPECT_EQ(Settings.Sustenance, c.afterFirstSeed);
    EXPECT_EQ(Colony.Table[0].energy, c.seedEnergy);
    SeedColony(saver);
    EXPECT_EQ(Settings.Sustenance, c.afterExtinction);
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, SustenanceTest,
                         ::testing::Values(SustenanceCase{nullptr, 517, 512, 10240, 507},
                                           SustenanceCase{"150", 151, 150, 3000, 149},
                                           SustenanceCase{"100", 101, 100, 2000, 99},
                                           SustenanceCase{"0", 1, 0, 0, 0},
                                           SustenanceCase{"-7", -6, -6, -120, -6}));

TEST_F(LifecycleTest, CreationReadsTheScreenAndRequestsASeedBeforeAnyTick) {
    WriteSetting("MaxQuorls", "512");
    HWND saver = StartSaver(320, 200, RGB(1, 2, 3), 0x12345);
    EXPECT_EQ(Lifecycle.ScreenWidth, 320);
    EXPECT_EQ(Lifecycle.ScreenHeight, 200);
    // A tenth of MaxQuorls in whole numbers: 512 / 10 = 51, and 9 in the next test gives 0.
    EXPECT_EQ(Colony.SteeredCount, 51);
    EXPECT_NE(Lifecycle.StepTimer, 0);
    EXPECT_NE(Lifecycle.CullTimer, 0);
    EXPECT_EQ(Random.State, 0x2345u);  // the low 16 bits of the clock

    MSG first;
    ASSERT_TRUE(GetMessage(&first, 0, 0, 0));
    EXPECT_EQ(first.hwnd, saver);
    EXPECT_EQ(first.message, UINT{WM_USER});
}

TEST_F(LifecycleTest, SmallMaxQuorlsSteersNobody) {
    WriteSetting("MaxQuorls", "9");
    StartSaver(200, 200, RGB(1, 2, 3));
    EXPECT_EQ(Colony.SteeredCount, 0);
    EXPECT_EQ(Settings.MaxQuorls, 9);
}

TEST_F(LifecycleTest, TheScreenImageIsNeverErased) {
    HWND saver = StartSaver(100, 100, RGB(90, 80, 70));
    EXPECT_EQ(SCREENSAVERPROC(saver, WM_ERASEBKGND, 0, 0), 0);
    EXPECT_EQ(PixelAt(saver, 50, 50), RGB(90, 80, 70));
}

TEST_F(LifecycleTest, SeedingBlackensTheCornerAndPlacesOneCreature) {
    HWND saver = StartSaver(200, 200, RGB(255, 255, 255));
    Colony.ColonySize = 7;
    // Peeked before seeding, which consumes them. On a white screen the first attempt is accepted,
    // so two draws give the place and two the direction codes.
    std::vector<WORD> draws = PeekRandom(4);
    SeedColony(saver);
    for (int16_t x = 0; x < 7; ++x) {
        for (int16_t y = 0; y < 7; ++y) {
            EXPECT_EQ(PixelAt(saver, x, y), x < 6 && y < 6 ? 0u : RGB(255, 255, 255)) << x << "," << y;
        }
    }
    EXPECT_EQ(Colony.ColonySize, 1);
    const Creature& seed = Colony.Table[0];
    EXPECT_EQ(seed.x, 2 * (draws[0] % 100) + 50);
    EXPECT_EQ(seed.y, 2 * (draws[1] % 100) + 50);
    EXPECT_EQ(seed.dx, draws[2] % 3);
    EXPECT_EQ(seed.dy, draws[3] % 3);
    EXPECT_EQ(seed.trailColor, 0u);
}

// On 150 x 150 every attempt lands on the screen; on 120 x 120 many land beside it.
TEST_F(LifecycleTest, SeedingTriesTenTimesAndUsesTheTenthEvenOnBlack) {
    HWND saver = StartSaver(150, 150, 0);
    std::vector<WORD> draws = PeekRandom(23);
    SeedColony(saver);
    EXPECT_EQ(Colony.Table[0].x, draws[18] % 100 + 50);
    EXPECT_EQ(Colony.Table[0].y, draws[19] % 100 + 50);
    EXPECT_EQ(Colony.Table[0].dx, draws[20] % 3);
    EXPECT_EQ(Colony.Table[0].dy, draws[21] % 3);
    // Ten attempts take 20 draws and the direction codes two more, so the next number must be the
    // 23rd.
    EXPECT_EQ(NextRandom(), draws[22]);
}

TEST_F(LifecycleTest, SeedingStopsAtTheFirstPixelThatIsNotBlack) {
    HWND saver = StartSaver(150, 150, 0);
    std::vector<WORD> draws = PeekRandom(8);
    auto attempt = [&](int i) { return std::pair<int, int>{draws[2 * i] % 100 + 50, draws[2 * i + 1] % 100 + 50}; };
    // The painted pixel has to differ from the two earlier attempts, or seeding would rightly stop
    // sooner.
    ASSERT_NE(attempt(0), attempt(2));
    ASSERT_NE(attempt(1), attempt(2));
    Paint(saver, static_cast<int16_t>(attempt(2).first), static_cast<int16_t>(attempt(2).second), RGB(0, 0, 1));
    SeedColony(saver);
    EXPECT_EQ(Colony.Table[0].x, attempt(2).first);
    EXPECT_EQ(Colony.Table[0].y, attempt(2).second);
    EXPECT_EQ(Colony.Table[0].dx, draws[6] % 3);
}

TEST_F(LifecycleTest, SeedingTakesAnOffScreenAttempt) {
    HWND saver = StartSaver(120, 120, 0);
    std::vector<WORD> draws = PeekRandom(20);
    int expected = -1;
    for (int i = 0; i < 10 && expected < 0; ++i) {
        // Coordinates run from 50 to 149, so 120 and up lie off this screen. GetPixel gives
        // CLR_INVALID there, which is not black and ends the search.
        if (draws[2 * i] % 100 + 50 >= 120 || draws[2 * i + 1] % 100 + 50 >= 120) expected = i;
    }
    ASSERT_GE(expected, 0) << "this clock value gives no off-screen attempt";
    SeedColony(saver);
    EXPECT_EQ(Colony.Table[0].x, draws[2 * expected] % 100 + 50);
    EXPECT_EQ(Colony.Table[0].y, draws[2 * expected + 1] % 100 + 50);
}

class CullTest : public LifecycleTest {
protected:
    void Fill(int count) {
        Colony.ColonySize = static_cast<int16_t>(count);
        for (int i = 0; i < count; ++i) {
            // x records the original place, and the energies take eleven values from -20 to 80, so
            // ties are plentiful: places 0 and 11 both get -20.
            Colony.Table[i] = {static_cast<int16_t>(i), 0, 1, 1, (i * 37) % 11 * 10 - 20, 0};
        }
    }
};

TEST_F(CullTest, CrowdedColonyLosesItsWeakestFifthKeepingTiesInOrder) {
    Settings.MaxQuorls = 512;
    Fill(409);
    std::vector<Creature> expected(Colony.Table, Colony.Table + 409);
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Creature& a, const Creature& b) { return a.energy > b.energy; });
    CullColony();
    // A fifth of 512 is 102 in whole numbers and four fifths are 408, so 409 is crowded. It loses
    // 409 / 5 = 81 creatures, which leaves 328.
    ASSERT_EQ(Colony.ColonySize, 328);
    for (int i = 0; i < 328; ++i) {
        EXPECT_EQ(Colony.Table[i].x, expected[i].x) << i;
        EXPECT_EQ(Colony.Table[i].energy, expected[i].energy) << i;
    }
}

TEST_F(CullTest, ColonyAtFourFifthsIsLeftAlone) {
    Settings.MaxQuorls = 512;
    Fill(408);
    CullColony();
    ASSERT_EQ(Colony.ColonySize, 408);
    for (int i = 0; i < 408; ++i) EXPECT_EQ(Colony.Table[i].x, i);
}

TEST_F(LifecycleTest, TimerOneTicksAndEveryOtherTimerCulls) {
    struct Case {
        WPARAM timer;
        bool culled;
    };
    for (Case c : {Case{1, false}, Case{2, true}, Case{7, true}}) {
        HWND saver = StartSaver(200, 200, RGB(200, 200, 200));
        Settings.MaxQuorls = 10;
        Settings.BabyLevel = 30000;
        Colony.ColonySize = 9;
        for (int i = 0; i < 9; ++i) Colony.Table[i] = {100, 100, 1, 1, 10000, 0};
        SCREENSAVERPROC(saver, WM_TIMER, c.timer, 0);
        // With room for 10, nine exceed the limit of eight and one of them goes; a tick instead
        // changes the energy.
        EXPECT_EQ(Colony.ColonySize, c.culled ? 8 : 9) << "timer " << c.timer;
        EXPECT_EQ(Colony.Table[0].energy == 10000, c.culled) << "timer " << c.timer;
        platform::ResetDesktop();
        module_test::ResetModuleState();
    }
}

TEST_F(LifecycleTest, ReseedRequestSeedsAndTheFirstTickRunsOnTheSeed) {
    HWND saver = StartSaver(200, 200, RGB(200, 200, 200));
    MSG message;
    ASSERT_TRUE(GetMessage(&message, 0, 0, 0));
    ASSERT_EQ(message.message, UINT{WM_USER});
    DispatchMessage(&message);
    EXPECT_EQ(Colony.ColonySize, 1);
    Creature seeded = Colony.Table[0];
    // Other messages may precede the timer; each is dispatched, so the loop ends with the first
    // tick already done.
    do {
        ASSERT_TRUE(GetMessage(&message, 0, 0, 0));
        DispatchMessage(&message);
    } while (message.message != WM_TIMER);
    EXPECT_EQ(message.hwnd, saver);
    EXPECT_EQ(message.wParam, StepTimerId);
    EXPECT_NE(Colony.Table[0].energy, seeded.energy);
}

}  // namespace
