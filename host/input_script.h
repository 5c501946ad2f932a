// Scripted input for headless runs: one event a line, "MS VERB ARGS", MS the
// milliseconds from the start of the run, lines in time order.
//
//   move X Y          the pointer goes to screen pixel X, Y
//   press BUTTON      left, right or middle, at the pointer
//   release BUTTON
//   click BUTTON      press and release
//   key NAME          press and release; NAME an X keysym name (a, A, 1, Return, Escape,
//                     Tab, space, BackSpace, Delete, Left, Prior, Next, F1, period, exclam, ...)
//                     with optional shift+, ctrl+ and alt+ prefixes
//   type TEXT         the rest of the line after one space, in UTF-8, one key per character
//
// '#' starts a comment, except in the text of a type line, which is taken as
// it stands. Blank lines are skipped. The pointer starts at the screen centre.
// Keys are those of a US keyboard; a Latin-1 character it has no key for
// (0x80 and up) is typed on VK_OEM_8, as its Latin-1 byte. Characters past
// Latin-1 have no key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/backend.h"

namespace platform {

// Times of the events are clockStart + MS. On a malformed line, returns false
// and error names the line number, the fault and the line.
bool ParseInputScript(std::string_view text, DWORD clockStart, int screenWidth, int screenHeight,
                      std::vector<InputEvent>& events, std::string& error);

// The same, read from a file; error then starts with the path.
bool ReadInputScript(const std::string& path, DWORD clockStart, int screenWidth, int screenHeight,
                     std::vector<InputEvent>& events, std::string& error);

}  // namespace platform
