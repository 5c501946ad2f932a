// The tick on a small headless screen: movement, feeding, turning, trails,
// births, removal of the dead, the status mark and the re-seed request.
#include <climits>

#include "tests/support/module_fixture.h"

namespace {

using module_test::DrawFor;
using module_test::ForceNextRandom;
using module_test::PeekRandom;

// Plays single ticks of the colony on a 64 x 64 canvas and compares the creature table, the pixels
// and the posted messages with values worked out by hand. A test usually calls StartScreen first,
// because it overwrites Settings and SteeredCount, and only then changes single fields and places
// creatures. Movement comes from one random draw per visited creature, so tests force that draw,
// peek at it, or use a plain-coloured screen where the landing place does not matter. Loops over
// several cases reset the desktop and the module state after each one.
constexpr ColorRef Rich = RGB(10, 20, 30);  // gain 60 with unit weights
constexpr ColorRef Black = 0;

class TickTest : public module_test::ModuleFixture {
protected:
    void StartScreen(ColorRef color) {
        StartDesktop(64, 64, color);
        canvas_ = CreateCanvas(64, 64);
        ASSERT_NE(canvas_, 0);
        // Filled by position: three colour weights of 1, MaxQuorls 100, Sustenance 50, BabyLevel
        // 10000, then birth and death marks on. The high birth level keeps creatures of about 1000
        // energy from giving birth unless a test lowers it.
        Settings = {1, 1, 1, 100, 50, 10000, 1, 1, 0};
        Colony.SteeredCount = 0;
    }

    // Puts a creature in the table and grows ColonySize to include it, never shrinking it. Codes
    // 1, 1 make a steered creature move like a wanderer, since 1 + a - 2 equals a - 1.
    void Place(int place, int16_t x, int16_t y, int16_t dx, int16_t dy, int32_t energy) {
        Colony.Table[place] = {x, y, dx, dy, energy, 0};
        if (place >= Colony.ColonySize) Colony.ColonySize = static_cast<int16_t>(place + 1);
    }

    ColorRef PixelAt(int16_t x, int16_t y) {
        HDC dc = GetDC(canvas_);
        ColorRef color = GetPixel(dc, x, y);
        ReleaseDC(canvas_, dc);
        return color;
    }

    void Paint(int16_t x, int16_t y, ColorRef color) {
        HDC dc = GetDC(canvas_);
        SetPixel(dc, x, y, color);
        ReleaseDC(canvas_, dc);
    }

    // Counts matching pixels in the 3 x 3 block around a point, which covers each place a creature
    // can reach in one tick when it wanders or holds codes 1, 1.
    int CountAround(int16_t x, int16_t y, ColorRef color) {
        int count = 0;
        for (int16_t i = -1; i <= 1; ++i) {
            for (int16_t j = -1; j <= 1; ++j) count += PixelAt(static_cast<int16_t>(x + i), static_cast<int16_t>(y + j)) == color;
        }
        return count;
    }

