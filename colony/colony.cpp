// The tick. Energies are computed in uint32_t and positions and counts in int,
// then converted back, so every overflow wraps (modulo 2^32 or 2^16) without
// undefined behaviour. The tick allocates nothing.
#include "colony/colony.h"

#include "colony/random.h"
#include "settings/settings.h"

ColonyState Colony = {};

namespace {

int32_t AddEnergy(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t SubtractEnergy(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

int16_t Wrap16(int v) {
    return static_cast<int16_t>(v);
}

// The weights count as unsigned 16-bit, so the gain is a sum of non-negative products.
uint32_t Gain(const SettingsValues& settings, ColorRef p) {
    uint32_t red = p & 0xFF;
    uint32_t green = (p >> 8) & 0xFF;
    uint32_t blue = p >> 16;  // the blue byte for any real colour
    return red * static_cast<uint16_t>(settings.Red) + green * static_cast<uint16_t>(settings.Green) +
           blue * static_cast<uint16_t>(settings.Blue);
}

// All random choices of one creature in one tick come from its one draw.
struct Choices {
    int a, b, e, f;
};

// The four choices of every draw, two bits each: a look-up is cheaper than four divisions by 3.
struct ChoiceTable {
    uint8_t packed[32768];
};

constexpr ChoiceTable MakeChoiceTable() {
    ChoiceTable table{};
    for (unsigned r = 0; r < 32768; ++r) {
        table.packed[r] = static_cast<uint8_t>(r % 3 | (r >> 2) % 3 << 2 | (r >> 4) % 3 << 4 | (r >> 6) % 3 << 6);
    }
    return table;
}

constexpr ChoiceTable Choice = MakeChoiceTable();

Choices ChoicesOf(unsigned r) {
    unsigned packed = Choice.packed[r];
    return {static_cast<int>(packed & 3), static_cast<int>(packed >> 2 & 3), static_cast<int>(packed >> 4 & 3),
            static_cast<int>(packed >> 6)};
}

void Move(Creature& c, int place, int steered, int a, int b) {
    if (place < steered) {
        c.x = Wrap16(c.x + a + c.dx - 2);
        c.y = Wrap16(c.y + b + c.dy - 2);
    } else {
        c.x = Wrap16(c.x + a - 1);
        c.y = Wrap16(c.y + b - 1);
    }
}

// Feeds, turns and paints the trail; returns whether the creature died.
bool FeedAndTrail(HDC dc, const SettingsValues& settings, Creature& c, int e, int f) {
    ColorRef p = GetPixel(dc, c.x, c.y);
    if (p == CLR_INVALID) {  // walked off the screen
        c.energy = 0;
        return true;
    }
    int32_t gain = static_cast<int32_t>(Gain(settings, p));
    int32_t sustenance = settings.Sustenance;
    c.energy = SubtractEnergy(AddEnergy(c.energy, gain), sustenance);
    if (c.energy <= 0) return true;
    if (gain <= sustenance) {  // the meal did not cover the cost of living
        c.dx = static_cast<int16_t>(e);
        c.dy = static_cast<int16_t>(f);
    }
    if (p != 0) SetPixel(dc, c.x, c.y, c.trailColor);
    return false;
}

// The newborn's codes are a - 1, b - 1; the parent's codes are added without the - 1.
void GiveBirth(HDC dc, const SettingsValues& settings, Creature& parent, int place, int a, int b) {
    Creature& child = Colony.Table[place];
    child.dx = Wrap16(a - 1);
    child.dy = Wrap16(b - 1);
    child.x = Wrap16(parent.x + parent.dx + child.dx);
    child.y = Wrap16(parent.y + parent.dy + child.dy);
    child.energy = AddEnergy(settings.Sustenance, settings.Sustenance);
    child.trailColor = 0;
    if (settings.BirthColor != 0) SetPixel(dc, parent.x, parent.y, BirthMarkColor);
    parent.energy = SubtractEnergy(parent.energy, settings.BabyLevel / 2);
}

// How many places ahead the tick asks for pixels: about one memory access's latency at its pace.
constexpr int PrefetchAhead = 12;
constexpr RandomJump AheadJump = JumpOver(PrefetchAhead);
constexpr RandomJump TwiceAheadJump = JumpOver(2 * PrefetchAhead);

// The creature PrefetchAhead places on will move by the draw it is due, so its pixel can be asked for now.
void PrefetchItsPixel(HDC dc, DWORD random, int place, int steered, int n) {
    if (place >= n) return;
    // The table line of the draw due PrefetchAhead places later still: after a sleep the table is out of cache.
    __builtin_prefetch(&Choice.packed[PeekRandom(random, TwiceAheadJump)]);
    Creature ahead = Colony.Table[place];
    Choices r = ChoicesOf(PeekRandom(random, AheadJump));
    Move(ahead, place, steered, r.a, r.b);
    PrefetchPixel(dc, ahead.x, ahead.y);
}

void PaintStatusMark(HDC dc) {
    ColorRef color = Colony.ColonySize < Settings.MaxQuorls ? RoomLeftColor : ColonyFullColor;
    SetPixel(dc, 0, 0, color);
    SetPixel(dc, 0, 1, color);
    SetPixel(dc, 1, 0, color);
    SetPixel(dc, 1, 1, color);
}

}  // namespace

void AdvanceColony(HWND window) {
    HDC dc = GetDC(window);
    int births = 0;
    int deaths = 0;
    int n = Colony.ColonySize;
    // Copies for the loop: the creatures' 16-bit stores could be to these as far as the compiler knows.
    const SettingsValues settings = Settings;
    const int steered = Colony.SteeredCount;
    DWORD random = Random.State;
    for (int j = 0; j < n; ++j) {
        Creature& c = Colony.Table[j];
        Choices r = ChoicesOf(NextRandomOf(random));
        PrefetchItsPixel(dc, random, j + PrefetchAhead, steered, n);
        Move(c, j, steered, r.a, r.b);
        bool died = FeedAndTrail(dc, settings, c, r.e, r.f);
        Colony.DiedThisTick[j] = died;
        deaths += died ? 1 : 0;
        if (n + births < settings.MaxQuorls && c.energy > settings.BabyLevel) {
            GiveBirth(dc, settings, c, n + births, r.a, r.b);
            ++births;
        }
    }
    Random.State = random;
    if (deaths > 0) RemoveDeadCreatures(dc, Wrap16(n), Wrap16(n + births));
    Colony.ColonySize = Wrap16(n + births - deaths);
    PaintStatusMark(dc);
    ReleaseDC(window, dc);
    if (Colony.ColonySize == 0) PostMessage(window, WM_USER, 0, 0);
}

void RemoveDeadCreatures(HDC dc, int16_t n, int16_t count) {
    int kept = 0;
    while (kept < n && !Colony.DiedThisTick[kept]) ++kept;  // the places before the first dead stay put
    int dead = 0;
    // A third of the colony dies in a typical tick, so the places are closed up without a branch.
    for (int j = kept; j < n; ++j) {
        int dies = Colony.DiedThisTick[j];
        Colony.Graves[dead] = {Colony.Table[j].x, Colony.Table[j].y};
        dead += dies;
        Colony.Table[kept] = Colony.Table[j];
        kept += 1 - dies;
    }
    for (int j = n; j < count; ++j) Colony.Table[kept++] = Colony.Table[j];
    if (Settings.DeathColor == 0) return;
    for (int i = 0; i < dead; ++i) SetPixel(dc, Colony.Graves[i].x, Colony.Graves[i].y, DeathMarkColor);
}
