// Scripted input: lines to events, keysym names to keys, and the errors that
// name the faulty line.
#include "host/input_script.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace {

// Turns one event into a line such as "1150 down left @10,20", so that a failed comparison shows
// readable text. Both tables are indexed by the enum's integer value, so their order must follow
// the enumerators; a reordered or extended enum would give wrong words or read past the end.
std::string Describe(const InputEvent& e) {
    static const char* const kKinds[] = {"move", "down", "up", "keydown", "keyup"};
    static const char* const kButtons[] = {"left", "right", "middle"};
    char text[128];
    std::string kind = kKinds[static_cast<int>(e.kind)];
    // The button is printed for button events alone, so the expected texts say nothing about that
    // field in moves and keys.
    if (e.kind == InputEvent::Kind::ButtonDown || e.kind == InputEvent::Kind::ButtonUp) {
        kind += std::string(" ") + kButtons[static_cast<int>(e.button)];
    }
    if (e.kind == InputEvent::Kind::KeyDown || e.kind == InputEvent::Kind::KeyUp) {
        // Two hex digits are printed for both codes, so a key that types nothing shows as ch=00.
        // Modifier words appear only when set and in this fixed order, which the expected strings
        // have to copy.
        std::snprintf(text, sizeof text, " vk=%02X ch=%02X%s%s%s", e.vk, e.character, e.shift ? " shift" : "",
                      e.ctrl ? " ctrl" : "", e.alt ? " alt" : "");
        // The key part is copied into kind before the buffer is used again for the whole line
        // below.
        kind += text;
    }
    std::snprintf(text, sizeof text, "%u %s @%d,%d", e.time, kind.c_str(), e.x, e.y);
    return text;
}

// Parses on a 640 by 480 screen, which is why events without an earlier move are expected at
// 320,240. The check in here does not end the calling test: on failure the parser's message is
// printed and the caller compares whatever events there are.
std::vector<std::string> Parse(const std::string& script, DWORD clockStart = 1000) {
    std::vector<InputEvent> events;
    std::string error;
    EXPECT_TRUE(ParseInputScript(script, clockStart, 640, 480, events, error)) << error;
    std::vector<std::string> described;
    for (const InputEvent& e : events) described.push_back(Describe(e));
    return described;
}

