// The scripted-input parser: lines to timed pointer and key events.
#include "host/input_script.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace platform {
namespace {

// The code turns an input script into InputEvents ready for replay. ParseInputScript cuts the text
// into lines and hands them in order to one ScriptParser, which carries the pointer position and
// the latest time from line to line. Words and characters become Strokes, and Press turns a Stroke
// into a key-down and key-up pair. A fault anywhere is thrown as a LineError and becomes a message
// in ParseInputScript, which hands over the events only once the whole script has parsed.
constexpr int32_t kLatestTime = 0x7FFFFFFF;

// A key of the keyboard and what it types without and with shift.
struct KeyCap {
    WORD vk;
    // Both characters are 0 for a key that types nothing, such as an arrow or a function key.
    BYTE plain;
    BYTE shifted;
};

// The key that types a character, and whether shift is held for it.
struct Stroke {
    KeyCap cap;
    bool shift;
};

struct PunctuationKey {
    WORD vk;
    char plain;
    char shifted;
};

constexpr std::array<PunctuationKey, 11> kPunctuationKeys{{
    {VK_OEM_1, ';', ':'},
    {VK_OEM_PLUS, '=', '+'},
    {VK_OEM_COMMA, ',', '<'},
    {VK_OEM_MINUS, '-', '_'},
    {VK_OEM_PERIOD, '.', '>'},
    {VK_OEM_2, '/', '?'},
    {VK_OEM_3, '`', '~'},
    {VK_OEM_4, '[', '{'},
    {VK_OEM_5, '\\', '|'},
    {VK_OEM_6, ']', '}'},
    {VK_OEM_7, '\'', '"'},
}};

// Indexed by the digit on the same key: position 0 is ')', position 1 is '!'.
constexpr const char* kShiftedDigits = ")!@#$%^&*(";

// Gives the whole key, not just the character, so that Press can apply shift or ctrl afterwards.
// 'A' becomes key 0x41 with plain 'a' and shift held. ASCII control characters and 0x7F have no
// key here and yield none.
std::optional<Stroke> StrokeForCharacter(unsigned char c) {
    auto byte = [](char ch) { return static_cast<BYTE>(ch); };
    if (c >= 'a' && c <= 'z') return Stroke{{static_cast<WORD>(c - 'a' + 'A'), c, static_cast<BYTE>(c - 0x20)}, false};
    if (c >= 'A' && c <= 'Z') return Stroke{{c, static_cast<BYTE>(c + 0x20), c}, true};
    if (c >= '0' && c <= '9') return Stroke{{c, c, byte(kShiftedDigits[c - '0'])}, false};
    if (c == ' ') return Stroke{{VK_SPACE, ' ', ' '}, false};
    // '%' sits at index 5, so it is the '5' key with shift held.
    for (int d = 0; d < 10; ++d) {
        if (c == byte(kShiftedDigits[d])) return Stroke{{static_cast<WORD>('0' + d), static_cast<BYTE>('0' + d), c}, true};
    }
    for (const PunctuationKey& key : kPunctuationKeys) {
        KeyCap cap{key.vk, byte(key.plain), byte(key.shifted)};
        if (c == cap.plain) return Stroke{cap, false};
        if (c == cap.shifted) return Stroke{cap, true};
    }
    // The same byte stands in both places, so shift cannot change what is typed.
    if (c >= 0x80) return Stroke{{VK_OEM_8, c, c}, false};
    return std::nullopt;
}

struct NamedKey {
    const char* name;
    KeyCap cap;
};

// Names are matched in exact case. Keys such as Return and Tab repeat their character in the
// shifted place because shift does not alter it.
constexpr std::array<NamedKey, 15> kSpecialKeys{{
    {"Return", {VK_RETURN, '\r', '\r'}},
    {"Escape", {VK_ESCAPE, 0x1B, 0x1B}},
    {"Tab", {VK_TAB, '\t', '\t'}},
    {"BackSpace", {VK_BACK, 0x08, 0x08}},
    {"Delete", {VK_DELETE, 0, 0}},
    {"Insert", {VK_INSERT, 0, 0}},
    {"Left", {VK_LEFT, 0, 0}},
    {"Right", {VK_RIGHT, 0, 0}},
    {"Up", {VK_UP, 0, 0}},
    {"Down", {VK_DOWN, 0, 0}},
    {"Prior", {VK_PRIOR, 0, 0}},
    {"Next", {VK_NEXT, 0, 0}},
    {"Home", {VK_HOME, 0, 0}},
    {"End", {VK_END, 0, 0}},
    {"space", {VK_SPACE, ' ', ' '}},
}};

struct SymbolName {
    const char* name;
    char character;
};

constexpr std::array<SymbolName, 32> kSymbolNames{{
    {"exclam", '!'},      {"quotedbl", '"'},     {"numbersign", '#'},   {"dollar", '$'},
    {"percent", '%'},     {"ampersand", '&'},    {"apostrophe", '\''},  {"parenleft", '('},
    {"parenright", ')'},  {"asterisk", '*'},     {"plus", '+'},         {"comma", ','},
    {"minus", '-'},       {"period", '.'},       {"slash", '/'},        {"colon", ':'},
    {"semicolon", ';'},   {"less", '<'},         {"equal", '='},        {"greater", '>'},
    {"question", '?'},    {"at", '@'},           {"bracketleft", '['},  {"backslash", '\\'},
    {"bracketright", ']'}, {"asciicircum", '^'}, {"underscore", '_'},   {"grave", '`'},
    {"braceleft", '{'},   {"bar", '|'},          {"braceright", '}'},   {"asciitilde", '~'},
}};

// Only letters and digits may stand for themselves; a punctuation key needs its name, so
// "semicolon" is accepted and ";" is not. A lone "F" is taken by the first test as the letter,
// before the function keys are tried.
std::optional<Stroke> StrokeForKeysym(std::string_view name) {
    if (name.size() == 1 && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z') ||
                             (name[0] >= '0' && name[0] <= '9'))) {
        return StrokeForCharacter(static_cast<unsigned char>(name[0]));
    }
    for (const NamedKey& key : kSpecialKeys) {
        if (name == key.name) return Stroke{key.cap, false};
    }
    // The length limit leaves at most two digits. F1 to F12 pass, so "F10" gives VK_F1 + 9; "F0",
    // "F01" and "F13" are refused.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        int number = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            number = number * 10 + (c - '0');
        }
        if (number >= 1 && number <= 12 && name[1] != '0') return Stroke{{static_cast<WORD>(VK_F1 + number - 1), 0, 0}, false};
        return std::nullopt;
    }
    for (const SymbolName& symbol : kSymbolNames) {
        // Going through the character supplies the shift state: "exclam" becomes '!', which is the
        // '1' key with shift.
        if (name == symbol.name) return StrokeForCharacter(static_cast<unsigned char>(symbol.character));
    }
    return std::nullopt;
}

