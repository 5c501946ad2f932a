// A session bus of the test's own, named in DBUS_SESSION_BUS_ADDRESS for the
// test's process while it runs.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/dbus/dbus_connection.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace dbus_test {

using platform::dbus::Bus;

class PrivateBus : public test_support::ScratchDirTest {
protected:
    PrivateBus() : ScratchDirTest("dbus") {}
    void SetUp() override {
        ScratchDirTest::SetUp();
        address_ = "unix:path=" + (dir_ / "bus").string();
        // The session bus's policy without its service folders: nothing installed here is started by it.
        std::ofstream(dir_ / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            << " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            << "<busconfig><type>session</type><listen>" << address_ << "</listen><auth>EXTERNAL</auth>"
            << "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            << "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        daemon_ = testsupport::Child({"dbus-daemon", "--nofork", "--config-file=" + (dir_ / "bus.conf").string()}, {},
                                     dir_ / "daemon.err");
        // The socket's file comes when it is bound, a moment before the daemon listens: wait for a connection.
        for (int i = 0; i < 500 && !testsupport::Listening(dir_ / "bus"); ++i) testsupport::SleepMs(10);
        if (!testsupport::Listening(dir_ / "bus")) GTEST_SKIP() << "no dbus-daemon: " << daemon_.Stderr();
        setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        daemon_.Stop();
        ScratchDirTest::TearDown();
    }
    std::unique_ptr<Bus> Connect() {
        std::string error;
        auto bus = Bus::Open(Bus::Session, 2000, error);
        EXPECT_TRUE(bus) << error;
        return bus;
    }
    // Sends a signal from a connection of dbus-send's own.
    void Send(const std::string& path, const std::string& member, const std::string& arg) {
        testsupport::Child send({"dbus-send", "--session", "--type=signal", path, "org.quorls.Test." + member, arg},
                                {"DBUS_SESSION_BUS_ADDRESS=" + address_}, dir_ / "send.err");
        ASSERT_EQ(send.WaitForExit(5000), 0) << send.Stderr();
    }

    std::string address_;
    testsupport::Child daemon_;
};

}  // namespace dbus_test
