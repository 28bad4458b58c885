// The pop-up windows (form, help, yes/no prompt): each keeps the cells it covers in its
// own save area and the caller's window and cursor, and gives both back when it closes.
#pragma once
#include "platform/machine/conio.h"

struct popup {
  int left, top, right, bottom;  // the absolute rectangle it covers and works in
  char *buff;                    // its save area: two bytes for each cell covered
  pc::text_info under;           // the caller's window, attribute and cursor at opening
};

// The save area a rectangle needs.
constexpr int popup_bytes(int left, int top, int right, int bottom) {
  return (right - left + 1) * (bottom - top + 1) * 2;
}

void qpopup_open(popup *p);
void qpopup_close(popup *p);
