// Profile text: a line-by-line reading that never fails on damaged input and
// an edit that splices only the bytes of the one key it changes.
#include "platform/profile/profile_text.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace platform {
namespace {

enum class LineKind { Other, Blank, Comment, Section, Key };

// One line of the text: its content and its terminator ("\n", "\r\n", a bare "\r", or none at the end).
struct Line {
    std::size_t begin = 0;
    std::size_t contentEnd = 0;
    std::size_t end = 0;
};

struct LineMeaning {
    LineKind kind = LineKind::Other;
    std::string_view name;        // section or key name, trimmed
    std::size_t valueBegin = 0;   // offset in the content where the value's bytes start
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Where the lines start: after a UTF-8 byte-order mark, which other editors write and an edit keeps.
std::size_t FirstLine(std::string_view text) { return text.substr(0, 3) == kByteOrderMark ? 3 : 0; }

// Steps through the text's lines; a line that runs to the end without a terminator is a line too.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text), position_(FirstLine(text)) {}

    bool Next(Line& line) {
        if (position_ >= text_.size()) return false;
        line.begin = position_;
        std::size_t newline = text_.find_first_of("\r\n", position_);
        line.contentEnd = newline == std::string_view::npos ? text_.size() : newline;
        line.end = newline == std::string_view::npos ? text_.size() : newline + 1;
        if (newline != std::string_view::npos && text_[newline] == '\r' && line.end < text_.size() &&
            text_[line.end] == '\n') {
            ++line.end;
        }
        position_ = line.end;
        return true;
    }

    std::string_view Content(const Line& line) const {
        return text_.substr(line.begin, line.contentEnd - line.begin);
    }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

LineMeaning Classify(std::string_view content) {
    LineMeaning meaning;
    std::string_view trimmed = TrimProfileBlanks(content);
    if (trimmed.empty()) {
        meaning.kind = LineKind::Blank;
    } else if (trimmed.front() == ';') {
        meaning.kind = LineKind::Comment;
    } else if (trimmed.front() == '[') {
        // A header missing its ']' still opens a section, so the keys under it never leak into the one before.
        std::size_t close = trimmed.find(']', 1);
        meaning.kind = LineKind::Section;
        meaning.name = TrimProfileBlanks(
            trimmed.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    } else if (std::size_t equals = content.find('='); equals != std::string_view::npos) {
        meaning.name = TrimProfileBlanks(content.substr(0, equals));
        if (!meaning.name.empty()) {
            meaning.kind = LineKind::Key;
            meaning.valueBegin = equals + 1;
            while (meaning.valueBegin < content.size() && IsBlank(content[meaning.valueBegin])) ++meaning.valueBegin;
        }
    }
    return meaning;
}

// The file's own line end, from its first line; LF for a file that has none yet.
std::string_view LineEnding(std::string_view text) {
    std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos || text[end] == '\n') return "\n";
    return end + 1 < text.size() && text[end + 1] == '\n' ? "\r\n" : "\r";
}

// Where the first matching section and its matching keys sit in the text.
struct SectionLayout {
    bool found = false;
    Line anchor;                 // a new key goes after this line: the section's last key, else its header
    std::vector<Line> keyLines;  // every line of the section that sets the key, in order
    Line lastLine;               // the text's last line, whatever section it is in
    bool hasLines = false;
};

SectionLayout Locate(std::string_view text, std::string_view section, std::string_view key) {
    SectionLayout layout;
    LineCursor cursor(text);
    Line line;
    bool inside = false;
    while (cursor.Next(line)) {
        layout.lastLine = line;
        layout.hasLines = true;
        LineMeaning meaning = Classify(cursor.Content(line));
        if (meaning.kind == LineKind::Section) {
            inside = !layout.found && ProfileNamesEqual(meaning.name, section);
            if (inside) {
                layout.found = true;
                layout.anchor = line;
            }
        } else if (inside && meaning.kind == LineKind::Key) {
            layout.anchor = line;
            if (ProfileNamesEqual(meaning.name, key)) layout.keyLines.push_back(line);
        }
    }
    return layout;
}

// Ends the text's unterminated last line; a bare '\r' already ends one.
void TerminateLastLine(std::string& out, std::string_view text, const Line& line, std::string_view eol) {
    if (line.end > line.begin && (text[line.end - 1] == '\n' || text[line.end - 1] == '\r')) return;
    out.append(eol);
}

void AppendEntry(std::string& out, std::string_view key, std::string_view value, std::string_view eol) {
    out.append(key);
    out.push_back('=');
    out.append(value);
    out.append(eol);
}

}  // namespace

unsigned char FoldProfileByte(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<unsigned char>(c - 0x20);
    return c;
}

unsigned char LowerProfileByte(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<unsigned char>(c + 0x20);
    return c;
}

bool ProfileNamesEqual(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return FoldProfileByte(static_cast<unsigned char>(x)) == FoldProfileByte(static_cast<unsigned char>(y));
           });
}