// What the key types with these modifiers held.
BYTE TypedCharacter(const KeyCap& cap, bool shift, bool ctrl) {
    BYTE c = shift ? cap.shifted : cap.plain;
    if (!ctrl) return c;
    // Ctrl with a letter types its control code, the same for either case: 'c' (0x63) and 'C'
    // (0x43) both give 3.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return static_cast<BYTE>(c & 0x1F);
    // With ctrl, other printable characters type nothing, while keys that already type a control
    // code, such as Return, keep it.
    return c >= 0x20 ? 0 : c;
}

// The prefix must be given in lower case, since only the text is folded.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
        if (c != prefix[i]) return false;
    }
    return true;
}

// Thrown from any depth of the line parser; the catcher adds the line number and the line itself.
struct LineError {
    std::string what;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Leaves rest at the blank that ended the word, not past it, which Type relies on to find where
// its text begins. Returns an empty word when only blanks are left.
std::string_view NextWord(std::string_view& rest) {
    std::size_t start = 0;
    while (start < rest.size() && IsBlank(rest[start])) ++start;
    std::size_t end = start;
    while (end < rest.size() && !IsBlank(rest[end])) ++end;
    std::string_view word = rest.substr(start, end - start);
    rest.remove_prefix(end);
    return word;
}

// The character of the UTF-8 sequence at text[at], moving at past it; none for a sequence that is
// cut short, overlong, a surrogate or past U+10FFFF.
std::optional<uint32_t> NextUtf8Character(std::string_view text, std::size_t& at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    // A lead byte from 0x80 to 0xBF is a continuation byte and cannot start a sequence, hence
    // length 0.
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size()) return std::nullopt;
    // Keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // For C3 A9, 0xC3 leaves 3, and 3 << 6 | 0x29 is 0xE9.
    uint32_t character = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
        character = character << 6 | (byte(at + i) & 0x3F);
    }
    // The smallest character that needs each length, indexed by length. C0 80 decodes to 0, below
    // 0x80, and is refused as overlong.
    constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (character < kSmallest[length] || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) {
        return std::nullopt;
    }
    // On failure at stays on the offending sequence, so callers can report its first byte or step
    // over it.
    at += length;
    return character;
}

