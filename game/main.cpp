// The program's entry point.

#include "game/program.h"

int main() { return RunGame(); }
