// AutoMlx32: runs the Lumvex program file named on its command line.
//
//   AutoMlx32 FILE           runs the file (its results show only through libraries)
//   AutoMlx32 --print FILE   also prints results and run-error reports to standard
//                            output; exit status 0, 1 (does not compile) or 2 (a run
//                            error was reported)
//   AutoMlx32                manages the association of ".alx" files
//   AutoMlx32 --help, --version
//
// Compile and run errors are also described on standard error, as compilers do (with
// --print, or when standard error is a terminal). Unknown options exit with 64.
//
// With a display, message boxes are windows (with --print they are written to standard
// error and answered with their default button, as without a display), the program
// runs on an engine thread and a run monitor window lets the user stop a long run with
// Esc. Ctrl+C stops a running
// program with the auto-runner's run error; a second Ctrl+C ends the process.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "gui.h"
#include "lvx/host/qt/application.h"
#include "runner.h"
#include "texts.h"

namespace {

// Ctrl+C: the first one stops the program (however early it comes: a stop before the
// run has a runner is kept for it), a second one ends the process.
std::atomic<bool> g_interrupted{false};
std::atomic<lvx::autorun::Runner*> g_active{nullptr};

extern "C" void onInterrupt(int) {
  std::signal(SIGINT, SIG_DFL);
  g_interrupted = true;
  if (lvx::autorun::Runner* runner = g_active.load()) runner->requestStop();
}

// Installed while the program starts, before main.
const bool g_interruptInstalled = std::signal(SIGINT, onInterrupt) != SIG_ERR;

std::string programPath() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

// Runs one file; the exit status.
int runProgram(const std::string& file, bool print, const lvx::autorun::ExecutionHooks& hooks) {
  lvx::autorun::Runner runner(print);
  runner.setExecutionHooks(hooks);
  runner.setDiagnostics(print || ::isatty(STDERR_FILENO));
  g_active = &runner;
  if (g_interrupted) runner.requestStop();
  const lvx::autorun::RunResult r = runner.runFile(file);
  g_active = nullptr;
  if (!print) return 0;
  if (r.outcome != lvx::autorun::Outcome::Ran) return 1;
  return r.runErrorKind != 0 ? 2 : 0;
}

constexpr int kUsageError = 64;

int usageError(const char* option) {
  std::fprintf(stderr, "%s%s\n\n%s", lvx::autorun::text::kUnknownOption, option,
               lvx::autorun::text::kUsage);
  return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
  (void)g_interruptInstalled;
  bool print = false;
  bool optionsEnded = false;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!optionsEnded && arg[0] == '-' && arg[1] != '\0') {
      if (std::strcmp(arg, "--print") == 0) {
        print = true;
      } else if (std::strcmp(arg, "--") == 0) {
        optionsEnded = true;
      } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
        std::fputs(lvx::autorun::text::kUsage, stdout);
        return 0;
      } else if (std::strcmp(arg, "--version") == 0) {
        std::signal(SIGINT, SIG_DFL);
        const std::string versions = lvx::autorun::Runner(false).versions();
        std::fputs(versions.c_str(), stdout);
        return versions.empty() ? 1 : 0;
      } else {
        return usageError(arg);
      }
    } else if (file.empty()) {
      file = arg;
    }
  }
  if (file.empty()) std::signal(SIGINT, SIG_DFL);  // the association question: no run to stop
  if (lvx::host::qt::displayAvailable()) {
    if (file.empty()) {
      return lvx::autorun::gui::runOnGuiThread(argc, argv, [] {
        lvx::autorun::manageAssociation(programPath());
        return 0;
      });
    }
    // With --print the run is a console's: its boxes go to standard error as without a
    // display, so that nothing waits for a click.
    return lvx::autorun::gui::runOnEngineThread(
        argc, argv, print,
        [&](const lvx::autorun::ExecutionHooks& hooks) { return runProgram(file, print, hooks); });
  }
  if (file.empty()) {
    // Nobody could answer the question: the association stays as it is.
    if (!::isatty(STDIN_FILENO)) {
      std::fputs(lvx::autorun::text::kNoAssociationWithoutTerminal, stderr);
      return kUsageError;
    }
    lvx::autorun::manageAssociation(programPath());
    return 0;
  }
  return runProgram(file, print, {});
}