// The line as it can be shown on one line of an error message: control bytes and bytes that are
// not UTF-8 as '?', at most kShown characters.
std::string Printable(std::string_view line) {
    constexpr std::size_t kShown = 80;
    std::string shown;
    std::size_t at = 0;
    // Counts characters rather than bytes, so the cut never falls inside a UTF-8 sequence.
    for (std::size_t count = 0; at < line.size() && count < kShown; ++count) {
        std::size_t start = at;
        std::optional<uint32_t> character = NextUtf8Character(line, at);
        if (!character) ++at;
        bool control = !character || *character < 0x20 || (*character >= 0x7F && *character < 0xA0);
        shown += control ? std::string("?") : std::string(line.substr(start, at - start));
    }
    if (at < line.size()) shown += "...";
    return shown;
}

// A word of the line, quoted for an error message.
std::string Quoted(std::string_view word) { return "\"" + Printable(word) + "\""; }

// Both ranges used here contain 0, which the early stop in the digit loop depends on. An empty
// word or a lone sign is malformed, not zero.
int64_t ParseInteger(std::string_view word, bool allowSign, int64_t lowest, int64_t highest, const char* what) {
    std::string_view digits = word;
    bool negative = false;
    if (allowSign && !digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) throw LineError{std::string("bad ") + what + " " + Quoted(word)};
    int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') throw LineError{std::string("bad ") + what + " " + Quoted(word)};
        value = value * 10 + (c - '0');
        // Stops long before int64_t could overflow. For coordinates the bound is 65536, and
        // anything above it is out of range with either sign. Digits after the stop are not looked
        // at, so "99999x" is reported as out of range.
        if (value > highest - lowest + 1) break;
    }
    if (negative) value = -value;
    if (value < lowest || value > highest) {
        throw LineError{std::string(what) + " " + Quoted(word) + " is out of range (" +
                        std::to_string(lowest) + " to " + std::to_string(highest) + ")"};
    }
    return value;
}

Button ParseButton(std::string_view word) {
    if (word == "left") return Button::Left;
    if (word == "right") return Button::Right;
    if (word == "middle") return Button::Middle;
    if (word.empty()) throw LineError{"missing button (left, right or middle)"};
    throw LineError{"unknown button " + Quoted(word) + " (left, right or middle)"};
}

// Called before a verb stores its events, so a line with surplus words adds none.
void ExpectEnd(std::string_view rest) {
    std::string_view extra = NextWord(rest);
    if (!extra.empty()) throw LineError{"unexpected " + Quoted(extra)};
}

// Plays a script line by line and a type line character by character, so only the events of one
// character are ever made ahead. A fault throws LineError while line() is the faulty line.
class ScriptPlayer {
public:
    ScriptPlayer(std::string_view text, DWORD clockStart, int screenWidth, int screenHeight)
        : rest_(text), clockStart_(clockStart), x_(static_cast<int16_t>(screenWidth / 2)),
          y_(static_cast<int16_t>(screenHeight / 2)) {}

    bool Next(InputEvent& event) {
        for (;;) {
            if (taken_ < queued_) {
                event = queue_[taken_++];
                return true;
            }
            taken_ = queued_ = 0;
            if (!typing_.empty()) {
                TypeOne();
                continue;
            }
            if (rest_.empty()) return false;
            ++number_;
            std::size_t end = rest_.find('\n');
            line_ = rest_.substr(0, end);
            rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
            if (!line_.empty() && line_.back() == '\r') line_.remove_suffix(1);
            ParseLine(line_);
        }
    }

