// The help engine: WinHelp opens a topic of a help file in a window of its
// own, readable and scrollable, and HELP_QUIT closes it.
#include <fstream>
#include <sstream>

#include "platform/core/failure_injection.h"
#include "platform/graphics/font.h"
#include "platform/dialogs/help_file.h"
#include "platform/core/message_queue.h"
#include "platform/core/monitors.h"
#include "platform/graphics/painter.h"
#include "platform/core/window_manager.h"

namespace platform {

namespace {

// Shows one topic at a time in a single popup window that is reused while it is open. WinHelp
// passes a request to ShowTopic, which finds and parses the file, creates the window if needed and
// stores the topic in its HelpPage. Painting wraps the text and records its full height, and
// scrolling relies on that height to know where to stop. The handle in helpEngine ties these
// together; it is set once the window is ready and cleared when the window is destroyed or help is
// quit.
constexpr const char* kHelpClass = "PlatformHelpWindow";
constexpr int kWidth = 480;
constexpr int kHeight = 360;
constexpr int kMargin = 10;

// Used both for painting the frame and for the insets stored in ShowTopic. The two must agree, or
// the client area would not match the frame drawn around it.
FrameLook HelpFrameLook(bool active) {
    FrameLook look;
    look.caption = true;
    look.sysMenu = true;
    look.modalFrame = false;
    look.border = true;
    look.active = active;
    return look;
}

struct HelpPage : WindowExtra {
    HelpTopic topic;
    int scroll = 0;      // pixels scrolled off the top
    // Zero until the first paint, which makes ScrollHelp clamp every move to 0.
    int textHeight = 0;  // height of the whole text at the last paint
    bool active = true;
};

struct HelpEngineState {
    HWND window = 0;  // the open help window, 0 when none
};

HelpEngineState helpEngine;

HelpPage* PageOf(HWND window) {
    Window* w = FindWindow(window);
    return w == nullptr ? nullptr : dynamic_cast<HelpPage*>(w->extra.get());
}

const Font& BodyFont() { return Font::Get("MS Sans Serif", 10); }

void PaintHelp(HWND handle) {
    Window* window = FindWindow(handle);
    HelpPage* page = PageOf(handle);
    if (window == nullptr || page == nullptr || !window->surface) return;
    Painter painter(*window->surface);
    Rect whole{0, 0, window->rect.Width(), window->rect.Height()};
    Rect client = painter.WindowFrame(whole, window->text, HelpFrameLook(page->active));
    painter.FillRect(client, colors::kWindow);
    const Font& body = BodyFont();
    const Font& title = Font::Get("MS Sans Serif", 12, true);
    Rect footer{client.left, client.bottom - body.Height() - 6, client.right, client.bottom};
    Rect text{client.left + kMargin, client.top + kMargin, client.right - kMargin, footer.top - 4};
    Painter inside = painter.Within(text);
    // Positions are relative to the text area, and a scroll of 50 starts the title at -50. Each
    // draw returns the height it used, so y runs down the page; the 10000 only gives wrapping
    // plenty of height.
    int y = -page->scroll;
    int width = text.Width();
    y += inside.DrawTextAligned({0, y, width, y + 10000}, page->topic.title, title, Align::Left) + body.Height() / 2;
    for (const std::string& paragraph : page->topic.paragraphs) {
        y += inside.DrawTextAligned({0, y, width, y + 10000}, paragraph, body, Align::Left) + body.Height() / 2;
    }
    // Adding the scroll back cancels the negative start, so the height is the same wherever the
    // page stands.
    page->textHeight = y + page->scroll;
    painter.FillRect(footer, colors::kFace);
    painter.HLine(footer.left, footer.right, footer.top, colors::kShadow);
    TextLook look;
    look.prefix = false;
    painter.DrawText(footer.left + kMargin, footer.top + 3, "Esc: close    Up, Down, Page Up, Page Down: scroll", body,
                     look);
}

void ScrollHelp(HWND handle, int delta) {
    HelpPage* page = PageOf(handle);
    Window* window = FindWindow(handle);
    if (page == nullptr || window == nullptr) return;
    int visible = window->ClientRect().Height() - 2 * kMargin - BodyFont().Height() - 10;
    int limit = std::max(0, page->textHeight - visible);
    // Keeps the scroll between 0 and the part that does not fit: a text of 900 with 300 visible
    // stops at 600. A text shorter than the view gives a limit of 0.
    int scrolled = std::clamp(page->scroll + delta, 0, limit);
    if (scrolled == page->scroll) return;
    page->scroll = scrolled;
    Invalidate(handle);
}

void HelpKey(HWND handle, WPARAM key) {
    int line = BodyFont().Height();
    // A page is the client height less three lines, so some lines stay in view from one page to
    // the next.
    int pageStep = FindWindow(handle)->ClientRect().Height() - 3 * line;
    switch (key) {
    // Posted, not sent, so the window is closed from the message queue after this key handler has
    // returned.
    case VK_ESCAPE: PostMessage(handle, WM_CLOSE, 0, 0); break;
    case VK_UP: ScrollHelp(handle, -line); break;
    case VK_DOWN: ScrollHelp(handle, line); break;
    case VK_PRIOR: ScrollHelp(handle, -pageStep); break;
    case VK_NEXT: ScrollHelp(handle, pageStep); break;
    // The delta of about a million pixels simply overshoots; ScrollHelp clamps it to the top, or
    // to the bottom for VK_END.
    case VK_HOME: ScrollHelp(handle, -1 << 20); break;
    case VK_END: ScrollHelp(handle, 1 << 20); break;
    default: break;
    }
}

LRESULT HelpWindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        PaintHelp(handle);
        Validate(handle);
        return 0;
    case WM_KEYDOWN:
        HelpKey(handle, wParam);
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_F4) PostMessage(handle, WM_CLOSE, 0, 0);
        return 0;
    case WM_NCACTIVATE:
        if (HelpPage* page = PageOf(handle)) page->active = wParam != 0;
        Invalidate(handle);
        return 1;
    case WM_DESTROY:
        // Only the window on record clears the handle, so the end of another window of this class
        // does not lose the open one.
        if (helpEngine.window == handle) helpEngine.window = 0;
        return 0;
    default:
        return DefWindowProc(handle, message, wParam, lParam);
    }
}

