// quillane_floor [--backup] IMAGE: the floor's writes (bench/floor.h) as a
// program of their own, linked statically, for the benchmark to time beside
// the whole quillane-cli process. Exit status 0 when every call succeeded,
// 1 when one failed, 2 for other arguments.
#include <cstring>

#include "bench/floor.h"

int main(int argc, char** argv) {
  const bool backup = argc == 3 && std::strcmp(argv[1], "--backup") == 0;
  if (argc != (backup ? 3 : 2)) return 2;
  return quillane::bench::FloorRun(argv[argc - 1], backup).ok ? 0 : 1;
}