    std::size_t number() const { return number_; }
    std::string_view line() const { return line_; }

private:
    void ParseLine(std::string_view line) {
        std::string_view probe = line;
        std::string_view first = NextWord(probe);
        if (first.empty() || first[0] == '#') return;
        // The verb has to be known before comments are cut: '#' is text in "100 type a#b" but
        // starts a comment in "100 key a # note".
        bool typing = NextWord(probe) == "type";
        std::string_view rest = typing ? line : line.substr(0, line.find('#'));
        // Read again from the trimmed line, because a comment may touch the time: "100#note" gave
        // "100#note" at first and gives "100" now.
        first = NextWord(rest);
        int64_t ms = ParseInteger(first, false, 0, kLatestTime, "time");
        // Equal times are allowed; their events keep the order of the lines.
        if (ms < lastMs_) {
            throw LineError{"time " + std::to_string(ms) + " is before the time of an earlier line (" +
                            std::to_string(lastMs_) + ")"};
        }
        lastMs_ = ms;
        // Unsigned addition wraps with the clock: a start of 0xFFFFFF00 plus 0x200 ms gives 0x100.
        // The order check above therefore compares script times, not clock times.
        time_ = static_cast<DWORD>(clockStart_ + static_cast<DWORD>(ms));

        std::string_view verb = NextWord(rest);
        if (verb == "type") return Type(rest);
        if (verb == "move") return Move(rest);
        if (verb == "press") return Buttons(rest, true, false);
        if (verb == "release") return Buttons(rest, false, true);
        if (verb == "click") return Buttons(rest, true, true);
        if (verb == "key") return Key(rest);
        if (verb.empty()) throw LineError{"missing verb after the time"};
        throw LineError{"unknown verb " + Quoted(verb) + " (move, press, release, click, key, type)"};
    }

    // Stamps an event with the current line's time and the pointer position, so key events carry a
    // position too.
    InputEvent At(InputEvent::Kind kind) const {
        InputEvent event;
        event.kind = kind;
        event.time = time_;
        event.x = x_;
        event.y = y_;
        return event;
    }

    void Queue(const InputEvent& event) { queue_[queued_++] = event; }

    void Move(std::string_view rest) {
        std::string_view xs = NextWord(rest);
        std::string_view ys = NextWord(rest);
        if (ys.empty()) throw LineError{"move needs X and Y"};
        int16_t x = static_cast<int16_t>(ParseInteger(xs, true, INT16_MIN, INT16_MAX, "coordinate"));
        int16_t y = static_cast<int16_t>(ParseInteger(ys, true, INT16_MIN, INT16_MAX, "coordinate"));
        ExpectEnd(rest);
        x_ = x;
        y_ = y;
        Queue(At(InputEvent::Kind::PointerMove));
    }

    void Buttons(std::string_view rest, bool press, bool release) {
        Button button = ParseButton(NextWord(rest));
        ExpectEnd(rest);
        InputEvent event = At(InputEvent::Kind::ButtonDown);
        event.button = button;
        if (press) Queue(event);
        event.kind = InputEvent::Kind::ButtonUp;
        if (release) Queue(event);
    }

    void Key(std::string_view rest) {
        std::string_view name = NextWord(rest);
        ExpectEnd(rest);
        if (name.empty()) throw LineError{"key needs a key name"};
        bool shift = false;
        bool ctrl = false;
        bool alt = false;
        std::string_view keysym = name;
        // Prefixes may come in any order and in any case, as in "Ctrl+Shift+a". A prefix with
        // nothing after it leaves an empty name, which is refused as an unknown key.
        for (;;) {
            if (StartsWithIgnoringCase(keysym, "shift+")) {
                shift = true;
                keysym.remove_prefix(6);
            } else if (StartsWithIgnoringCase(keysym, "ctrl+")) {
                ctrl = true;
                keysym.remove_prefix(5);
            } else if (StartsWithIgnoringCase(keysym, "alt+")) {
                alt = true;
                keysym.remove_prefix(4);
            } else {
                break;
            }
        }
        std::optional<Stroke> stroke = StrokeForKeysym(keysym);
        if (!stroke) throw LineError{"unknown key " + Quoted(name)};
        Press(*stroke, shift, ctrl, alt);
    }

    // The text is typed a character a call to TypeOne.
    void Type(std::string_view rest) {
        if (rest.empty() || !IsBlank(rest[0]) || rest.size() == 1) throw LineError{"type needs a text"};
        typing_ = rest.substr(1);
    }

