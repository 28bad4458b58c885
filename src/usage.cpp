// The two command-line words every program answers: --help (how to start it, the keys in
// a few lines, where the manual is) and --version. Both are answered on standard output
// before anything is drawn; a data file of such a name is given as ./--help.
#include <cstring>

#include "rostra.h"

#ifndef ROSTRA_VERSION
#define ROSTRA_VERSION "0"
#endif
#ifndef ROSTRA_PROGRAM
#define ROSTRA_PROGRAM "rostra"
#endif

static const char help_text[] =
    "Usage: " ROSTRA_PROGRAM " [FILE]\n"
    "Full-screen address and telephone book. FILE is the data file (at most 40\n"
    "characters), rostra.dbf in the current directory when not given; a file named\n"
    "--help or --version is given as ./--help.\n"
    "\n"
    "Main screen: Up, Down, PgUp, PgDn move; Enter or C change, A add, D delete,\n"
    "F find, H help, L print a label, P print a listing, S save, Esc leave.\n"
    "Forms: F1 help, F2 store and go on, F3 store and close, Esc close.\n"
    "\n"
    "The manual: man " ROSTRA_PROGRAM " (or man -l doc/rostra.1 in the sources).\n";

int usage_word(const char *arg) {
  if (std::strcmp(arg, "--help") == 0) return pc::cputs(help_text), 1;
  if (std::strcmp(arg, "--version") == 0) return pc::cputs(ROSTRA_PROGRAM " " ROSTRA_VERSION "\n"), 1;
  return 0;
}
