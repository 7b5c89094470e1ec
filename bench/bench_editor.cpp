// The editor as its users feel it, on Qt's offscreen platform:
// - a program that prints 100,000 lines, computed in the editor until the last line is
//   in the output window, against the same program through `AutoMlx32 --print` into a
//   file (the editor should stay within twice that);
// - one keystroke in a 1 MB source with colouring on, until the window has repainted
//   (under 16 ms);
// - start-up: a new process that loads Qt, the engine and the module compiler and
//   shows the main window, until the window is on the screen (under 300 ms);
// - big files (10 MB in one line, 10 MB of short lines, 100 MB of short lines): opening
//   until the window has painted, the end of the text reached and typed at until it
//   has repainted, saving; and the peak memory of a process that does all of it, over
//   that of one with an empty file, as a multiple of the text's size (a few times).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <cstdio>
#include <cstdlib>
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
using lvx::openlx::ui::CodeEdit;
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

// The big files of the figures, written once.
enum BigFile { kOneLine10MB, kShortLines10MB, kShortLines100MB, kEmptyFile };
constexpr const char* kBigFileLabels[] = {"10 MB, one line", "10 MB, short lines",
                                          "100 MB, short lines", "empty"};

std::string bigFile(int which) {
  static std::string paths[4];
  std::string& path = paths[which];
  if (!path.empty()) return path;
  const std::string statement = "x=sin(1.5)+2*3; ";
  std::string text;
  const std::size_t size = which == kShortLines100MB ? 100u << 20
                           : which == kEmptyFile     ? 0
                                                     : 10u << 20;
  text.reserve(size + 64);
  for (int n = 0; text.size() < size; ++n) {
    if (which == kOneLine10MB) {
      text += statement;
    } else {
      text += "a" + std::to_string(n) + " = sin(" + std::to_string(n) + ") + 2;  // line\n";
    }
  }
  text.resize(size);
  path = scratch().write("big" + std::to_string(which) + ".olx", text);
  return path;
}

// An editor with `file` open and painted.
std::unique_ptr<Editor> openBig(const std::string& file) {
  auto editor = std::make_unique<Editor>();
  if (!editor->start({file}, fs::path(LVX_BIN_DIR) / "OpenLx32")) return nullptr;
  editor->window().resize(1000, 800);
  editor->window().show();
  QApplication::processEvents();
  editor->window().code().grab();
  return editor;
}

// The editor of a figure with the big file its argument names; null (the figure
// skipped) when it did not start.
std::unique_ptr<Editor> openBigFor(benchmark::State& state) {
  app();
  state.SetLabel(kBigFileLabels[state.range(0)]);
  std::unique_ptr<Editor> editor = openBig(bigFile(static_cast<int>(state.range(0))));
  if (!editor) state.SkipWithError("the editor did not start");
  return editor;
}

void BM_BigFile_OpenAndPaint(benchmark::State& state) {
  app();
  const std::string file = bigFile(static_cast<int>(state.range(0)));
  state.SetLabel(kBigFileLabels[state.range(0)]);
  for (auto _ : state) {
    std::unique_ptr<Editor> editor = openBig(file);
    if (!editor) {
      state.SkipWithError("the editor did not start");
      break;
    }
    state.PauseTiming();
    editor->shutdown();
    editor.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BigFile_OpenAndPaint)
    ->DenseRange(kOneLine10MB, kShortLines100MB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_BigFile_EndAndKeystroke(benchmark::State& state) {
  std::unique_ptr<Editor> editor = openBigFor(state);
  if (!editor) return;
  CodeEdit& code = editor->window().code();
  code.setFocus();
  for (auto _ : state) {
    // To the end of the text, a character and Backspace, back to the start; each with
    // its repaint.
    for (auto [key, modifiers] :
         {std::pair{Qt::Key_End, Qt::ControlModifier}, std::pair{Qt::Key_X, Qt::NoModifier},
          std::pair{Qt::Key_Backspace, Qt::NoModifier},
          std::pair{Qt::Key_Home, Qt::ControlModifier}}) {
      QTest::keyClick(&code, key, modifiers);
      code.grab();
    }
  }
  editor->shutdown();
}
BENCHMARK(BM_BigFile_EndAndKeystroke)
    ->DenseRange(kOneLine10MB, kShortLines100MB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_BigFile_Save(benchmark::State& state) {
  std::unique_ptr<Editor> editor = openBigFor(state);
  if (!editor) return;
  CodeEdit& code = editor->window().code();
  for (auto _ : state) {
    state.PauseTiming();
    code.setCursorPosition(0);
    QTest::keyClick(&code, Qt::Key_Delete);  // something to save
    state.ResumeTiming();
    editor->command(lvx::openlx::kCmdSave);
  }
  editor->shutdown();
}
BENCHMARK(BM_BigFile_Save)
    ->DenseRange(kOneLine10MB, kShortLines100MB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The child of the memory figure: open, paint, to the end, type, save, exit.
int bigFileChild(const char* file) {
  app();
  std::unique_ptr<Editor> editor = openBig(file);
  if (!editor) return 1;
  CodeEdit& code = editor->window().code();
  QTest::keyClick(&code, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(&code, Qt::Key_X);
  code.grab();
  editor->command(lvx::openlx::kCmdSave);
  // The peak of this process since it started (what wait4 reports also counts the
  // parent's before the start).
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) std::printf("%ld\n", std::atol(line.c_str() + 6));
  std::fflush(nullptr);
  std::error_code ec;
  fs::remove_all(scratch().dir(), ec);  // the child's own settings folder
  ::_exit(0);
}

// The peak resident size of a child run on `file` (KiB), or -1.
long childPeak(const std::string& file) {
  const std::string out = (scratch().dir() / "peak.txt").string();
  if (spawnAndWait(g_self, {"--big-file-child", file}, out.c_str()) != 0) return -1;
  long peak = -1;
  std::ifstream(out) >> peak;
  return peak;
}

void BM_BigFile_PeakMemory(benchmark::State& state) {
  scratch();
  state.SetLabel(kBigFileLabels[state.range(0)]);
  const std::string file = bigFile(static_cast<int>(state.range(0)));
  const long base = childPeak(bigFile(kEmptyFile));
  long peak = -1;
  for (auto _ : state) {
    if ((peak = childPeak(file)) < 0 || base < 0) {
      state.SkipWithError("the editor did not run");
      break;
    }
  }
  const double textMiB = static_cast<double>(fs::file_size(file)) / (1 << 20);
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024;
  state.counters["over_empty_MiB"] = static_cast<double>(peak - base) / 1024;
  state.counters["times_text"] = static_cast<double>(peak - base) / 1024 / textMiB;
}
BENCHMARK(BM_BigFile_PeakMemory)
    ->DenseRange(kOneLine10MB, kShortLines100MB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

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
  if (argc > 2 && std::strcmp(argv[1], "--big-file-child") == 0) return bigFileChild(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
