// The process entry of the two programs.
#include "rostra.h"

int main(int argc, char *argv[]) { return rostra::main(argc, argv); }
