// What a running process has cost so far, from /proc: its context switches summed over all its
// threads (a voluntary one is a sleep that ended, i.e. a wake-up) and its processor time.
#pragma once

#include <sys/types.h>

namespace chroma80 {

struct ProcessCost {
  long voluntary_switches = 0;
  long involuntary_switches = 0;
  double cpu_seconds = 0;  // user and system, all threads
};

ProcessCost processCost(pid_t pid);

// Per second of wall time between two readings.
struct CostRate {
  double wakeups_per_second;
  double switches_per_second;
  double cpu_percent;  // of one core
};
CostRate costRate(const ProcessCost& before, const ProcessCost& after, double seconds);

}  // namespace chroma80
