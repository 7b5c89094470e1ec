// The editor as its users feel it, on Qt's offscreen platform:
// - a program that prints 100,000 lines, computed in the editor until the last line is
//   in the output window, against the same program through `AutoMlx32 --print` into a
//   file (the editor should stay within twice that);
// - one keystroke in a 1 MB source with colouring on, until the window has repainted
//   (under 16 ms);
// - start-up: a new process that loads Qt, the engine and the module compiler and
//   shows the main window, until the window is on the screen (under 300 ms).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "editor.h"
#include "lvx/host/qt/application.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using lvx::openlx::ui::Editor;

const char* g_self = nullptr;  // this program, started again for the start-up figure

// A folder for the programs, the registry store and the settings, removed at exit.
class Scratch {
 public:
  Scratch() {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "bench-editor-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
    ::setenv("LUMVEX_CONFIG_HOME", dir_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  ~Scratch() {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }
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

QApplication& app() {
  scratch();  // the offscreen platform and the scratch settings come first
  static int argc = 1;
  static char name[] = "bench_editor";
  static char* argv[] = {name, nullptr};
  static lvx::host::qt::Application application(argc, argv);
  return application.app();
}

// Runs `program args...` with standard output into `out`; its exit status, or -1.
int spawnAndWait(const std::string& program, std::vector<std::string> args, const char* out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out, O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  std::string prog = program;
  argv.push_back(prog.data());
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

constexpr int kLines = 100000;

std::string printingProgram() {
  std::string source;
  for (int i = 0; i < kLines; ++i)
    source += std::to_string(i) + ";\n";
  return source;
}

void BM_PrintLines_AutoMlx32IntoAFile(benchmark::State& state) {
  const std::string file = scratch().write("lines.alx", printingProgram());
  const std::string out = (scratch().dir() / "lines.out").string();
  const std::string program = (fs::path(LVX_BIN_DIR) / "AutoMlx32").string();
  for (auto _ : state) {
    if (spawnAndWait(program, {"--print", file}, out.c_str()) != 0) {
      state.SkipWithError("AutoMlx32 --print failed");
      break;
    }
  }
}
BENCHMARK(BM_PrintLines_AutoMlx32IntoAFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrintLines_Editor(benchmark::State& state) {
  app();
  const std::string file = scratch().write("lines.olx", printingProgram());
  Editor editor;
  if (!editor.start({file}, fs::path(LVX_BIN_DIR) / "OpenLx32")) {
    state.SkipWithError("the editor did not start");
    return;
  }
  editor.window().show();
  auto& output = editor.window().output();
  for (auto _ : state) {
    // As SetOutWinMax would: room for everything.
    output.clear();
    output.setLimit(1 << 26);
    editor.command(lvx::openlx::kCmdCompute);
    while (editor.engineBusy())
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();
    if (output.document()->blockCount() != kLines + 1) {
      state.SkipWithError("the output window did not get every line");
      break;
    }
  }
  editor.shutdown();
}
BENCHMARK(BM_PrintLines_Editor)->Unit(benchmark::kMillisecond)->UseRealTime();

// A realistic 1 MB source: functions, loops, comments, strings and numbers.
std::string megabyteSource() {
  const std::string block =
      "/* integrate f over [a, b] with the trapezoid rule */\n"
      "trap(a, b, n : h, s, k) = h = (b - a) / n, s = (f(a) + f(b)) / 2, k = 1,\n"
      "    while(k < n, s = s + f(a + k * h), k++), s * h;   // the sum times the step\n"
      "f(x) = sin(x) * exp(-x / 3.5e0) + sqrt(abs(x)) - 1.25;\n"
      "i: fib(n) = which(n < 2, n, fib(n - 1) + fib(n - 2));\n"
      "trap(0, 3.14159265358979, 1000); \"一段说明文字\";\n";
  std::string text;
  text.reserve((1 << 20) + block.size());
  while (text.size() < (1u << 20))
    text += block;
  return text;
}

void BM_Keystroke_In1MBSource(benchmark::State& state) {
  app();
  const std::string file = scratch().write("big.olx", megabyteSource());
  Editor editor;
  if (!editor.start({file}, fs::path(LVX_BIN_DIR) / "OpenLx32")) {
    state.SkipWithError("the editor did not start");
    return;
  }
  editor.window().resize(1000, 800);
  editor.window().show();
  auto& code = editor.window().code();
  code.setLimit(1 << 26);
  QApplication::processEvents();
  // In the middle of the text.
  code.setCursorPosition(code.textBytes() / 2);
  code.setFocus();
  QApplication::processEvents();
  bool type = true;
  for (auto _ : state) {
    // A character, then Backspace: the text stays the same size.
    QTest::keyClick(&code, type ? Qt::Key_X : Qt::Key_Backspace);
    QApplication::processEvents();  // the repaint
    type = !type;
  }
  editor.shutdown();
}
BENCHMARK(BM_Keystroke_In1MBSource)->Unit(benchmark::kMillisecond)->UseRealTime();

// The child process of the start-up figure: start, show, exit once the window is there.
int startupChild() {
  app();
  Editor editor;
  if (!editor.start({}, fs::path(LVX_BIN_DIR) / "OpenLx32")) return 1;
  editor.window().show();
  if (!QTest::qWaitForWindowExposed(&editor.window(), 5000)) return 2;
  QApplication::processEvents();
  std::fflush(nullptr);
  ::_exit(0);  // as soon as it is shown: the figure ends here
}

void BM_Startup_ToShownWindow(benchmark::State& state) {
  scratch();
  for (auto _ : state) {
    if (spawnAndWait(g_self, {"--startup-child"}, "/dev/null") != 0) {
      state.SkipWithError("the editor did not start");
      break;
    }
  }
}
BENCHMARK(BM_Startup_ToShownWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  g_self = argv[0];
  if (argc > 1 && std::strcmp(argv[1], "--startup-child") == 0) return startupChild();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
