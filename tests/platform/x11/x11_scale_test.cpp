// The scale a desktop asks for: GDK_SCALE over Xft.dpi in steps of 96 dpi.
#include <gtest/gtest.h>

#include "platform/x11/x11_backend.h"

namespace {

// Feeds DesktopScale pairs of setting strings, null standing for an unset one, and compares the
// whole-number scale it returns.
TEST(DesktopScale, GdkScaleWinsOverXftDpiInStepsOf96) {
    struct Case {
        const char* xftDpi;
        const char* gdkScale;
        int scale;
    };
    // The dpi rounds to the nearest step and the result stays within 1 to 4: 143 / 96 is just
    // under 1.5 and gives 1, 144 gives 2, 1000 is held at 4. An empty GDK_SCALE leaves the choice
    // to the dpi.
    const Case cases[] = {
        {nullptr, nullptr, 1},  {"96", nullptr, 1},    {"143", nullptr, 1}, {"144", nullptr, 2},
        {"192", nullptr, 2},    {"192.0", nullptr, 2}, {"288", nullptr, 3}, {"1000", nullptr, 4},
        {"48", nullptr, 1},     {"0", nullptr, 1},     {"lots", nullptr, 1}, {"-192", nullptr, 1},
        {"192", "1", 1},        {"96", "2", 2},        {"96", "9", 4},      {"192", "2x", 2},
        {"192", "", 2},         {"96", "0", 1},        {nullptr, "3", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.xftDpi ? c.xftDpi : "-") << " / " << (c.gdkScale ? c.gdkScale : "-"));
        EXPECT_EQ(platform::DesktopScale(c.xftDpi, c.gdkScale), c.scale);
    }
}

}  // namespace
