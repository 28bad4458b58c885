// Colour, cursor, box and key helpers of the screen kit.
#pragma once

#include "platform/machine/keys.h"  // the codes qgetkey gives for the extended keys

void qscolor(int f, int b);
void qfcolor(int f);
void qbcolor(int b);
// The cursor as a line (on), a half block (insert mode) or hidden (off).
void cursor_on();
void cursor_ins();
void cursor_off();
void qboxone(int x1, int y1, int x2, int y2, int f1, int b1);
void qboxtwo(int x1, int y1, int x2, int y2, int f1, int b1);
void qbox1_2(int x1, int y1, int x2, int y2, int f1, int b1);
void qbox2_1(int x1, int y1, int x2, int y2, int f1, int b1);
int qgetkey();