TEST(InputScript, LinesBecomeTimedEventsAtTheScriptedPointer) {
    struct Case {
        const char* name;
        std::string script;
        DWORD clockStart;
        std::vector<std::string> events;
    };
    // An event's time is the clock start plus the line's time, so 1000 and "100 move" give 1100.
    // The sum is 32 bits wide: 0xFFFFFFF0 + 32 wraps to 16. A click, a key and each typed
    // character give a down and an up with the same time. A release needs no earlier press. After
    // "type" one space separates and the rest is text, so a second space and a '#' are typed,
    // while elsewhere '#' starts a comment. The UTF-8 pair C3 A9 becomes the single byte E9.
    const std::vector<Case> cases = {
        {"move then click", "100 move 10 20\n150 click left\n", 1000,
         {"1100 move @10,20", "1150 down left @10,20", "1150 up left @10,20"}},
        {"buttons start at the screen centre", "0 press right\n5 release middle", 1000,
         {"1000 down right @320,240", "1005 up middle @320,240"}},
        {"comments, blank lines, CRLF and equal times", "# a run\n\n  10 move 1 2 # corner\r\n\t\n10 key a\r\n", 0,
         {"10 move @1,2", "10 keydown vk=41 ch=61 @1,2", "10 keyup vk=41 ch=61 @1,2"}},
        {"negative coordinates are kept for the display to clamp", "0 move -5 -7\n1 click middle", 0,
         {"0 move @-5,-7", "1 down middle @-5,-7", "1 up middle @-5,-7"}},
        {"times wrap with the clock", "32 move 1 1", 0xFFFFFFF0u, {"16 move @1,1"}},
        {"type: one key per character, shifted where the keyboard needs it", "0 type aB!", 0,
         {"0 keydown vk=41 ch=61 @320,240", "0 keyup vk=41 ch=61 @320,240", "0 keydown vk=42 ch=42 shift @320,240",
          "0 keyup vk=42 ch=42 shift @320,240", "0 keydown vk=31 ch=21 shift @320,240",
          "0 keyup vk=31 ch=21 shift @320,240"}},
        {"type keeps spaces and '#', a UTF-8 character goes on one key as Latin-1", "0 type  #\xC3\xA9", 0,
         {"0 keydown vk=20 ch=20 @320,240", "0 keyup vk=20 ch=20 @320,240", "0 keydown vk=33 ch=23 shift @320,240",
          "0 keyup vk=33 ch=23 shift @320,240", "0 keydown vk=DF ch=E9 @320,240", "0 keyup vk=DF ch=E9 @320,240"}},
        {"type: the first and the last Latin-1 characters past ASCII", "0 type \xC2\xA0\xC3\xBF", 0,
         {"0 keydown vk=DF ch=A0 @320,240", "0 keyup vk=DF ch=A0 @320,240", "0 keydown vk=DF ch=FF @320,240",
          "0 keyup vk=DF ch=FF @320,240"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole lists are compared, so a missing, extra or misplaced event fails the case as well
        // as a wrong field.
        EXPECT_EQ(Parse(c.script, c.clockStart), c.events);
    }
}

TEST(InputScript, TypeCoversThePrintableKeyboard) {
    // These are 95 characters: 47 keys unshifted, the same 47 shifted, and a space. The space
    // stands last, so the test also fails if the parser trims the end of a typed text.
    const std::string text = "`1234567890-=qwertyuiop[]\\asdfghjkl;'zxcvbnm,./~!@#$%^&*()_+QWERTYUIOP{}|ASDFGHJKL:\"ZXCVBNM<>? ";
    std::vector<InputEvent> events;
    std::string error;
    ASSERT_TRUE(ParseInputScript("5 type " + text, 0, 640, 480, events, error)) << error;
    // 95 characters must give 190 events. This has to stop the test on failure, because the loop
    // indexes the events by position and would run past a shorter list.
    ASSERT_EQ(events.size(), 2 * text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Event 2 * i is the key-down of character i and the one after it is the key-up, which is
        // not looked at here. The cast keeps the comparison between unsigned bytes.
        EXPECT_EQ(events[2 * i].character, static_cast<BYTE>(text[i])) << text[i];
        EXPECT_NE(events[2 * i].vk, 0) << text[i];
    }
}

TEST(InputScript, KeyNamesGiveVirtualKeysAndTypedBytes) {
    struct Case {
        const char* name;
        WORD vk;
        BYTE character;
        bool shift, ctrl, alt;
    };
    // Shift changes the typed byte but not the key: "7" and "shift+7" share 0x37 and type '7' and
    // '&'. Names such as "Z" and "exclam" set shift by themselves. Ctrl with a letter types the
    // letter's low five bits, so 0x43 gives 0x03 and 0x58 gives 0x18, with or without shift. Ctrl
    // with a period types 0, while ctrl with Return still types '\r'. Alt leaves the byte as it
    // was. Modifiers may come in either order and may be capitalised.
    const std::vector<Case> cases = {
        {"a", 0x41, 'a', false, false, false},          {"Z", 0x5A, 'Z', true, false, false},
        {"shift+a", 0x41, 'A', true, false, false},     {"7", 0x37, '7', false, false, false},
        {"shift+7", 0x37, '&', true, false, false},     {"exclam", 0x31, '!', true, false, false},
        {"Return", VK_RETURN, '\r', false, false, false}, {"Escape", VK_ESCAPE, 0x1B, false, false, false},
        {"Tab", VK_TAB, '\t', false, false, false},     {"space", VK_SPACE, ' ', false, false, false},
        {"BackSpace", VK_BACK, 0x08, false, false, false}, {"Delete", VK_DELETE, 0, false, false, false},
        {"Insert", VK_INSERT, 0, false, false, false},  {"Left", VK_LEFT, 0, false, false, false},
        {"Right", VK_RIGHT, 0, false, false, false},    {"Up", VK_UP, 0, false, false, false},
        {"Down", VK_DOWN, 0, false, false, false},      {"Prior", VK_PRIOR, 0, false, false, false},
        {"Next", VK_NEXT, 0, false, false, false},      {"Home", VK_HOME, 0, false, false, false},
        {"End", VK_END, 0, false, false, false},        {"F1", VK_F1, 0, false, false, false},
        {"F10", 0x79, 0, false, false, false},          {"F12", VK_F12, 0, false, false, false},
        {"period", 0xBE, '.', false, false, false},     {"comma", 0xBC, ',', false, false, false},
        {"minus", 0xBD, '-', false, false, false},      {"slash", 0xBF, '/', false, false, false},
        {"question", 0xBF, '?', true, false, false},    {"semicolon", 0xBA, ';', false, false, false},
        {"apostrophe", 0xDE, '\'', false, false, false}, {"asciitilde", 0xC0, '~', true, false, false},
        {"ctrl+c", 0x43, 0x03, false, true, false},     {"Ctrl+Shift+a", 0x41, 0x01, true, true, false},
        {"alt+ctrl+x", 0x58, 0x18, false, true, true},  {"alt+F4", VK_F4, 0, false, false, true},
        {"ctrl+period", 0xBE, 0, false, true, false},   {"ctrl+Return", VK_RETURN, '\r', false, true, false},
        {"alt+a", 0x41, 'a', false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<InputEvent> events;
        std::string error;
        ASSERT_TRUE(ParseInputScript(std::string("40 key ") + c.name, 0, 640, 480, events, error)) << error;
        // Exactly two events even for "Ctrl+Shift+a": modifiers are reported as flags on the key's
        // events and never as key events of their own. The indexing below relies on this count.
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].kind, InputEvent::Kind::KeyDown);
        EXPECT_EQ(events[1].kind, InputEvent::Kind::KeyUp);
        // The key-up must repeat the key, the byte and the modifiers of the key-down, so both
        // events are held to the same row.
        for (const InputEvent& e : events) {
            EXPECT_EQ(e.time, 40u);
            EXPECT_EQ(e.vk, c.vk);
            EXPECT_EQ(e.character, c.character);
            EXPECT_EQ(e.shift, c.shift);
            EXPECT_EQ(e.ctrl, c.ctrl);
            EXPECT_EQ(e.alt, c.alt);
        }
    }
}

TEST(InputScript, AMalformedLineIsNamedAndNothingIsProduced) {
    struct Case {
        std::string script;
        std::string error;  // the whole error text
    };
    const std::vector<Case> cases = {
        {"10 move 1 2\n5 move 1 2", "line 2 (\"5 move 1 2\"): time 5 is before the time of an earlier line (10)"},
        {"10 jump 1 2", "line 1 (\"10 jump 1 2\"): unknown verb \"jump\" (move, press, release, click, key, type)"},
        {"10 press left\n\n20 press thumb", "line 3 (\"20 press thumb\"): unknown button \"thumb\" (left, right or middle)"},
        {"10 click", "line 1 (\"10 click\"): missing button (left, right or middle)"},
        {"x move 1 2", "line 1 (\"x move 1 2\"): bad time \"x\""},
        {"-5 move 1 2", "line 1 (\"-5 move 1 2\"): bad time \"-5\""},
        {"2147483648 move 1 2", "line 1 (\"2147483648 move 1 2\"): time \"2147483648\" is out of range (0 to 2147483647)"},
        {"10", "line 1 (\"10\"): missing verb after the time"},
        {"10 # nothing", "line 1 (\"10 # nothing\"): missing verb after the time"},
        {"10 move 1", "line 1 (\"10 move 1\"): move needs X and Y"},
        {"10 move 1 two", "line 1 (\"10 move 1 two\"): bad coordinate \"two\""},
        {"10 move 1 -", "line 1 (\"10 move 1 -\"): bad coordinate \"-\""},
        {"10 move 1 40000", "line 1 (\"10 move 1 40000\"): coordinate \"40000\" is out of range (-32768 to 32767)"},
        {"10 move 1 2 3", "line 1 (\"10 move 1 2 3\"): unexpected \"3\""},
        {"10 key", "line 1 (\"10 key\"): key needs a key name"},
        {"10 key a b", "line 1 (\"10 key a b\"): unexpected \"b\""},
        {"10 key Super", "line 1 (\"10 key Super\"): unknown key \"Super\""},
        {"10 key shift+", "line 1 (\"10 key shift+\"): unknown key \"shift+\""},
        {"10 key F13", "line 1 (\"10 key F13\"): unknown key \"F13\""},
        {"10 key return", "line 1 (\"10 key return\"): unknown key \"return\""},
        {"10 type", "line 1 (\"10 type\"): type needs a text"},
        {"10 type \x01", "line 1 (\"10 type ?\"): type cannot type the byte 1"},
        {"10 type a\xE2\x82\xAC", "line 1 (\"10 type a\xE2\x82\xAC\"): type cannot type U+20AC: only Latin-1 characters have keys"},
        {"10 type \xF0\x9F\x98\x80", "line 1 (\"10 type \xF0\x9F\x98\x80\"): type cannot type U+1F600: only Latin-1 characters have keys"},
        // Latin-1 bytes, a cut sequence, an overlong one and a surrogate are not UTF-8.
        // The line is shown with '?' for them, so the error stays text.
        {"10 type \xE9t\xE9", "line 1 (\"10 type ?t?\"): type cannot read the byte 233: the text is not UTF-8"},
        {"10 type ab\xC3", "line 1 (\"10 type ab?\"): type cannot read the byte 195: the text is not UTF-8"},
        {"10 type \xC0\xA9", "line 1 (\"10 type ??\"): type cannot read the byte 192: the text is not UTF-8"},
        {"10 type \xED\xA0\x80", "line 1 (\"10 type ???\"): type cannot read the byte 237: the text is not UTF-8"},
        // Control bytes inside a word are shown as '?', so the error stays one printable line.
        {"10 key BackSpace\rdle", "line 1 (\"10 key BackSpace?dle\"): unknown key \"BackSpace?dle\""},
        {"10 jump\x1b[2J", "line 1 (\"10 jump?[2J\"): unknown verb \"jump?[2J\" (move, press, release, click, key, type)"},
        {"1\x7f move 1 2", "line 1 (\"1? move 1 2\"): bad time \"1?\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The list starts with one element so that both kinds of meddling show: clearing it would
        // leave 0, and adding the good first line of the first case would leave 2.
        std::vector<InputEvent> events(1);
        std::string error;
        EXPECT_FALSE(ParseInputScript(c.script, 0, 640, 480, events, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(events.size(), 1u) << "the caller's events are left alone";
    }
}

TEST(InputScript, PlayedOneEventAtATimeAfterAWholeCheck) {
    const std::vector<std::string> scripts = {
        "0 move 5 6\n10 type ab\n10 type C\n# done\n20 click left\n30 key ctrl+x",
        "5 type a\n\n7 type \xC3\xA9z",
        "",
    };
    for (const std::string& text : scripts) {
        SCOPED_TRACE(text);
        std::vector<InputEvent> whole;
        std::string error;
        ASSERT_TRUE(ParseInputScript(text, 100, 640, 480, whole, error)) << error;
        std::unique_ptr<InputScript> script = InputScript::Parse(text, 100, 640, 480, error);
        ASSERT_TRUE(script) << error;
        std::vector<std::string> played;
        for (InputEvent event; script->Next(event);) played.push_back(Describe(event));
        std::vector<std::string> expected;
        for (const InputEvent& event : whole) expected.push_back(Describe(event));
        EXPECT_EQ(played, expected);
    }
    // A fault in the last character of a long type line stops the script before it plays anything.
    std::string error;
    EXPECT_FALSE(InputScript::Parse("0 move 1 1\n5 type " + std::string(100000, 'a') + "\x01", 0, 640, 480, error));
    EXPECT_EQ(error.rfind("line 2 (", 0), 0u) << error;
    EXPECT_NE(error.find("type cannot type the byte 1"), std::string::npos) << error;
}

TEST(InputScript, AFileIsReadWholeAndItsErrorsNameThePath) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quorls-script-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string good = (dir / "good.txt").string();
    std::string bad = (dir / "bad.txt").string();
    std::ofstream(good) << "0 move 3 4\n1000 key Escape\n";
    std::ofstream(bad) << "0 move 3 4\n1000 kye Escape\n";

    std::string error;
    std::unique_ptr<InputScript> script = ReadInputScript(good, 50, 640, 480, error);
    ASSERT_TRUE(script) << error;
    std::vector<DWORD> times;
    for (InputEvent event; script->Next(event);) times.push_back(event.time);
    EXPECT_EQ(times, (std::vector<DWORD>{50, 1050, 1050}));
    EXPECT_FALSE(ReadInputScript(bad, 50, 640, 480, error));
    EXPECT_EQ(error.rfind(bad + ": line 2 (", 0), 0u) << error;
    EXPECT_FALSE(ReadInputScript((dir / "missing.txt").string(), 50, 640, 480, error));
    EXPECT_EQ(error, (dir / "missing.txt").string() + ": No such file or directory");
    EXPECT_FALSE(ReadInputScript(dir.string(), 50, 640, 480, error));
    EXPECT_EQ(error, dir.string() + ": Is a directory");
    EXPECT_FALSE(ReadInputScript("/dev/zero", 50, 640, 480, error)) << "an endless script";
    EXPECT_EQ(error, "/dev/zero: longer than 16 MiB, which no input script needs");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace platform
