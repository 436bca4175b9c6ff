// The keys of the library's key array, by the keysym that xkbcommon gives for a key.
#include <allegro.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <iterator>

#include "platform.h"

// keysym, scancode: the keys that are not letters or digits.
constexpr struct {
  // cppcheck-suppress unusedStructMember ; read through the iterator that find_if returns
  unsigned keysym;
  // cppcheck-suppress unusedStructMember
  int scancode;
} KEYS[] = {
    {XKB_KEY_Escape, KEY_ESC},       {XKB_KEY_Left, KEY_LEFT},         {XKB_KEY_Right, KEY_RIGHT},
    {XKB_KEY_Up, KEY_UP},            {XKB_KEY_Down, KEY_DOWN},         {XKB_KEY_Return, KEY_ENTER},
    {XKB_KEY_KP_Enter, KEY_ENTER_PAD}, {XKB_KEY_space, KEY_SPACE},     {XKB_KEY_Tab, KEY_TAB},
    {XKB_KEY_BackSpace, KEY_BACKSPACE}, {XKB_KEY_Delete, KEY_DEL},     {XKB_KEY_Insert, KEY_INSERT},
    {XKB_KEY_Home, KEY_HOME},        {XKB_KEY_End, KEY_END},           {XKB_KEY_Prior, KEY_PGUP},
    {XKB_KEY_Next, KEY_PGDN},        {XKB_KEY_Shift_L, KEY_LSHIFT},    {XKB_KEY_Shift_R, KEY_RSHIFT},
    {XKB_KEY_Control_L, KEY_LCONTROL}, {XKB_KEY_Control_R, KEY_RCONTROL}, {XKB_KEY_Alt_L, KEY_ALT},
    {XKB_KEY_Alt_R, KEY_ALTGR},      {XKB_KEY_ISO_Level3_Shift, KEY_ALTGR}, {XKB_KEY_Super_L, KEY_LWIN},
    {XKB_KEY_Super_R, KEY_RWIN},     {XKB_KEY_Menu, KEY_MENU},         {XKB_KEY_Pause, KEY_PAUSE},
    {XKB_KEY_KP_Left, KEY_4_PAD},    {XKB_KEY_KP_Right, KEY_6_PAD},    {XKB_KEY_KP_Up, KEY_8_PAD},
    {XKB_KEY_KP_Down, KEY_2_PAD},
};

// Letters of either case, digits and function keys by their runs; the rest by the table.
int scancode_of(unsigned keysym) {
  if (keysym >= XKB_KEY_a && keysym <= XKB_KEY_z)
    return KEY_A + static_cast<int>(keysym - XKB_KEY_a);
  if (keysym >= XKB_KEY_A && keysym <= XKB_KEY_Z)
    return KEY_A + static_cast<int>(keysym - XKB_KEY_A);
  if (keysym >= XKB_KEY_0 && keysym <= XKB_KEY_9)
    return KEY_0 + static_cast<int>(keysym - XKB_KEY_0);
  if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F12)
    return KEY_F1 + static_cast<int>(keysym - XKB_KEY_F1);
  const auto *k = std::find_if(std::begin(KEYS), std::end(KEYS), [keysym](const auto &entry) { return entry.keysym == keysym; });
  return k == std::end(KEYS) ? 0 : k->scancode;
}
