// Key codes of the keys that DOS reports as 0 and then a scan code: 256 + the scan code,
// as qgetkey gives them to the program and the terminal input decoder makes them. An
// ordinary key is its character (Backspace 8, Tab 9, Enter 13, Esc 27).
#pragma once

namespace pc::key {
constexpr int F1 = 256 + 59, F2 = 256 + 60, F3 = 256 + 61, F4 = 256 + 62, F5 = 256 + 63, F6 = 256 + 64,
              F7 = 256 + 65, F8 = 256 + 66, F9 = 256 + 67, F10 = 256 + 68;
constexpr int HOME = 256 + 71, UP = 256 + 72, PGUP = 256 + 73, LEFT = 256 + 75, RIGHT = 256 + 77,
              END = 256 + 79, DOWN = 256 + 80, PGDN = 256 + 81, INS = 256 + 82, DEL = 256 + 83;
// Keys that no command of the program handles, with the codes DOS gives them.
constexpr int CTRL_SPACE = 256 + 3, SHIFT_TAB = 256 + 15, F11 = 256 + 133, F12 = 256 + 134;
// A key the terminal sent that has no code of DOS's.
constexpr int UNKNOWN = 256 + 255;
}  // namespace pc::key
