// A fresh headless desktop per test: a picture of the given size and colour,
// the simulated clock at 0, no scripted input unless the test schedules some.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/core/desktop.h"
#include "platform/dialogs/system_classes.h"
#include "platform/headless/headless_backend.h"

namespace testsupport {

class HeadlessDesktop : public ::testing::Test {
protected:
    void StartScreen(int width, int height, ColorRef color, std::optional<DWORD> runFor = std::nullopt) {
        auto backend = std::make_unique<platform::HeadlessBackend>(platform::Surface(width, height, color), 0,
                                                                    runFor, std::vector<platform::InputEvent>{});
        backend_ = backend.get();
        platform::StartDesktop(std::move(backend));
        platform::InstallSystemClasses();
    }
    void SetUp() override { StartScreen(64, 48, 0x00336699); }
    void TearDown() override { platform::ResetDesktop(); }

    platform::HeadlessBackend& Backend() { return *backend_; }

private:
    platform::HeadlessBackend* backend_ = nullptr;
};

}  // namespace testsupport
