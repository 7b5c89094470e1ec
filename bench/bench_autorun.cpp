// Whole-process benchmarks of the auto-runner: the wall time of one
// `AutoMlx32 --print FILE` from start to exit, for a tiny program (the start-up and
// shutdown cost: loading the engine and the module compiler, compiling, printing) and
// for a program that runs a long loop (the executor's speed as a user meets it).
//
// AutoMlx32 is started from the build's bin/ folder, where the deliverables are.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace {
namespace fs = std::filesystem;

fs::path autoMlx() {
  return fs::path(LVX_BIN_DIR) / "AutoMlx32";
}

// A folder for the programs and the registry store, removed at exit.
class Scratch {
 public:
  Scratch() {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "bench-autorun-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
    ::setenv("LUMVEX_CONFIG_HOME", dir_.c_str(), 1);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      ::unsetenv(name);
  }
  ~Scratch() {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  std::string write(const std::string& name, const std::string& text) const {
    const fs::path file = dir_ / name;
    std::ofstream(file) << text;
    return file.string();
  }

 private:
  fs::path dir_;
};

const Scratch& scratch() {
  static const Scratch s;
  return s;
}

// Runs `AutoMlx32 --print file` with its output thrown away; its exit status, or -1.
int runOnce(const std::string& program, const std::string& file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string print = "--print";
  std::string prog = program;
  std::string arg = file;
  char* argv[] = {prog.data(), print.data(), arg.data(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void runProgram(benchmark::State& state, const std::string& source, double iterationsPerRun) {
  const std::string program = autoMlx().string();
  const std::string file = scratch().write("bench.alx", source);
  if (runOnce(program, file) != 0) {
    state.SkipWithError(("AutoMlx32 --print failed on the program; looked for " + program).c_str());
    return;
  }
  for (auto _ : state) {
    if (runOnce(program, file) != 0) {
      state.SkipWithError("AutoMlx32 --print failed");
      break;
    }
  }
  if (iterationsPerRun > 0) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * iterationsPerRun));
  }
}

// Start-up and shutdown: one small real statement.
void BM_AutoRun_SmallProgram(benchmark::State& state) {
  runProgram(state, "6*7;\n", 0);
}
BENCHMARK(BM_AutoRun_SmallProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

// A loop of n rounds in a real function with automatic variables; items are rounds.
void BM_AutoRun_Loop(benchmark::State& state) {
  const int64_t n = state.range(0);
  runProgram(
      state,
      "count(n:k,s)= k=0, s=0, while(k<n, s=s+k, k++), s;\ncount(" + std::to_string(n) + ");\n",
      static_cast<double>(n));
}
BENCHMARK(BM_AutoRun_Loop)->Arg(10000000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