std::string LowerProfileName(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(LowerProfileByte(static_cast<unsigned char>(c)));
    return lower;
}

std::string_view TrimProfileBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<std::string_view> FindProfileValue(std::string_view text, std::string_view section,
                                                 std::string_view key) {
    LineCursor cursor(text);
    Line line;
    bool inside = false;
    while (cursor.Next(line)) {
        std::string_view content = cursor.Content(line);
        LineMeaning meaning = Classify(content);
        if (meaning.kind == LineKind::Section) {
            if (inside) return std::nullopt;  // only the first matching section counts
            inside = ProfileNamesEqual(meaning.name, section);
        } else if (inside && meaning.kind == LineKind::Key && ProfileNamesEqual(meaning.name, key)) {
            return TrimProfileBlanks(content.substr(meaning.valueBegin));
        }
    }
    return std::nullopt;
}

bool IsWritableProfileEntry(std::string_view section, std::string_view key, std::optional<std::string_view> value) {
    auto breaksLine = [](std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; };
    if (section.empty() || breaksLine(section) || section.find(']') != std::string_view::npos) return false;
    if (key.empty() || breaksLine(key) || key.find('=') != std::string_view::npos) return false;
    if (key.front() == '[' || key.front() == ';') return false;
    return !value || !breaksLine(*value);
}

bool EditProfileText(std::string_view text, std::string_view section, std::string_view key,
                     std::optional<std::string_view> value, std::string& edited) {
    SectionLayout layout = Locate(text, section, key);
    std::string_view eol = LineEnding(text);
    edited.clear();
    edited.reserve(text.size() + section.size() + key.size() + (value ? value->size() : 0) + 16);

    if (!value) {
        if (layout.keyLines.empty()) return false;
        std::size_t kept = 0;
        for (const Line& line : layout.keyLines) {
            edited.append(text.substr(kept, line.begin - kept));
            kept = line.end;
        }
        edited.append(text.substr(kept));
        return true;
    }

    if (!layout.keyLines.empty()) {
        const Line& line = layout.keyLines.front();
        LineMeaning meaning = Classify(text.substr(line.begin, line.contentEnd - line.begin));
        std::size_t valueStart = line.begin + meaning.valueBegin;
        if (text.substr(valueStart, line.contentEnd - valueStart) == *value) return false;
        edited.append(text.substr(0, valueStart));
        edited.append(*value);
        edited.append(text.substr(line.contentEnd));
        return true;
    }

    if (layout.found) {
        const Line& anchor = layout.anchor;
        edited.append(text.substr(0, anchor.end));
        TerminateLastLine(edited, text, anchor, eol);
        AppendEntry(edited, key, *value, eol);
        edited.append(text.substr(anchor.end));
        return true;
    }

    edited.append(text);
    if (layout.hasLines) {
        const Line& last = layout.lastLine;
        TerminateLastLine(edited, text, last, eol);
        bool lastBlank = TrimProfileBlanks(text.substr(last.begin, last.contentEnd - last.begin)).empty();
        if (!lastBlank) edited.append(eol);  // a blank line between sections
    }
    edited.push_back('[');
    edited.append(section);
    edited.push_back(']');
    edited.append(eol);
    AppendEntry(edited, key, *value, eol);
    return true;
}

// As the 16-bit platform read a present value: blanks, an optional sign, decimal digits, and
// whatever follows ignored; no digits at all (an empty value too) reads 0. Out-of-range values
// saturate to the ends of the signed 16-bit range.
int16_t ParseProfileInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        magnitude = std::min(magnitude * 10 + (text[i] - '0'), 100000L);
    long value = std::clamp(negative ? -magnitude : magnitude, -32768L, 32767L);
    return static_cast<int16_t>(value);
}

}  // namespace platform
