// The backend of the module process inside a guardian's shared cover (Wayland): no display
// connection at all. The screen is the guardian's shared memory, where each window's changes are
// written as they show (composed where windows overlap) and named to the guardian once a tick;
// input and the clock come as on a display, input from the guardian over the socket pair. Where the
// planes hold the platform's own pixel order, the desktop's surface lies in the plane being written, so
// the saver's window draws in place; a window shown over it keeps what it covers of the saver's pixels.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/backend.h"
#include "platform/core/desktop.h"
#include "platform/core/termination_pipe.h"
#include "platform/guardian/guardian_link.h"
#include "platform/guardian/module_board.h"
#include "platform/guardian/shared_screen.h"

namespace platform {

struct SharedCoverOptions {
    SharedCoverLink link;
    // The module's lock flag, kept current on the board for the guardian.
    std::function<bool()> inputMustStayWithSaver;
    // Readable when the flag may have changed; -1: it is asked again every few seconds.
    int lockFlagChanges = -1;
};

class SharedCoverBackend : public Backend {
public:
    // Null with a one-line reason when the guardian's screen or board cannot be mapped.
    static std::unique_ptr<SharedCoverBackend> Open(const SharedCoverOptions& options, std::string& error);
    ~SharedCoverBackend() override;

    // Tells the guardian the module has really closed, so the lock may end.
    void ModuleClosed();

    DWORD Now() override;
    WaitResult Wait(std::optional<DWORD> deadline, InputEvent* event) override;

    int ScreenWidth() override { return screen_->Width(); }
    int ScreenHeight() override { return screen_->Height(); }
    // The densest output's: snapshots and recordings keep its physical pixels.
    int Scale() const override { return screen_->Layout().scale; }
    // The outputs' parts of the screen; dialogs go to the one holding the pointer.
    MonitorLayout Monitors() override;
    void CaptureScreen(Surface& into) override;

    void WindowShown(HWND window, const TopLevelInfo& info, const Surface& pixels) override;
    void WindowHidden(HWND window) override;
    void WindowMoved(HWND window, const Rect& rect) override;
    void WindowDestroyed(HWND window) override;
    void Present(HWND window, const Surface& pixels) override;

    Point CursorPos() override { return pointer_; }
    // The compositor alone moves the pointer; the module's idea of it follows.
    void SetCursorPos(Point position) override { pointer_ = position; }
    void SetCursorVisible(bool) override {}

private:
    SharedCoverBackend() = default;
    void Recompose(const Rect& area);
    // A plane to write in: the one being written, else the other once the guardian has freed it, brought up to
    // date with the last plane's changes. False while the compositor may still read both.
    bool Drawable();
    uint32_t* Row(int y) const { return screen_->Row(drawing_, y); }
    // inPlace: the pixels are in the plane already, and are only named.
    void WritePoint(int x, int y, ColorRef color, bool inPlace);
    // The changed pixels of a window at (dx, dy) that lies wholly on the screen, in the colours they have.
    void WritePoints(const Surface& pixels, int dx, int dy, bool inPlace);
    void WriteArea(const Surface& pixels, const Rect& windowRect, const Rect& area);
    bool CoveredByAnother(HWND window, int x, int y) const;
    // The desktop's surface in the plane being written: the saver's pixels under a window shown over it are
    // kept aside while it shows, and put back when it goes or moves.
    bool InPlace(const Surface& pixels) const { return &pixels == screenSurface_; }
    void SaveUnder(HWND window, const Rect& rect);
    void RestoreUnder(HWND window);
    bool AboveScreenWindow(HWND window) const;
    uint32_t ToScreen(ColorRef color) const;
    ColorRef FromScreen(uint32_t pixel) const;
    ColorRef* PlanePixels(int plane) const { return screen_->Row(plane, 0); }
    void SendDamage();
    void ReadGuardian();

    std::shared_ptr<SharedScreen> screen_;  // kept mapped by the desktop's surface over it too
    SharedCoverLink link_;
    std::optional<ModuleBoard> board_;
    std::optional<TerminationPipe> termination_;  // SIGTERM and SIGINT end the wait
    std::map<HWND, Rect> shown_;  // the windows on the screen, where they are
    Surface* screenSurface_ = nullptr;  // the desktop's, over the plane being written; null: a copy of its own
    HWND screenWindow_ = 0;             // the window drawing on it (the saver's)
    struct Saved {
        Rect area;  // on the screen
        std::vector<ColorRef> pixels;
    };
    std::map<HWND, Saved> under_;
    bool saverShown_ = false;
    Rect recompose_;              // screen pixels to be composed again before the next wait
    std::vector<DamageRect> rects_;
    std::vector<DamagePoint> points_;
    bool damagedAll_ = false;
    int drawing_ = -1;  // the plane being written, -1 for none
    int handed_ = 0;    // the plane last handed over
    // What the plane handed over last has that the other lacks.
    std::vector<DamageRect> behindRects_;
    std::vector<DamagePoint> behindPoints_;
    bool behindAll_ = true;
    std::deque<InputEvent> events_;
    std::optional<RunEnded> ending_;
    Point pointer_;
};

}  // namespace platform
