// The process entry of the two programs: the terminal's backend under the machine, then
// the program.
#include "platform/machine/backend_ops.h"
#include "rostra.h"

int main(int argc, char *argv[]) {
  pc::install_backend(&pc::term::terminal_backend);
  return rostra::main(argc, argv);
}
