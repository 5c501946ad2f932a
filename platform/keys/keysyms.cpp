// Keysym translation: letters and digits by their unshifted symbol, the
// named keys by table, punctuation as the US layout's OEM codes.
#include "platform/keys/keysyms.h"

// Only the keysyms' numbers, which X's protocol headers name; no library of X is used.
#include <X11/keysym.h>

#include <array>
#include <utility>

namespace platform {

namespace {

constexpr WORD kVkPause = 0x13;
constexpr WORD kVkCapital = 0x14;
constexpr WORD kVkSnapshot = 0x2C;
constexpr WORD kVkNumpad0 = 0x60;
constexpr WORD kVkMultiply = 0x6A;
constexpr WORD kVkAdd = 0x6B;
constexpr WORD kVkSubtract = 0x6D;
constexpr WORD kVkDecimal = 0x6E;
constexpr WORD kVkDivide = 0x6F;
constexpr WORD kVkNumLock = 0x90;
constexpr WORD kVkScroll = 0x91;

constexpr std::array<std::pair<unsigned long, WORD>, 60> kNamedKeys{{
    {XK_Return, VK_RETURN},     {XK_KP_Enter, VK_RETURN},     {XK_Escape, VK_ESCAPE},
    {XK_Tab, VK_TAB},           {XK_ISO_Left_Tab, VK_TAB},    {XK_space, VK_SPACE},
    {XK_BackSpace, VK_BACK},    {XK_Delete, VK_DELETE},       {XK_Insert, VK_INSERT},
    {XK_Left, VK_LEFT},         {XK_Right, VK_RIGHT},         {XK_Up, VK_UP},
    {XK_Down, VK_DOWN},         {XK_Prior, VK_PRIOR},         {XK_Next, VK_NEXT},
    {XK_Home, VK_HOME},         {XK_End, VK_END},             {XK_KP_Left, VK_LEFT},
    {XK_KP_Right, VK_RIGHT},    {XK_KP_Up, VK_UP},            {XK_KP_Down, VK_DOWN},
    {XK_KP_Prior, VK_PRIOR},    {XK_KP_Next, VK_NEXT},        {XK_KP_Home, VK_HOME},
    {XK_KP_End, VK_END},        {XK_KP_Insert, VK_INSERT},    {XK_KP_Delete, VK_DELETE},
    {XK_KP_Multiply, kVkMultiply}, {XK_KP_Add, kVkAdd},       {XK_KP_Subtract, kVkSubtract},
    {XK_KP_Decimal, kVkDecimal}, {XK_KP_Divide, kVkDivide},   {XK_KP_Space, VK_SPACE},
    {XK_Shift_L, VK_SHIFT},     {XK_Shift_R, VK_SHIFT},       {XK_Control_L, VK_CONTROL},
    {XK_Control_R, VK_CONTROL}, {XK_Alt_L, VK_MENU},          {XK_Alt_R, VK_MENU},
    {XK_Meta_L, VK_MENU},       {XK_Meta_R, VK_MENU},         {XK_ISO_Level3_Shift, VK_MENU},
    {XK_Pause, kVkPause},       {XK_Caps_Lock, kVkCapital},   {XK_Print, kVkSnapshot},
    {XK_Num_Lock, kVkNumLock},  {XK_Scroll_Lock, kVkScroll},  {XK_semicolon, VK_OEM_1},
    {XK_equal, VK_OEM_PLUS},     {XK_comma, VK_OEM_COMMA},      {XK_minus, VK_OEM_MINUS},
    {XK_period, VK_OEM_PERIOD},  {XK_slash, VK_OEM_2},          {XK_grave, VK_OEM_3},
    {XK_bracketleft, VK_OEM_4},  {XK_backslash, VK_OEM_5},      {XK_bracketright, VK_OEM_6},
    {XK_apostrophe, VK_OEM_7},   {XK_KP_Equal, VK_OEM_PLUS},    {XK_less, VK_OEM_102},
}};

bool IsKeypad(unsigned long keysym) { return keysym >= XK_KP_Space && keysym <= XK_KP_9; }

}  // namespace

WORD VirtualKeyOf(unsigned long baseKeysym, unsigned long typedKeysym) {
    // Keypad keys mean digits or movement depending on Num Lock, which only the typed keysym knows.
    unsigned long keysym = IsKeypad(baseKeysym) ? typedKeysym : baseKeysym;
    if (keysym >= XK_a && keysym <= XK_z) return static_cast<WORD>('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z) return static_cast<WORD>(keysym);
    if (keysym >= XK_0 && keysym <= XK_9) return static_cast<WORD>(keysym);
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<WORD>(kVkNumpad0 + (keysym - XK_KP_0));
    if (keysym >= XK_F1 && keysym <= XK_F12) return static_cast<WORD>(VK_F1 + (keysym - XK_F1));
    for (const auto& [sym, vk] : kNamedKeys) {
        if (sym == keysym) return vk;
    }
    return 0;
}

BYTE TypedCharacter(unsigned long typedKeysym, const char* text, int length) {
    // Delete types nothing on the platform, though X spells it as DEL.
    if (length != 1 || typedKeysym == XK_Delete || typedKeysym == XK_KP_Delete) return 0;
    return static_cast<BYTE>(text[0]);
}

}  // namespace platform
