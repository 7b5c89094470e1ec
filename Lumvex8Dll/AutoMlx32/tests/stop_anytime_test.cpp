// Ctrl+C at any moment, from the start of the program to the endless end of its
// program: every run ends soon after it, with the report of the user's stop and exit
// status 2, however far the start-up, the compile (with a statement run while
// compiling) or the run had come.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

namespace lvx::autorun::test {
namespace {

// Definitions to compile, a statement that runs a while during the compile, a result,
// then a loop without end.
const std::string kProgram =
    "a(x)=x+1; b(x)=a(x)*2; c(x,y)=b(x)+a(y);\n"
    "!warm(:k)= k=0, while(k<300000, k=k+1), k;\n"
    "d(x)=c(x,x)-1;\n"
    "7;\n"
    "while(1, 0);\n";

#if LVX_SANITIZE
constexpr int kRuns = 200;
constexpr milliseconds kAfterStop{3000};
#else
constexpr int kRuns = 1000;
constexpr milliseconds kAfterStop{1000};
#endif
constexpr int kAtOnce = 4;

// True once the process catches SIGINT (its handler is installed while the program
// starts, before main); before that a Ctrl+C ends it as it ends any program that has
// not started yet.
bool catchesInterrupt(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) == 0) {
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return (mask >> (SIGINT - 1)) & 1;
    }
  }
  return false;
}

bool waitUntilCatching(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!catchesInterrupt(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

struct Outcome {
  int delayUs = 0;
  ChildResult result;
};

TEST(StopAnytime, EveryRunEndsWithTheStopsReport) {
  TempDir dir;
  const auto file = dir.write("endless.alx", kProgram);
  std::mt19937 random(20261218u);
  // Counted from the moment the process catches Ctrl+C, most stops come in the first
  // 80 ms (start-up and compile); some later, in the endless loop.
  std::uniform_int_distribution<int> early(0, 80000), late(80000, 400000);
  std::vector<Outcome> failures;
  for (int done = 0; done < kRuns; done += kAtOnce) {
    std::vector<int> delays;
    for (int i = 0; i < kAtOnce; ++i)
      delays.push_back(i == 0 && done % 40 == 0 ? late(random) : early(random));
    std::vector<Outcome> batch(delays.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < delays.size(); ++i) {
      threads.emplace_back([&, i] {
        Child child({{"--print", file.string()}, dir.str(), ""});
        if (!child.started() || !waitUntilCatching(child.pid())) return;
        std::this_thread::sleep_for(std::chrono::microseconds(delays[i]));
        child.signal(SIGINT);
        batch[i] = Outcome{delays[i], child.finish(kAfterStop)};
      });
    }
    for (std::thread& t : threads)
      t.join();
    for (const Outcome& o : batch) {
      const ChildResult& r = o.result;
      const bool ok =
          !r.timedOut && r.signal == 0 && r.status == 2 && r.out.size() >= kStopReport.size() &&
          r.out.compare(r.out.size() - kStopReport.size(), kStopReport.size(), kStopReport) == 0;
      if (!ok) failures.push_back(o);
    }
  }
  for (const Outcome& o : failures) {
    ADD_FAILURE() << "stop after " << o.delayUs << " us: status " << o.result.status << ", signal "
                  << o.result.signal << (o.result.timedOut ? ", timed out" : "")
                  << "\nout: " << o.result.out << "\nerr: " << o.result.err;
  }
}

}  // namespace
}  // namespace lvx::autorun::test
