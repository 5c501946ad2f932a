// The saver window procedure and the colony's seeding and cull.
#include "colony/lifecycle.h"

#include "colony/colony.h"
#include "colony/random.h"
#include "settings/resource_texts.h"
#include "settings/settings.h"
#include "shell/input_watch.h"

LifecycleState Lifecycle = {};

namespace {

// The cull's merge buffer: static, so the cull allocates nothing.
Creature CullScratch[CreatureTableSize];

void ReadScreenSize() {
    HWND desktop = GetDesktopWindow();
    HDC dc = GetDC(desktop);
    Lifecycle.ScreenWidth = GetDeviceCaps(dc, HORZRES);
    Lifecycle.ScreenHeight = GetDeviceCaps(dc, VERTRES);
    ReleaseDC(desktop, dc);
}

// Creation raises Sustenance once; the first seeding lowers it back.
void RaiseSustenance() {
    int s = Settings.Sustenance;
    Settings.Sustenance = static_cast<int16_t>(s > 100 ? s + s / 100 : s + 1);
}

void LowerSustenance() {
    int s = Settings.Sustenance;
    if (s > 100) {
        Settings.Sustenance = static_cast<int16_t>(s - s / 100);
    } else if (s > 0) {
        Settings.Sustenance = static_cast<int16_t>(s - 1);
    }
}

void StartColony(HWND window) {
    LoadResourceTexts();
    LoadSettings();
    ReadScreenSize();
    SeedRandom(LOWORD(GetCurrentTime()));
    Colony.SteeredCount = static_cast<int16_t>(Settings.MaxQuorls / 10);
    RaiseSustenance();
    PostMessage(window, ReseedRequest, 0, 0);
    Lifecycle.StepTimer = SetTimer(window, StepTimerId, StepPeriod, nullptr);
    Lifecycle.CullTimer = SetTimer(window, CullTimerId, CullPeriod, nullptr);
}

void StopTimers(HWND window) {
    if (Lifecycle.StepTimer) KillTimer(window, StepTimerId);
    if (Lifecycle.CullTimer) KillTimer(window, CullTimerId);
}

// Stable: equal energies keep their order, so every run is reproducible.
void SortByEnergyDescending(Creature* table, int count) {
    for (int width = 1; width < count; width *= 2) {
        for (int left = 0; left < count; left += 2 * width) {
            int middle = left + width < count ? left + width : count;
            int right = left + 2 * width < count ? left + 2 * width : count;
            int i = left, j = middle, k = left;
            while (i < middle && j < right) {
                CullScratch[k++] = table[j].energy > table[i].energy ? table[j++] : table[i++];
            }
            while (i < middle) CullScratch[k++] = table[i++];
            while (j < right) CullScratch[k++] = table[j++];
        }
        for (int k = 0; k < count; ++k) table[k] = CullScratch[k];
    }
}

}  // namespace

LRESULT SCREENSAVERPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        StartColony(window);
        break;
    case WM_DESTROY:
        StopTimers(window);
        break;
    case WM_ERASEBKGND:
        return 0;  // the screen image under the window stays visible
    case WM_TIMER:
        if (wParam == StepTimerId) {
            AdvanceColony(window);
        } else {
            CullColony();
        }
        break;
    case ReseedRequest:
        SeedColony(window);
        break;
    default:
        break;
    }
    return DefaultSaverProc(window, message, wParam, lParam);
}

void SeedColony(HWND window) {
    HDC dc = GetDC(window);
    for (int16_t x = 0; x < 6; ++x) {
        for (int16_t y = 0; y < 6; ++y) SetPixel(dc, x, y, 0);
    }
    LowerSustenance();
    Colony.ColonySize = 1;
    int x = 0, y = 0;
    for (int attempt = 0; attempt < 10; ++attempt) {
        x = (Lifecycle.ScreenWidth / 100) * (NextRandom() % 100) + 50;
        y = (Lifecycle.ScreenHeight / 100) * (NextRandom() % 100) + 50;
        if (GetPixel(dc, static_cast<int16_t>(x), static_cast<int16_t>(y)) != 0) break;  // off-screen counts as not black
    }
    Creature& seed = Colony.Table[0];
    seed.x = static_cast<int16_t>(x);
    seed.y = static_cast<int16_t>(y);
    seed.dx = static_cast<int16_t>(NextRandom() % 3);
    seed.dy = static_cast<int16_t>(NextRandom() % 3);
    seed.energy = 20 * static_cast<int32_t>(Settings.Sustenance);
    seed.trailColor = 0;
    ReleaseDC(window, dc);
}

void CullColony() {
    if ((Settings.MaxQuorls / 5) * 4 >= Colony.ColonySize) return;
    SortByEnergyDescending(Colony.Table, Colony.ColonySize);
    Colony.ColonySize = static_cast<int16_t>(Colony.ColonySize - Colony.ColonySize / 5);
}
