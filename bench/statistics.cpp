/*
 * Turns timed samples into printed figures. Report drives a comparison: it prints both sides'
 * medians, then the median and quartiles of the pair ratios, and hands the goal back to its
 * caller. Medians and quartiles come down to Quantile, which sorts its own copy, so the caller's
 * samples stay in pair order.
 */
#include "bench/statistics.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace quillane::bench {

double Quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  // Interpolates between neighbours and needs at least one value: for 10, 20, 30, 40 and q 0.25,
  // `at` is 0.75, giving 10 + 10 * 0.75 = 17.5.
  const double at = q * static_cast<double>(values.size() - 1);
  const std::size_t low = static_cast<std::size_t>(at);
  // Capped at the last index, which q = 1 would otherwise step past.
  const std::size_t high = std::min(low + 1, values.size() - 1);
  return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

double Median(const std::vector<Sample>& samples, double Sample::*field) {
  std::vector<double> values;
  for (const Sample& sample : samples) values.push_back(sample.*field);
  return Quantile(values, 0.5);
}

void PrintSide(const std::string& name, const std::vector<Sample>& samples) {
  std::printf("  %-44s %7.2f ms  CPU %6.2f ms  %6.0f page faults\n", name.c_str(),
              Median(samples, &Sample::ms), Median(samples, &Sample::cpuMs),
              Median(samples, &Sample::faults));
}

std::string Verdict(const Goal& goal) {
  char text[160];
  if (goal.limit <= 0) return "no goal";
  if (goal.ratio <= goal.limit) {
    std::snprintf(text, sizeof text, "goal at most %.2f x: met", goal.limit);
  } else {
    // Ratio 1.25 against limit 1.10 with floorMs 40 prints 0.150 x (6.00 ms) over.
    std::snprintf(text, sizeof text, "goal at most %.2f x: not met, %.3f x (%.2f ms) over",
                  goal.limit, goal.ratio - goal.limit, (goal.ratio - goal.limit) * goal.floorMs);
  }
  return text;
}

Goal Report(const std::string& title, const Side& a, const Side& b, const Pairs& pairs,
            double limit) {
  std::printf("\n%s\n", title.c_str());
  PrintSide(a.name, pairs.a);
  PrintSide(b.name, pairs.b);
  // The median of the per-pair ratios, not the ratio of the two medians, so a slowdown that hits
  // both runs of a pair largely cancels.
  const double ratio = Quantile(pairs.ratios, 0.5);
  std::printf("  ratio, median of %zu pairs: %.3f x (middle half %.3f to %.3f)",
              pairs.ratios.size(), ratio, Quantile(pairs.ratios, 0.25),
              Quantile(pairs.ratios, 0.75));
  const Goal goal{title, ratio, limit, Median(pairs.b, &Sample::ms)};
  std::printf("%s\n", limit > 0 ? ("; " + Verdict(goal)).c_str() : "");
  // CPU time, which a busy machine's other work disturbs less than the clock.
  std::printf("  CPU time ratio, median of the pairs: %.3f x\n", Quantile(pairs.cpuRatios, 0.5));
  return goal;
}

std::string LoadAverage() {
  double load[3] = {};
  if (::getloadavg(load, 3) != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f, %.2f, %.2f", load[0], load[1], load[2]);
  return text;
}

}  // namespace quillane::bench