    HWND canvas_ = 0;
};

TEST(ColonyRandom, FollowsTheClassicSequence) {
    SeedRandom(1);
    // Seed 1 gives 1 x 214013 + 2531011 = 2745024; its upper half is 41, the first value.
    const WORD expected[] = {41, 18467, 6334, 26500, 19169};
    for (WORD value : expected) EXPECT_EQ(NextRandom(), value);
    Random.State = 0xFFFFFFFFu;  // the multiply-add wraps modulo 2^32
    EXPECT_EQ(NextRandom(), ((0xFFFFFFFFu * 214013u + 2531011u) >> 16) & 0x7FFF);
    SeedRandom(0xFFFF);
    EXPECT_EQ(Random.State, 0xFFFFu);  // the upper half starts at 0
}

// One tick of a lone creature starting at (20, 20). a and b are the draw's movement parts, e and f
// the codes taken on a turn. A steered creature moves by code + part - 2, so the first case goes
// to 20 + 2 + 2 - 2 = 22 and 20 + 0 + 1 - 2 = 19; a wanderer moves by part - 1. Energy changes by
// the weighted gain minus Sustenance, and a gain not above Sustenance causes the turn.
struct FeedCase {
    const char* name;
    ColorRef pixel;
    int16_t red, green, blue, sustenance;
    bool steered;
    int16_t dx, dy;
    int a, b, e, f;
    int32_t energy;
    // expected
    int16_t x, y;
    int32_t energyAfter;
    int16_t dxAfter, dyAfter;
    ColorRef pixelAfter;
};

// Weights 3, 0, 2 on Rich give 30 + 0 + 60 = 90, less 50 makes 1040. A weight of -1 counts as
// 65535. In the last case INT32_MIN + 5 - 100 wraps to 2147483553, so the creature ends up rich
// instead of starving.
const FeedCase FeedCases[] = {
    {"steered creature drifts along its codes plus jitter", Rich, 1, 1, 1, 50, true, 2, 0, 2, 1, 0, 0, 1000,
     22, 19, 1010, 2, 0, Black},
    {"wanderer ignores its codes", Rich, 1, 1, 1, 50, false, 2, 0, 2, 1, 0, 0, 1000, 21, 20, 1010, 2, 0, Black},
    {"gain equal to the cost of living turns", Rich, 1, 1, 1, 60, true, 1, 1, 1, 1, 0, 2, 1000, 20, 20, 1000, 0,
     2, Black},
    {"gain above the cost keeps the direction", Rich, 1, 1, 1, 59, true, 1, 1, 1, 1, 0, 2, 1000, 20, 20, 1001, 1,
     1, Black},
    {"black pixel gives nothing, costs and turns", Black, 1, 1, 1, 50, true, 1, 1, 1, 1, 2, 0, 1000, 20, 20, 950,
     2, 0, Black},
    {"weights multiply red, green and blue", Rich, 3, 0, 2, 50, true, 1, 1, 1, 1, 0, 0, 1000, 20, 20, 1040, 1, 1,
     Black},
    {"weights count as unsigned 16-bit", Rich, -1, 0, 0, 50, true, 1, 1, 1, 1, 0, 0, 1000, 20, 20,
     1000 + 10 * 65535 - 50, 1, 1, Black},
    {"energy wraps below the 32-bit minimum", Black, 1, 1, 1, 100, true, 1, 1, 1, 1, 1, 2, INT32_MIN + 5, 20, 20,
     2147483553, 1, 2, Black},
};

// GoogleTest finds this by argument lookup and prints the case's name in place of its raw bytes.
void PrintTo(const FeedCase& c, std::ostream* os) { *os << c.name; }

class FeedTest : public TickTest, public ::testing::WithParamInterface<FeedCase> {};

TEST_P(FeedTest, MovesFeedsTurnsAndPaintsTheTrail) {
    const FeedCase& c = GetParam();
    SCOPED_TRACE(c.name);
    StartScreen(c.pixel);
    Settings.Red = c.red;
    Settings.Green = c.green;
    Settings.Blue = c.blue;
    Settings.Sustenance = c.sustenance;
    Settings.MaxQuorls = 1;  // no room for births
    Colony.SteeredCount = c.steered ? 1 : 0;
    Place(0, 20, 20, c.dx, c.dy, c.energy);
    ForceNextRandom(DrawFor(c.a, c.b, c.e, c.f));

    AdvanceColony(canvas_);

    ASSERT_EQ(Colony.ColonySize, 1);
    const Creature& after = Colony.Table[0];
    EXPECT_EQ(after.x, c.x);
    EXPECT_EQ(after.y, c.y);
    EXPECT_EQ(after.energy, c.energyAfter);
    EXPECT_EQ(after.dx, c.dxAfter);
    EXPECT_EQ(after.dy, c.dyAfter);
    EXPECT_EQ(PixelAt(c.x, c.y), c.pixelAfter);
    if (c.x != 20 || c.y != 20) {
        EXPECT_EQ(PixelAt(20, 20), c.pixel);  // only the pixel it ate is painted
    }
}

INSTANTIATE_TEST_SUITE_P(Tick, FeedTest, ::testing::ValuesIn(FeedCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// A birth in one tick. The parent pays half of babyLevel: 1000 + 60 - 50 - 101 / 2 = 960 in the
// first case, while -3 / 2 = -1 raises the last one to 1011. The first newborn stands at 22 + 1 +
// 2 = 25 and 18 - 1 + 0 = 17.
struct BirthCase {
    const char* name;
    ColorRef pixel;
    int16_t dx, dy;
    int a, b, e, f;
    int16_t babyLevel;
    // expected
    int16_t parentX, parentY, parentDx, parentDy;
    int32_t parentEnergy;
    int16_t childX, childY, childDx, childDy;
};

// Start (20, 20), energy 1000, Sustenance 50; the newborn's codes are a - 1, b - 1 and the parent's
// codes (after a possible turn) are added to its position without the - 1.
const BirthCase BirthCases[] = {
    {"seeded parent without a turn", Rich, 2, 0, 2, 0, 1, 1, 101, 22, 18, 2, 0, 960, 25, 17, 1, -1},
    {"parent that turned passes its new codes", Black, 1, 1, 1, 1, 0, 2, 101, 20, 20, 0, 2, 900, 20, 22, 0, 0},
    {"parent still holding birth codes", Rich, -1, 1, 0, 2, 1, 1, 101, 17, 21, -1, 1, 960, 15, 23, -1, 1},
    {"negative birth level halves towards zero", Rich, 1, 1, 1, 1, 0, 0, -3, 20, 20, 1, 1, 1011, 21, 21, 0, 0},
};

void PrintTo(const BirthCase& c, std::ostream* os) { *os << c.name; }

class BirthTest : public TickTest, public ::testing::WithParamInterface<BirthCase> {};

TEST_P(BirthTest, NewbornStandsBesideItsParent) {
    const BirthCase& c = GetParam();
    SCOPED_TRACE(c.name);
    StartScreen(c.pixel);
    Settings.BabyLevel = c.babyLevel;
    Colony.SteeredCount = 1;
    Place(0, 20, 20, c.dx, c.dy, 1000);
    ForceNextRandom(DrawFor(c.a, c.b, c.e, c.f));

    AdvanceColony(canvas_);

    ASSERT_EQ(Colony.ColonySize, 2);
    const Creature& parent = Colony.Table[0];
    const Creature& child = Colony.Table[1];
    EXPECT_EQ(parent.x, c.parentX);
    EXPECT_EQ(parent.y, c.parentY);
    EXPECT_EQ(parent.dx, c.parentDx);
    EXPECT_EQ(parent.dy, c.parentDy);
    EXPECT_EQ(parent.energy, c.parentEnergy);
    EXPECT_EQ(child.x, c.childX);
    EXPECT_EQ(child.y, c.childY);
    EXPECT_EQ(child.dx, c.childDx);
    EXPECT_EQ(child.dy, c.childDy);
    // Twice Sustenance, which is 50 here; what the parent pays does not set it.
    EXPECT_EQ(child.energy, 100);
    EXPECT_EQ(child.trailColor, 0u);
    EXPECT_EQ(PixelAt(c.parentX, c.parentY), BirthMarkColor);
    if (c.childX != c.parentX || c.childY != c.parentY) {
        EXPECT_EQ(PixelAt(c.childX, c.childY), c.pixel);
    }
}

INSTANTIATE_TEST_SUITE_P(Tick, BirthTest, ::testing::ValuesIn(BirthCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(TickTest, BirthNeedsEnergyAboveTheBirthLevel) {
    struct Case {
        int32_t energyAfterFeeding;
        int16_t expectedSize;
    };
    for (Case c : {Case{128, 1}, Case{129, 2}}) {
        StartScreen(Rich);
        Settings.BabyLevel = 128;
        // Works back from the wanted energy: 128 - 60 + 50 = 118 feeds up to exactly 128, which is
        // not enough, while 129 is.
        Place(0, 20, 20, 1, 1, c.energyAfterFeeding - 60 + 50);
        AdvanceColony(canvas_);
        EXPECT_EQ(Colony.ColonySize, c.expectedSize) << c.energyAfterFeeding;
        platform::ResetDesktop();
        module_test::ResetModuleState();
    }
}

TEST_F(TickTest, BirthMarkOffLeavesTheBlackTrail) {
    StartScreen(Rich);
    Settings.BabyLevel = 0;
    Settings.BirthColor = 0;
    Colony.SteeredCount = 1;
    Place(0, 20, 20, 1, 1, 1000);
    ForceNextRandom(DrawFor(1, 1, 0, 0));
    AdvanceColony(canvas_);
    ASSERT_EQ(Colony.ColonySize, 2);
    EXPECT_EQ(PixelAt(20, 20), Black);
}

TEST_F(TickTest, BirthsStopAtMaxQuorlsAndTheMarkTurnsRed) {
    struct Case {
        int16_t maxQuorls;
        int16_t size;
        ColorRef mark;
    };
    // Three creatures that all want to give birth make at most six, since newborns do not breed in
    // the same tick. A limit of 4 stops after one birth, 7 leaves room, and 0 allows none yet
    // keeps the three already there.
    for (Case c : {Case{4, 4, ColonyFullColor}, Case{6, 6, ColonyFullColor}, Case{7, 6, RoomLeftColor},
                   Case{0, 3, ColonyFullColor}}) {
        StartScreen(Rich);
        Settings.MaxQuorls = c.maxQuorls;
        Settings.BabyLevel = 0;
        for (int i = 0; i < 3; ++i) Place(i, static_cast<int16_t>(20 + 5 * i), 30, 1, 1, 1000);
        AdvanceColony(canvas_);
        EXPECT_EQ(Colony.ColonySize, c.size) << "MaxQuorls " << c.maxQuorls;
        for (auto [x, y] : {std::pair{0, 0}, {0, 1}, {1, 0}, {1, 1}}) {
            EXPECT_EQ(PixelAt(static_cast<int16_t>(x), static_cast<int16_t>(y)), c.mark) << "MaxQuorls " << c.maxQuorls;
        }
        platform::ResetDesktop();
        module_test::ResetModuleState();
    }
}

TEST_F(TickTest, StatusMarkIsPaintedOverTheTrails) {
    StartScreen(Rich);
    Colony.SteeredCount = 1;
    Place(0, 1, 1, 1, 1, 1000);
    // Codes 1, 1 with parts 1, 1 keep the creature at (1, 1), inside the 2 x 2 mark, so a mark
    // painted before the trail would show black there.
    ForceNextRandom(DrawFor(1, 1, 0, 0));
    AdvanceColony(canvas_);
    EXPECT_EQ(Colony.Table[0].x, 1);
    EXPECT_EQ(PixelAt(1, 1), RoomLeftColor);
    EXPECT_EQ(PixelAt(2, 2), Rich);
}

TEST_F(TickTest, NewbornIsNotJudgedInItsBirthTick) {
    StartScreen(Rich);
    Settings.Sustenance = -5;  // the newborn starts at 2 x -5
    Settings.BabyLevel = 0;
    Place(0, 20, 20, 1, 1, 1000);
    AdvanceColony(canvas_);
    ASSERT_EQ(Colony.ColonySize, 2);
    EXPECT_EQ(Colony.Table[1].energy, -10);
}

TEST_F(TickTest, DeadAreRemovedInOrderAndMarkedWhereTheyDied) {
    for (int16_t deathColor : {1, 0}) {
        platform::Surface picture(64, 64, Rich);
        // The black patch surrounds (40, 40) by several pixels, so the creature there finds no
        // food wherever its one-pixel step takes it.
        picture.Fill({35, 35, 46, 46}, Black);
        StartDesktopOn(std::move(picture));
        canvas_ = CreateCanvas(64, 64);
        Settings = {1, 1, 1, 100, 50, 3500, 1, deathColor, 0};
        Place(0, -10, 20, 1, 1, 1000);   // walks off the screen
        Place(1, 10, 20, 1, 1, 2000);
        Place(2, 40, 40, 1, 1, 10);      // starves on black
        Place(3, 20, 20, 1, 1, 3000);
        Place(4, 30, 20, 1, 1, 5000);    // gives birth
        // Five creatures draw once each and the newborn not at all, so the sixth number must be
        // next after the tick.
        WORD sixth = PeekRandom(6)[5];

        AdvanceColony(canvas_);

        ASSERT_EQ(Colony.ColonySize, 4);
        EXPECT_EQ(Colony.Table[0].energy, 2000 + 10);
        EXPECT_EQ(Colony.Table[1].energy, 3000 + 10);
        EXPECT_EQ(Colony.Table[2].energy, 5000 + 10 - 1750);
        EXPECT_EQ(Colony.Table[3].energy, 100);  // the newborn, behind the survivors
        EXPECT_EQ(CountAround(40, 40, DeathMarkColor), deathColor ? 1 : 0);
        EXPECT_EQ(NextRandom(), sixth) << "one draw per visited creature";
        platform::ResetDesktop();
        module_test::ResetModuleState();
    }
}

TEST_F(TickTest, DeathMarksArePaintedAfterEveryCreatureHasMoved) {
    StartScreen(Black);
    Settings.BabyLevel = 0;
    std::vector<WORD> draws = PeekRandom(2);
    int16_t landX = static_cast<int16_t>(30 + draws[0] % 3 - 1);
    int16_t landY = static_cast<int16_t>(30 + (draws[0] >> 2) % 3 - 1);
    Place(0, 30, 30, 1, 1, 10);  // starves where it lands
    // Starts the second creature one step back from the first one's landing pixel, so both end
    // there. Its birth mark comes after the first creature's trail, so only a death mark painted
    // after both can remain.
    Place(1, static_cast<int16_t>(landX - (draws[1] % 3 - 1)), static_cast<int16_t>(landY - ((draws[1] >> 2) % 3 - 1)),
          1, 1, 5000);           // lands on the same pixel and gives birth there

    AdvanceColony(canvas_);

    ASSERT_EQ(Colony.ColonySize, 2);
    EXPECT_EQ(Colony.Table[0].x, landX);
    EXPECT_EQ(Colony.Table[0].y, landY);
    EXPECT_EQ(PixelAt(landX, landY), DeathMarkColor);
}

TEST_F(TickTest, RemoveKeepsNewbornsAndEverySurvivorOnce) {
    StartScreen(Rich);
    for (int i = 0; i < 6; ++i) Place(i, static_cast<int16_t>(i), 0, 1, 1, 100 + i);
    const BYTE died[] = {1, 0, 1, 1, 0};
    for (int i = 0; i < 5; ++i) Colony.DiedThisTick[i] = died[i];
    Colony.DiedThisTick[5] = 1;  // place 5 is a newborn: it stays whatever the flag says

    HDC dc = GetDC(canvas_);
    // The five places before 5 are judged by their flags and the rest up to 6 are kept, so places
    // 1, 4 and 5 move up in order.
    RemoveDeadCreatures(dc, 5, 6);
    ReleaseDC(canvas_, dc);

    const int32_t expected[] = {101, 104, 105};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Colony.Table[i].energy, expected[i]);
}

TEST_F(TickTest, ExtinctionPostsTheReseedRequest) {
    struct Case {
        int32_t energy;
        bool reseed;
    };
    // On black a creature only pays: 10 - 50 starves the colony, 1000 - 50 survives.
    for (Case c : {Case{10, true}, Case{1000, false}}) {
        StartScreen(Black);
        Place(0, 20, 20, 1, 1, c.energy);
        AdvanceColony(canvas_);
        EXPECT_EQ(Colony.ColonySize, c.reseed ? 0 : 1);
        EXPECT_EQ(Contains(DrainPosted(), canvas_, WM_USER), c.reseed) << c.energy;
        EXPECT_EQ(PixelAt(0, 0), RoomLeftColor);
        platform::ResetDesktop();
        module_test::ResetModuleState();
    }
}

TEST_F(TickTest, OffScreenCreatureDiesWithoutATrail) {
    StartScreen(Rich);
    Colony.SteeredCount = 1;
    Place(0, 63, 20, 2, 1, 1000);
    Place(1, 10, 10, 1, 1, 1000);
    ForceNextRandom(DrawFor(2, 1, 0, 0));  // 63 + 2 + 2 - 2 = 65: off the right edge
    AdvanceColony(canvas_);
    ASSERT_EQ(Colony.ColonySize, 1);
    EXPECT_EQ(PixelAt(63, 20), Rich);
}

TEST_F(TickTest, TableHoldsBirthsUpToTheLargestMaxQuorls) {
    StartScreen(Rich);
    Settings.MaxQuorls = 32767;
    Settings.BabyLevel = 0;
    // One place is free, so the first birth fills it. All creatures feed on the same nine pixels,
    // which soon turn black, and 100000 easily covers the cost of 50.
    for (int i = 0; i < 32766; ++i) Place(i, 30, 30, 1, 1, 100000);
    AdvanceColony(canvas_);
    EXPECT_EQ(Colony.ColonySize, 32767);
    EXPECT_EQ(Colony.Table[32766].energy, 100);
    EXPECT_EQ(PixelAt(0, 0), ColonyFullColor);
}

}  // namespace
