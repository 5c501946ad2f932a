// The configuration dialog (six bars, three boxes, password and About
// buttons) and the About box.
#pragma once

#include "platform/api.h"

BOOL SCREENSAVERCONFIGUREDIALOG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL ABOUTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Bar position to setting: fine up to 100, steps of 10 above.
int16_t PositionToValue(int16_t position);
// Setting to bar position; a value between two steps shows the step below.
int16_t ValueToPosition(int16_t value);
// Writes prefix and the signed decimal value into the label.
void SetValueLabel(HWND dialog, int16_t labelId, int16_t value, LPCSTR prefix);
