// quillane_bench: how a whole patch run (MAIN, then ALL, then the flush that
// puts the result on the disk) of the stand-in image compares with its
// floor (bench/floor.h), the least that makes the same positioned writes
// and flushes. Before timing, every way of patching it times must leave
// what quillane-cli leaves, byte for byte (bench/floor_check.h); then it
// times the cases (bench/cases.h) pair by pair, the two sides alternating
// which goes first, every run starting from a fresh copy of the stand-in
// image already on the disk (the copy and its flush outside the timing),
// each given as the median of the pairs' ratios, so that a machine's slow
// and quick spells fall on both sides alike.
//
// quillane_bench [--pairs N] [--check]
//   --pairs N  pairs per comparison (default 31)
//   --check    only check that the floor leaves what quillane-cli leaves
// It works in QUILLANE_BENCH_DIR (else the working directory), which must
// be on a real disk for timing: in memory a flush costs nothing.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "bench/cases.h"
#include "bench/floor_check.h"
#include "bench/statistics.h"
#include "bench/timing.h"
#include "bench/workspace.h"

namespace {

using namespace quillane::bench;

struct Options {
  int pairs = 31;
  bool checkOnly = false;
};

Options ReadOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--check") {
      options.checkOnly = true;
    } else if (arg == "--pairs" && i + 1 < argc) {
      options.pairs = std::atoi(argv[++i]);
    } else {
      Fail("Usage: quillane_bench [--pairs N] [--check]");
    }
  }
  if (options.pairs < 1) Fail("--pairs needs a number above 0");
  return options;
}

int Main(int argc, char** argv) {
  const Options options = ReadOptions(argc, argv);
  const Workspace space(!options.checkOnly);
  CheckFloor(space);
  if (options.checkOnly) return 0;

  std::printf("Load average: %s\n", LoadAverage().c_str());
  std::printf("\n%d pairs per comparison; medians of time, CPU time and page faults.\n",
              options.pairs);
  const std::vector<Goal> goals = TimeCases(space, options.pairs);
  std::printf("\nLoad average: %s\n", LoadAverage().c_str());
  std::printf("\nGoals against the floor (median of the pairs' ratios):\n");
  for (const Goal& goal : goals) {
    std::printf("  %-50s %6.3f x  %s\n", goal.what.c_str(), goal.ratio, Verdict(goal).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
}
