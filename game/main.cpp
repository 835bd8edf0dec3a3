// The program's entry point. For now it reads the start-up key table of the game folder and ends.

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  std::ifstream init("cfg/init.ini", std::ios::binary);
  if (!init) {
    std::fprintf(stderr, "cfg/init.ini not found in the current folder\n");
    return 1;
  }
  std::string line;
  size_t lines = 0;
  while (std::getline(init, line)) ++lines;
  std::printf("read %zu lines of cfg/init.ini\n", lines);
  return 0;
}
