/*
 * Measures what a run costs in wall time, CPU time and page faults. RunProgram takes the figures
 * of a child process, InProcess those of a function called here, and both give the same Sample.
 * TimePairs calls the two sides' own run functions in turn and divides a's figures by b's within
 * each pair. Failures leave through Fail as exceptions.
 */
#include "bench/timing.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace quillane::bench {
namespace {

using Clock = std::chrono::steady_clock;

double Ms(const timeval& t) {
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

// Throwing, rather than exiting, lets a Workspace in scope remove its folder as the stack unwinds
// to a handler.
void Fail(const std::string& text) {
  throw std::runtime_error(text);
}

Sample RunProgram(const std::vector<std::string>& args, int expected, const std::string& errors) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  // The argument array must end in a null pointer; the other entries point into `args`, which
  // outlives the call.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  for (int fd : {0, 1}) ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
  if (errors.empty()) {
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_RDWR, 0);
  } else {
    ::posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  // Started after the file actions are set up, so the time covers the spawn, the program and the
  // wait, but not this preparation.
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (error != 0) Fail("Cannot start " + args[0] + ": " + std::strerror(error));
  int status = 0;
  // wait4 reports the usage of this one child, so earlier runs don't add to it.
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const Sample sample{MsSince(start), Ms(usage.ru_utime) + Ms(usage.ru_stime),
                      static_cast<double>(usage.ru_minflt + usage.ru_majflt)};
  // A program ended by a signal has no exit code, and so fails whatever `expected` is.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != expected) Fail(args[0] + " failed");
  return sample;
}

Sample InProcess(const std::function<void()>& run) {
  rusage before{}, after{};
  ::getrusage(RUSAGE_SELF, &before);
  const Clock::time_point start = Clock::now();
  run();
  // The clock is read before the second getrusage, which keeps that call out of the wall time.
  Sample sample{MsSince(start)};
  ::getrusage(RUSAGE_SELF, &after);
  sample.cpuMs =
      Ms(after.ru_utime) + Ms(after.ru_stime) - Ms(before.ru_utime) - Ms(before.ru_stime);
  sample.faults =
      static_cast<double>(after.ru_minflt + after.ru_majflt - before.ru_minflt - before.ru_majflt);
  return sample;
}

Pairs TimePairs(const Side& a, const Side& b, int count) {
  Pairs pairs;
  // Round -1 is the pair not kept. As -1 % 2 is -1, b goes first there; then a leads in round 0, b
  // in round 1, and so on.
  for (int i = -1; i < count; ++i) {
    Sample first, second;
    const Side& one = i % 2 == 0 ? a : b;
    const Side& two = i % 2 == 0 ? b : a;
    one.prepare();
    first = one.run();
    two.prepare();
    second = two.run();
    if (i < 0) continue;
    // Puts the samples back under their sides, so that each ratio is a over b whichever ran first.
    const Sample& sa = i % 2 == 0 ? first : second;
    const Sample& sb = i % 2 == 0 ? second : first;
    pairs.a.push_back(sa);
    pairs.b.push_back(sb);
    pairs.ratios.push_back(sa.ms / sb.ms);
    pairs.cpuRatios.push_back(sa.cpuMs / sb.cpuMs);
  }
  return pairs;
}

}  // namespace quillane::bench
