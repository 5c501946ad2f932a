// The shared screen: what the guardian writes the module process sees through its own mapping, new
// memory is black, and only a descriptor that a screen was made on is taken as one.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fcntl.h>

#include <memory>
#include <string>

#include "platform/guardian/shared_screen.h"

namespace {

using platform::SharedScreen;

TEST(SharedScreen, BothMappingsShowOnePictureThatStartsBlack) {
    std::string error;
    // With an uneven width and height, Row(6)[32] is the very last pixel, so a wrong row length or
    // a swapped side would show there.
    std::unique_ptr<SharedScreen> guardian = SharedScreen::Make(33, 7, error);
    ASSERT_TRUE(guardian) << error;
    // The module's side gets a duplicate, so the guardian's own descriptor stays open whatever Map
    // does with the one it is given. The 3 keeps the duplicate clear of the standard descriptors 0
    // to 2.
    std::unique_ptr<SharedScreen> module = SharedScreen::Map(fcntl(guardian->Fd(), F_DUPFD_CLOEXEC, 3), error);
    ASSERT_TRUE(module) << error;
    EXPECT_EQ(module->Width(), 33);
    EXPECT_EQ(module->Height(), 7);
    EXPECT_EQ(module->Fd(), -1) << "the mapping is all it keeps";
    EXPECT_EQ(module->Row(6)[32], 0u);
    // Each side writes one of two opposite corners and the other side reads it, so sharing is
    // shown in both directions.
    guardian->Row(6)[32] = 0x123456;
    module->Row(0)[0] = 0xABCDEF;
    EXPECT_EQ(module->Row(6)[32], 0x123456u);
    EXPECT_EQ(guardian->Row(0)[0], 0xABCDEFu);
}

// A module process that shrank the memory would make the guardian's next copy fault and end the lock.
TEST(SharedScreen, NoHolderOfTheDescriptorCanChangeItsSize) {
    std::string error;
    std::unique_ptr<SharedScreen> guardian = SharedScreen::Make(16, 16, error);
    ASSERT_TRUE(guardian) << error;
    // Shrinking and growing must both fail. The read of the last pixel afterwards touches the end
    // of the memory, where a mapping over a shortened file would fault.
    EXPECT_NE(ftruncate(guardian->Fd(), 4096), 0);
    EXPECT_NE(ftruncate(guardian->Fd(), 1 << 24), 0);
    EXPECT_EQ(guardian->Row(15)[15], 0u);
}

TEST(SharedScreen, TheGuardiansLayoutIsWhatTheModuleReadsAndMoreMonitorsThanItKeepsAreLeftOut) {
    std::string error;
    std::unique_ptr<SharedScreen> guardian = SharedScreen::Make(1120, 600, error);
    ASSERT_TRUE(guardian) << error;
    std::unique_ptr<SharedScreen> module = SharedScreen::Map(fcntl(guardian->Fd(), F_DUPFD_CLOEXEC, 3), error);
    ASSERT_TRUE(module) << error;
    EXPECT_TRUE(module->Layout().monitors.empty()) << "none told yet";
    EXPECT_EQ(module->Layout().pointerMonitor, -1);
    // The second monitor spans x from 800 to 1120 and y from 0 to 240. The 1 is the index of the
    // pointer's monitor in this list and the 2 is the scale.
    platform::ScreenLayout told{{{0, 0, 800, 600}, {800, 0, 1120, 240}}, 1, 2};
    guardian->SetLayout(told);
    platform::ScreenLayout read = module->Layout();
    EXPECT_EQ(read.monitors, told.monitors);
    EXPECT_EQ(read.pointerMonitor, 1);
    EXPECT_EQ(read.scale, 2);
    platform::ScreenLayout many;
    // Twenty monitors are more than the screen keeps, and the pointer is on index 18, among those
    // dropped. The index must then become -1, as 18 would point past the end of the shortened
    // list.
    for (int i = 0; i < 20; ++i) many.monitors.push_back({i, 0, i + 1, 1});
    many.pointerMonitor = 18;
    guardian->SetLayout(many);
    read = module->Layout();
    EXPECT_EQ(read.monitors.size(), platform::ScreenLayout::kMostMonitors);
    EXPECT_EQ(read.pointerMonitor, -1) << "the pointer's monitor was left out";
}

TEST(SharedScreen, SizesOutOfRangeAndOtherFilesAreRefusedWithOneLine) {
    std::string error;
    // A zero side, a negative side and a side one over the limit.
    for (auto [w, h] : {std::pair{0, 10}, {10, -1}, {SharedScreen::kLargestSide + 1, 10}}) {
        EXPECT_FALSE(SharedScreen::Make(w, h, error));
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    // The three files fail in different ways: the first has no bytes at all, the second has some
    // length but a meaningless start, and the third has a true header over too little memory.
    int empty = memfd_create("empty", MFD_CLOEXEC);
    int garbage = memfd_create("garbage", MFD_CLOEXEC);
    ASSERT_EQ(ftruncate(garbage, 4096 + 16), 0);
    ASSERT_EQ(pwrite(garbage, "nonsense", 8, 0), 8);
    std::unique_ptr<SharedScreen> real = SharedScreen::Make(4, 4, error);
    ASSERT_TRUE(real);
    // A real screen's header over memory of the wrong size.
    int shrunk = memfd_create("shrunk", MFD_CLOEXEC);
    // The header copied in below is genuine, so only comparing it with the real length of the file
    // can refuse this one.
    ASSERT_EQ(ftruncate(shrunk, 4096 + 8), 0);
    char header[16];
    ASSERT_EQ(pread(real->Fd(), header, sizeof header, 0), static_cast<ssize_t>(sizeof header));
    ASSERT_EQ(pwrite(shrunk, header, sizeof header, 0), static_cast<ssize_t>(sizeof header));
    for (int fd : {empty, garbage, shrunk}) {
        // Cleared each time, so a message left by an earlier call cannot pass for this one's.
        error.clear();
        EXPECT_FALSE(SharedScreen::Map(fd, error)) << fd;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
