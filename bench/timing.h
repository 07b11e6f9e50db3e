// Timing a run: a program started and waited for, or a function called in
// this process, each giving its time, CPU time and page faults; and two
// sides of a comparison timed pair by pair.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quillane::bench {

/// What one run cost.
struct Sample {
  double ms = 0;      ///< Wall-clock time.
  double cpuMs = 0;   ///< User and system CPU time.
  double faults = 0;  ///< Page faults, minor and major.
};

/// Stops the benchmark with `text`; the folder it worked in is removed.
[[noreturn]] void Fail(const std::string& text);

/// Runs a program to its end, its standard streams on /dev/null (its
/// standard error into the file `errors`, when given); the benchmark stops
/// unless it exits with `expected`.
Sample RunProgram(const std::vector<std::string>& args, int expected = 0,
                  const std::string& errors = "");

/// Times `run` in this process.
Sample InProcess(const std::function<void()>& run);

/// One side of a comparison: what sets the folder up, outside the timing,
/// and the timed run.
struct Side {
  std::string name;
  std::function<void()> prepare;
  std::function<Sample()> run;
};

/// Two sides timed pair by pair.
struct Pairs {
  std::vector<Sample> a, b;
  std::vector<double> ratios;     ///< a's time over b's, pair by pair.
  std::vector<double> cpuRatios;  ///< a's CPU time over b's, pair by pair.
};

/// Times `a` and `b` in `count` pairs, alternating which goes first, after
/// one pair that is not kept.
Pairs TimePairs(const Side& a, const Side& b, int count);

}  // namespace quillane::bench
