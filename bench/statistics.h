// The figures a comparison prints: medians and quantiles of the samples,
// the ratio of the pairs against a goal, the machine's load.
#pragma once

#include <string>
#include <vector>

#include "bench/timing.h"

namespace quillane::bench {

/// The value a fraction `q` of the way through the sorted values.
double Quantile(std::vector<double> values, double q);

/// The median of one field of the samples.
double Median(const std::vector<Sample>& samples, double Sample::*field);

/// One side's line: the medians of its time, CPU time and page faults.
void PrintSide(const std::string& name, const std::vector<Sample>& samples);

/// A goal's line: the median ratio against the goal, and by how much it is
/// missed. A comparison printed without a goal has `limit` 0.
struct Goal {
  std::string what;
  double ratio, limit, floorMs;
};

/// "met", by how much the goal is missed (in × and in ms of the floor), or "no goal".
std::string Verdict(const Goal& goal);

/// Prints one comparison; gives its goal when it has one (`limit` > 0).
Goal Report(const std::string& title, const Side& a, const Side& b, const Pairs& pairs,
            double limit);

/// The system's load averages over 1, 5 and 15 minutes, as text.
std::string LoadAverage();

}  // namespace quillane::bench
