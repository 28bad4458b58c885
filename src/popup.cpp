// Opening and closing a pop-up window over whatever the caller shows, so that a pop-up
// need not know who opened it.
#include "popup.h"

using namespace pc;

// Keeps the caller's state and the cells under the pop-up, then makes its rectangle the
// active window.
void qpopup_open(popup *p) {
  gettextinfo(&p->under);
  pc::gettext(p->left, p->top, p->right, p->bottom, p->buff);
  window(p->left, p->top, p->right, p->bottom);
}

// Puts the cells back and gives the caller its window and cursor. The colours stay as the
// pop-up left them: every routine sets its own before it writes.
void qpopup_close(popup *p) {
  window(p->under.winleft, p->under.wintop, p->under.winright, p->under.winbottom);
  puttext(p->left, p->top, p->right, p->bottom, p->buff);
  gotoxy(p->under.curx, p->under.cury);
}
