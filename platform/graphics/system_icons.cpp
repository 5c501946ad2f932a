// The system icons are drawn once, at first use, into 16-colour rows: a disc
// with a black rim and a dark grey shadow, and a symbol stamped on it.
#include "platform/graphics/system_icons.h"

#include <array>
#include <string>

namespace platform {
namespace {

// Builds five 32 x 32 icons as rows of text, one palette character per pixel with '.' for
// transparent, and looks them up by id. Each icon is painted back to front on its own canvas,
// later shapes overwriting earlier ones, and then finished into an entry that refers to the
// canvas's rows. The first lookup builds all five, and they stay in place for the rest of the
// program, so returned entries remain valid.
constexpr int kSize = 32;
// An 11-wide symbol stamped at kCentre - 5 covers columns 9 to 19, with 14 in the middle.
constexpr int kCentre = 14;  // discs are centred on a pixel so odd-width symbols sit exactly in the middle

// entry refers to rows, and rows point into text, so a finished canvas must stay where it is: a
// copy's pointers would still lead to the original.
struct Canvas {
    std::array<std::string, kSize> text;
    std::array<const char*, kSize> rows{};
    IconEntry entry{};

    Canvas() { text.fill(std::string(kSize, '.')); }
    // Cells outside the canvas are dropped, so shapes may overhang its edge.
    void Put(int x, int y, char c) {
        if (x >= 0 && x < kSize && y >= 0 && y < kSize) text[y][x] = c;
    }
    void Disc(int cx, int cy, double radius, char c) {
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                double dx = x - cx;
                double dy = y - cy;
                if (dx * dx + dy * dy <= radius * radius) Put(x, y, c);
            }
        }
    }
    // Marked cells of a small picture, its top-left at (left, top).
    void Stamp(int left, int top, std::initializer_list<const char*> picture, char c) {
        // Cells other than '#' are skipped and keep what is under them, so the blank rows in a
        // picture show the disc's face.
        int y = top;
        for (const char* line : picture) {
            for (int x = 0; line[x] != '\0'; ++x) {
                if (line[x] == '#') Put(left + x, y, c);
            }
            ++y;
        }
    }
    // Call this once the drawing is done; it collects the row pointers before the entry that
    // exposes them.
    const IconEntry& Finish(WORD id) {
        for (int i = 0; i < kSize; ++i) rows[i] = text[i].c_str();
        entry = IconEntry{id, rows.data(), kSize, kSize};
        return entry;
    }
};

// Shadow, black rim and face of the round icons.
void RoundBase(Canvas& canvas, char face) {
    // Order matters, as each disc covers the one before. The rim's disc reaches 13 pixels from the
    // centre, columns 1 to 27, and the face 12, columns 2 to 26, which leaves one black pixel at
    // each side. The shadow, two pixels down and right, shows only beyond the rim.
    canvas.Disc(kCentre + 2, kCentre + 2, 13.4, '8');
    canvas.Disc(kCentre, kCentre, 13.4, '0');
    canvas.Disc(kCentre, kCentre, 12.4, face);
}

void DrawHand(Canvas& canvas) {
    RoundBase(canvas, '9');
    // A white X of two thick diagonals.
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            int dx = x - kCentre;
            int dy = y - kCentre;
            // Keeps the X in a 13 x 13 square, columns and rows 8 to 20. Each diagonal is three
            // pixels wide in a row, less where the square cuts it.
            if (dx < -6 || dx > 6 || dy < -6 || dy > 6) continue;
            if (dx - dy >= -1 && dx - dy <= 1) canvas.Put(x, y, 'f');
            if (dx + dy >= -1 && dx + dy <= 1) canvas.Put(x, y, 'f');
        }
    }
}

void DrawExclamation(Canvas& canvas) {
    RoundBase(canvas, 'b');
    canvas.Stamp(kCentre - 2, 5,
                 {".###.", "#####", "#####", "#####", "#####", ".###.", ".###.", ".###.", ".###.", ".###.", "..#..",
                  ".....", ".....", ".###.", "#####", "#####", ".###."},
                 '0');
}

void DrawQuestion(Canvas& canvas) {
    RoundBase(canvas, 'f');
    canvas.Stamp(kCentre - 5, 5,
                 {"...#####...", "..#######..", ".###...###.", ".##.....###", "........###", ".......###.",
                  "......###..", ".....###...", ".....###...", ".....###...", "...........", "...........",
                  ".....###...", ".....###...", ".....###..."},
                 '4');
}

void DrawAsterisk(Canvas& canvas) {
    RoundBase(canvas, 'f');
    canvas.Stamp(kCentre - 3, 5,
                 {"..###..", "..###..", "..###..", ".......", ".......", "#####..", "..###..", "..###..", "..###..",
                  "..###..", "..###..", "..###..", "..###..", "#######"},
                 'c');
}

// A little window: black outline, blue title bar with its system-menu box, white inside.
void DrawApplication(Canvas& canvas) {
    for (int y = 4; y <= 27; ++y) {
        for (int x = 2; x <= 29; ++x) {
            // Row 9 counts as an edge too: it is the black line between the title bar in rows 5 to
            // 8 and the white inside.
            bool edge = y == 4 || y == 27 || x == 2 || x == 29 || y == 9;
            char c = edge ? '0' : (y < 9 ? '4' : 'f');
            // Replaces the bar's left end: columns 3 to 6 become the box and column 7 its black
            // divider.
            if (y > 4 && y < 9 && x > 2 && x < 8) c = x == 7 ? '0' : '7';
            canvas.Put(x, y, c);
        }
    }
    for (int x = 4; x <= 5; ++x) canvas.Put(x, 6, 'f');
    // The shadow lies just outside the outline, in column 30 and row 28, and starts two pixels in
    // from the top and left corners so that it looks cast down and right.
    for (int y = 6; y <= 28; ++y) canvas.Put(30, y, '8');
    for (int x = 4; x <= 30; ++x) canvas.Put(x, 28, '8');
}

struct SystemIcons {
    Canvas hand, exclamation, question, asterisk, application;
    SystemIcons() {
        DrawHand(hand);
        hand.Finish(IDI_HAND);
        DrawExclamation(exclamation);
        exclamation.Finish(IDI_EXCLAMATION);
        DrawQuestion(question);
        question.Finish(IDI_QUESTION);
        DrawAsterisk(asterisk);
        asterisk.Finish(IDI_ASTERISK);
        DrawApplication(application);
        application.Finish(IDI_APPLICATION);
    }
};

const SystemIcons& Icons() {
    // A function-local static is constructed on the first call only, even if several threads
    // arrive together.
    static const SystemIcons icons;
    return icons;
}

}  // namespace

// Returns null for an id that is not one of the five, so a caller can tell it from a system icon.
const IconEntry* FindSystemIcon(WORD idi) {
    const SystemIcons& icons = Icons();
    switch (idi) {
        case IDI_HAND: return &icons.hand.entry;
        case IDI_EXCLAMATION: return &icons.exclamation.entry;
        case IDI_QUESTION: return &icons.question.entry;
        case IDI_ASTERISK: return &icons.asterisk.entry;
        case IDI_APPLICATION: return &icons.application.entry;
        default: return nullptr;
    }
}

// Falls back to the application icon for an unknown id, so there is always an entry to draw.
const IconEntry& SystemIcon(WORD idi) {
    const IconEntry* icon = FindSystemIcon(idi);
    return icon ? *icon : Icons().application.entry;
}

}  // namespace platform
