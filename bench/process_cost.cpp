/*
 * Turns the text of /proc into counters and the counters into rates. One ProcessCost gathers the
 * switch counts thread by thread, then takes the processor time in one read for the whole process.
 * The counters run from the start of the process, so a caller takes a reading before and after a
 * stretch of time and hands both to costRate.
 */
#include "bench/process_cost.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace chroma80 {
namespace {

void addThreadSwitches(const std::filesystem::path& status_path, ProcessCost& cost) {
  std::ifstream status(status_path);
  std::string line;
  while (std::getline(status, line)) {
    std::istringstream fields(line);
    std::string name;
    long value = 0;
    fields >> name >> value;
    if (name == "voluntary_ctxt_switches:") cost.voluntary_switches += value;
    if (name == "nonvoluntary_ctxt_switches:") cost.involuntary_switches += value;
  }
}

// Fields 14 and 15 of /proc/PID/stat, after the command name in parentheses (which may hold
// spaces): user and system time of all threads, in clock ticks.
double cpuSecondsOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto after_name = text.rfind(')');
  if (after_name == std::string::npos) return 0;
  // Skips the parenthesis and the space after it, so the first field read is number 3: of "12 (a
  // b) S 1" it is "S".
  std::istringstream fields(text.substr(after_name + 2));
  std::string field;
  double ticks = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number >= 14) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace

ProcessCost processCost(pid_t pid) {
  ProcessCost cost;
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  // With the error code, a task directory that cannot be opened gives no iterations instead of an
  // exception.
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    addThreadSwitches(task.path() / "status", cost);
  }
  cost.cpu_seconds = cpuSecondsOf(pid);
  return cost;
}

CostRate costRate(const ProcessCost& before, const ProcessCost& after, double seconds) {
  // Over 2 s, 40 more voluntary and 10 more involuntary switches give 20 wake-ups and 25 switches
  // a second.
  return {static_cast<double>(after.voluntary_switches - before.voluntary_switches) / seconds,
          static_cast<double>(after.voluntary_switches + after.involuntary_switches -
                              before.voluntary_switches - before.involuntary_switches) /
              seconds,
          100.0 * (after.cpu_seconds - before.cpu_seconds) / seconds};
}

}  // namespace chroma80
