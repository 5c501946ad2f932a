// The portal's screenshot as the saver's picture, from a stand-in portal on a bus of the test's own:
// each way a portal may answer, and the ones that must give a clear reason and never hold the saver
// up: a refusal, a dialog nobody answers, a file elsewhere, a pipe under the name, a broken PNG.
#include "host/portal_picture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "host/png_file.h"
#include "platform/core/monotonic_clock.h"
#include "tests/platform/dbus/private_bus.h"

namespace {

using testsupport::Child;

class PortalPicture : public dbus_test::PrivateBus {
protected:
    // The stand-in portal, once it owns its name.
    Child StartPortal(const std::string& mode, const std::string& uri) {
        std::filesystem::remove(report());
        Child portal({"/usr/bin/python3", QUORLS_SOURCE_DIR "/tests/platform/dbus/fixtures/fake_portal.py", mode, uri,
                      report().string()},
                     {"DBUS_SESSION_BUS_ADDRESS=" + address_}, dir_ / "portal.err");
        for (int i = 0; i < 1000 && testsupport::Slurp(report()).find("ready") == std::string::npos; ++i) {
            testsupport::SleepMs(10);
        }
        return portal;
    }
    std::filesystem::path report() const { return dir_ / "report"; }
};

TEST_F(PortalPicture, IsThePngThePortalNamesElseAReasonWithinTheTimeLimit) {
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 is not installed";
    std::filesystem::path png = dir_ / "Screenshot from 2027.png";
    platform::Surface shot(64, 48, RGB(0x12, 0xAB, 0x34));
    std::string error;
    ASSERT_TRUE(platform::WritePng(png.string(), shot, error)) << error;
    std::filesystem::path pipe = dir_ / "pipe.png";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::path broken = dir_ / "broken.png";
    std::ofstream(broken) << "not a PNG at all\n";
    const std::string uri = "file://" + dir_.string() + "/Screenshot%20from%202027.png";

    struct Case {
        const char* name;
        const char* mode;
        std::string uri;
        const char* reason;  // empty: the picture is the PNG
    };
    const Case cases[] = {
        {"answered after the reply", "after", uri, ""},
        {"answered before the reply", "before", uri, ""},
        {"a portal naming a request of its own", "older", uri, ""},
        {"refused", "refuse", uri, "was refused"},
        {"a dialog nobody answers", "silent", uri, "no screenshot in time"},
        {"another host's file", "after", "file://elsewhere" + png.string(), "not a local file"},
        {"a pipe under the name", "after", "file://" + pipe.string(), "is not a file"},
        {"not a PNG", "after", "file://" + broken.string(), "broken.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Child portal = StartPortal(c.mode, c.uri);
        ASSERT_NE(testsupport::Slurp(report()).find("ready"), std::string::npos) << portal.Stderr();
        platform::Surface picture;
        error.clear();
        DWORD start = platform::MonotonicMs();
        bool read = platform::PortalPicture(picture, error);
        DWORD spent = platform::MonotonicMs() - start;
        EXPECT_LT(spent, static_cast<DWORD>(platform::kPortalPatienceMs + 1000)) << "the saver was held up";
        if (std::string(c.reason).empty()) {
            EXPECT_TRUE(read) << error;
            if (read) {
                EXPECT_EQ(picture.Width(), 64);
                EXPECT_EQ(picture.Height(), 48);
                EXPECT_EQ(picture.Get(10, 10), RGB(0x12, 0xAB, 0x34));
            }
        } else {
            EXPECT_FALSE(read);
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos) << "not one line: " << error;
        }
        if (std::string(c.mode) == "silent") {
            // Given up, the request is closed, so a dialog the portal opened goes with it.
            for (int i = 0; i < 200 && testsupport::Slurp(report()).find("closed") == std::string::npos; ++i) {
                testsupport::SleepMs(10);
            }
            EXPECT_NE(testsupport::Slurp(report()).find("closed"), std::string::npos) << "the request was left open";
        }
        portal.Stop();
    }
}

}  // namespace