std::optional<HelpTopic> LoadTopic(LPCSTR file, DWORD number) {
    auto path = FindHelpFile(file);
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<HelpTopic> topics;
    std::string error;
    if (!in.good() && !in.eof()) return std::nullopt;
    // A mistake anywhere in the file makes all its topics unavailable, and the error text is
    // dropped here; the caller learns only that there is no topic.
    if (!ParseHelpFile(text.str(), topics, error)) return std::nullopt;
    for (HelpTopic& topic : topics) {
        // The first topic with the number wins if the file repeats it.
        if (topic.number == static_cast<long>(number)) return topic;
    }
    return std::nullopt;
}

bool HelpWindowOpen() {
    Window* window = FindWindow(helpEngine.window);
    // The class name is checked too, since a handle left from a window that is gone might by now
    // belong to a different one.
    return window != nullptr && window->windowClass && window->windowClass->name == kHelpClass;
}

BOOL ShowTopic(LPCSTR file, DWORD number) {
    // Loaded before any window is touched, so a failed request leaves an open help window showing
    // its old topic.
    auto topic = LoadTopic(file, number);
    if (!topic) return FALSE;
    if (!HelpWindowOpen()) {
        WindowClass helpClass;
        helpClass.name = kHelpClass;
        helpClass.procedure = HelpWindowProc;
        helpClass.cursor = kArrowCursor;
        RegisterSystemClass(helpClass);
        Rect monitor = PrimaryMonitor();
        // Centres the window: on a monitor 640 by 480 at the origin it goes to 80, 60. The max
        // keeps the top left corner on a monitor smaller than the window.
        int x = monitor.left + std::max(0, (monitor.Width() - kWidth) / 2);
        int y = monitor.top + std::max(0, (monitor.Height() - kHeight) / 2);
        HWND window = CreateWindowEx(0, kHelpClass, "Help", WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                     static_cast<int16_t>(x), static_cast<int16_t>(y), kWidth, kHeight, 0, 0, 0,
                                     nullptr);
        if (window == 0) return FALSE;
        FrameInsets insets = WindowFrameInsets(HelpFrameLook(true));
        FindWindow(window)->frame = {insets.left, insets.top, insets.right, insets.bottom};
        // Attached only after CreateWindowEx returns, so messages during creation find no page;
        // PageOf gives null then and its callers check for it.
        FindWindow(window)->extra = std::make_unique<HelpPage>();
        helpEngine.window = window;
    }
    HelpPage* page = PageOf(helpEngine.window);
    page->topic = std::move(*topic);
    page->scroll = 0;
    SetWindowText(helpEngine.window, ("Help - " + page->topic.title).c_str());
    ShowWindow(helpEngine.window, SW_SHOWNORMAL);
    Invalidate(helpEngine.window);
    return TRUE;
}

}  // namespace

// The help window of the current desktop, for tests.
HWND HelpWindow() { return HelpWindowOpen() ? helpEngine.window : 0; }

}  // namespace platform

using namespace platform;

BOOL WinHelp(HWND, LPCSTR file, UINT command, DWORD data) {
    switch (command) {
    case HELP_CONTEXT:
        // Lets a test make the call fail before any file is read.
        if (ShouldFail(Operation::WinHelp)) return FALSE;
        return ShowTopic(file, data);
    case HELP_QUIT:
        if (HelpWindowOpen()) DestroyWindow(helpEngine.window);
        // Cleared here as well as in WM_DESTROY, which covers a stale handle that no longer names
        // a help window. Quitting with no window open still succeeds.
        helpEngine.window = 0;
        return TRUE;
    default:
        return FALSE;
    }
}
