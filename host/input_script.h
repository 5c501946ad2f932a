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

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/backend.h"
#include "platform/headless/scripted_input.h"

namespace platform {

// A script checked whole when it is made, then played one event at a time: its memory is its text,
// however many keys its type lines press. Times of the events are clockStart + MS.
class InputScript : public ScriptedInput {
public:
    // Null on a malformed line; error then names the line number, the fault and the line.
    static std::unique_ptr<InputScript> Parse(std::string text, DWORD clockStart, int screenWidth, int screenHeight,
                                              std::string& error);
    ~InputScript() override;
    bool Next(InputEvent& event) override;

private:
    struct Player;
    InputScript(std::string text, DWORD clockStart, int screenWidth, int screenHeight);

    std::string text_;
    std::unique_ptr<Player> player_;  // reads text_
};

// Every event of a script at once. On a malformed line, returns false, leaves events alone and error
// names the line number, the fault and the line.
bool ParseInputScript(std::string_view text, DWORD clockStart, int screenWidth, int screenHeight,
                      std::vector<InputEvent>& events, std::string& error);

// A script read from a file, refused unread past 16 MiB; null on a fault, error then starting with the path.
std::unique_ptr<InputScript> ReadInputScript(const std::string& path, DWORD clockStart, int screenWidth,
                                             int screenHeight, std::string& error);

}  // namespace platform
