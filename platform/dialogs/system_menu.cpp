// System menus: a window's own copy of the standard menu, made when it is
// first asked for, whose items can be greyed; reverting restores the standard
// menu. The dialog manager reads the Close item before acting on SC_CLOSE.
#include <algorithm>
#include <map>
#include <vector>

#include "platform/dialogs/dialog_manager.h"

namespace platform {

namespace {

constexpr HMENU kFirstMenu = 0x3000;
constexpr UINT kStateMask = MF_GRAYED | MF_DISABLED;

struct SystemMenu {
    HWND window = 0;  // 0 once the window let go of its copy
    std::map<UINT, UINT> items;  // command -> MF_ state
};

struct SystemMenuTable {
    std::vector<SystemMenu> menus;  // menu handle = kFirstMenu + index
};

SystemMenuTable table;  // one per desktop; a new desktop drops it

std::map<UINT, UINT> StandardItems() {
    std::map<UINT, UINT> items;
    for (UINT command : {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE, SC_TASKLIST})
        items[command] = MF_ENABLED;
    return items;
}

SystemMenu* MenuOfWindow(HWND window) {
    for (SystemMenu& menu : table.menus) {
        if (menu.window == window && window != 0) return &menu;
    }
    return nullptr;
}

SystemMenu* MenuOfHandle(HMENU handle) {
    if (handle < kFirstMenu || static_cast<std::size_t>(handle - kFirstMenu) >= table.menus.size()) return nullptr;
    SystemMenu& menu = table.menus[handle - kFirstMenu];
    return menu.window == 0 ? nullptr : &menu;
}

// Copies of windows that are gone are let go, so a later window with a reused handle starts afresh.
void DropMenusOfDestroyedWindows() {
    for (SystemMenu& menu : table.menus) {
        if (menu.window != 0 && FindWindow(menu.window) == nullptr) ForgetSystemMenu(menu.window);
    }
}

}  // namespace

bool SystemCloseGreyed(HWND window) {
    SystemMenu* menu = MenuOfWindow(window);
    if (menu == nullptr) return false;
    auto item = menu->items.find(SC_CLOSE);
    return item != menu->items.end() && (item->second & kStateMask) != 0;
}

void ForgetSystemMenu(HWND window) {
    if (SystemMenu* menu = MenuOfWindow(window)) {
        menu->window = 0;
        menu->items.clear();
    }
}

void ResetSystemMenus() { table = {}; }

}  // namespace platform

using namespace platform;

HMENU GetSystemMenu(HWND window, BOOL revert) {
    DropMenusOfDestroyedWindows();
    if (FindWindow(window) == nullptr) return 0;
    SystemMenu* menu = MenuOfWindow(window);
    if (revert != 0) {
        if (menu != nullptr) menu->items = StandardItems();
        return 0;
    }
    if (menu == nullptr) {
        table.menus.push_back({window, StandardItems()});
        menu = &table.menus.back();
    }
    return static_cast<HMENU>(kFirstMenu + (menu - table.menus.data()));
}

BOOL EnableMenuItem(HMENU handle, UINT id, UINT flags) {
    SystemMenu* menu = MenuOfHandle(handle);
    if (menu == nullptr) return -1;
    auto item = menu->items.find(id);
    if (item == menu->items.end()) return -1;
    UINT previous = item->second;
    item->second = flags & kStateMask;
    return static_cast<BOOL>(previous);
}