    // The text is UTF-8; its characters arrive in Latin-1, as X11 delivers typed keys.
    void TypeOne() {
        std::size_t at = 0;
        std::optional<uint32_t> character = NextUtf8Character(typing_, at);
        if (!character) {
            throw LineError{"type cannot read the byte " + std::to_string(static_cast<unsigned char>(typing_[0])) +
                            ": the text is not UTF-8"};
        }
        if (*character > 0xFF) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*character));
            throw LineError{"type cannot type " + std::string(code) + ": only Latin-1 characters have keys"};
        }
        std::optional<Stroke> stroke = StrokeForCharacter(static_cast<unsigned char>(*character));
        if (!stroke) throw LineError{"type cannot type the byte " + std::to_string(*character)};
        typing_.remove_prefix(at);
        Press(*stroke, false, false, false);
    }

    void Press(const Stroke& stroke, bool shift, bool ctrl, bool alt) {
        InputEvent event = At(InputEvent::Kind::KeyDown);
        event.shift = shift || stroke.shift;
        event.ctrl = ctrl;
        event.alt = alt;
        event.vk = stroke.cap.vk;
        event.character = TypedCharacter(stroke.cap, event.shift, ctrl);
        Queue(event);
        event.kind = InputEvent::Kind::KeyUp;
        Queue(event);
    }

    std::string_view rest_;    // the lines not yet read
    std::string_view line_;    // the line being played
    std::string_view typing_;  // what its type text has left
    std::size_t number_ = 0;
    std::array<InputEvent, 2> queue_{};
    int queued_ = 0;
    int taken_ = 0;
    DWORD clockStart_;
    int16_t x_;
    int16_t y_;
    int64_t lastMs_ = 0;
    DWORD time_ = 0;
};

// Plays the script to its end, giving each event to take; false with error naming the faulty line.
template <typename Take>
bool PlayWhole(std::string_view text, DWORD clockStart, int screenWidth, int screenHeight, Take take, std::string& error) {
    ScriptPlayer player(text, clockStart, screenWidth, screenHeight);
    try {
        InputEvent event;
        while (player.Next(event)) take(event);
    } catch (const LineError& fault) {
        error = "line " + std::to_string(player.number()) + " (\"" + Printable(player.line()) + "\"): " + fault.what;
        return false;
    }
    return true;
}

}  // namespace

struct InputScript::Player : ScriptPlayer {
    using ScriptPlayer::ScriptPlayer;
};

InputScript::InputScript(std::string text, DWORD clockStart, int screenWidth, int screenHeight)
    : text_(std::move(text)), player_(std::make_unique<Player>(text_, clockStart, screenWidth, screenHeight)) {}

InputScript::~InputScript() = default;

std::unique_ptr<InputScript> InputScript::Parse(std::string text, DWORD clockStart, int screenWidth, int screenHeight,
                                                std::string& error) {
    // Checked whole first, so a fault anywhere stops the run before it starts.
    if (!PlayWhole(text, clockStart, screenWidth, screenHeight, [](const InputEvent&) {}, error)) return nullptr;
    return std::unique_ptr<InputScript>(new InputScript(std::move(text), clockStart, screenWidth, screenHeight));
}

bool InputScript::Next(InputEvent& event) {
    try {
        return player_->Next(event);
    } catch (const LineError&) {
        return false;  // cannot happen: the script was checked whole
    }
}

bool ParseInputScript(std::string_view text, DWORD clockStart, int screenWidth, int screenHeight,
                      std::vector<InputEvent>& events, std::string& error) {
    std::vector<InputEvent> parsed;
    auto keep = [&parsed](const InputEvent& event) { parsed.push_back(event); };
    if (!PlayWhole(text, clockStart, screenWidth, screenHeight, keep, error)) return false;
    events = std::move(parsed);
    return true;
}

std::unique_ptr<InputScript> ReadInputScript(const std::string& path, DWORD clockStart, int screenWidth,
                                             int screenHeight, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    // A script of this size runs for weeks; a larger one (or an endless device) is refused before it fills memory.
    constexpr std::size_t kLongestScript = 16u << 20;
    std::string text;
    struct stat info {};
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0) {
        text.reserve(std::min(static_cast<std::size_t>(info.st_size), kLongestScript + 1));
    }
    char buffer[4096];
    std::size_t got;
    // One byte past the cap tells a script too long, and the text never grows past what was reserved.
    while (text.size() <= kLongestScript &&
           (got = std::fread(buffer, 1, std::min(sizeof buffer, kLongestScript + 1 - text.size()), file)) > 0) {
        text.append(buffer, got);
    }
    bool failed = std::ferror(file) != 0;
    int cause = errno;
    std::fclose(file);
    if (failed) {
        error = path + ": " + std::strerror(cause);
        return nullptr;
    }
    if (text.size() > kLongestScript) {
        error = path + ": longer than " + std::to_string(kLongestScript >> 20) + " MiB, which no input script needs";
        return nullptr;
    }
    std::unique_ptr<InputScript> script = InputScript::Parse(std::move(text), clockStart, screenWidth, screenHeight, error);
    if (!script) error = path + ": " + error;
    return script;
}

}  // namespace platform
