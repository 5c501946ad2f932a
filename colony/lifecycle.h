// The saver window procedure: prepares the colony on creation, drives the
// tick and the crowding cull from two timers, re-seeds an extinct colony.
#pragma once

#include "platform/api.h"

constexpr UINT StepTimerId = 1;
constexpr UINT CullTimerId = 2;
constexpr UINT StepPeriod = 100;
constexpr UINT CullPeriod = 15000;
constexpr UINT ReseedRequest = WM_USER;

struct LifecycleState {
    int16_t ScreenWidth;   // HORZRES of the desktop, read at window creation
    int16_t ScreenHeight;  // VERTRES of the desktop
    UINT StepTimer;        // SetTimer result for timer 1, non-zero = running
    UINT CullTimer;        // SetTimer result for timer 2, non-zero = running
};

extern LifecycleState Lifecycle;

LRESULT SCREENSAVERPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Places one creature after blackening the top-left 6 x 6 block.
void SeedColony(HWND window);
// Drops the weakest fifth when the colony holds more than four fifths of MaxQuorls.
void CullColony();
