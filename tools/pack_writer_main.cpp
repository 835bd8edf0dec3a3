// pack_writer folder <folder> <out.pak>   a directory pack of every file below the folder
// pack_writer file <file> <out-folder>    the single-file pack of one file, named as the engine looks for it
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/pack_writer.h"

int main(int argc, char** argv) {
  std::string error, written;
  if (argc == 4 && std::strcmp(argv[1], "folder") == 0) {
    if (packwriter::WriteDirectoryPackFromFolder(argv[2], argv[3], &error)) return 0;
  } else if (argc == 4 && std::strcmp(argv[1], "file") == 0) {
    if (packwriter::WriteSingleFilePackFromFile(argv[2], argv[3], &written, &error)) {
      std::printf("%s\n", written.c_str());
      return 0;
    }
  } else {
    std::fprintf(stderr, "usage: %s folder <folder> <out.pak>\n       %s file <file> <out-folder>\n", argv[0], argv[0]);
    return 2;
  }
  std::fprintf(stderr, "pack_writer: %s\n", error.c_str());
  return 1;
}
