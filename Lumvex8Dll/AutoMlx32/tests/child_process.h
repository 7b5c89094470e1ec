// Runs the real AutoMlx32 as a child process, as a user's shell would, and collects
// what it writes to standard output and standard error and how it ends.
//
// The child gets the test's environment without a display (DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM removed, so its boxes go to standard error), without LD_LIBRARY_PATH
// (it finds its libraries beside itself) and with LUMVEX_CONFIG_HOME set to a folder of
// the test's choosing (its registry store), plus what the test adds (a display that
// shows nothing: QT_QPA_PLATFORM=offscreen).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace lvx::autorun::test {

// What --print writes for the auto-runner's own stop (Ctrl+C), at the end of a run.
inline const std::string kStopReport =
    "\n\nLumvex表达式运行错误！"
    "\n其他运行错误！\n错误描述：AutoMlx：用户中断了Lumvex运行。  错误代码：0\n"
    "\n";

using std::chrono::milliseconds;

// The auto-runner under test.
std::filesystem::path autoMlxPath();

struct ChildOptions {
  ChildOptions(std::vector<std::string> arguments, std::string config, std::string dir = "",
               std::string programPath = "")
      : args(std::move(arguments)),
        configHome(std::move(config)),
        workDir(std::move(dir)),
        program(std::move(programPath)) {}

  std::vector<std::string> args;         // after the program name
  std::string configHome;                // the child's LUMVEX_CONFIG_HOME
  std::string workDir;                   // the child's current directory; empty: the test's
  std::string program;                   // the program to run; empty: the auto-runner under test
  bool terminalInput = false;            // standard input is a terminal (a pseudo-terminal)
  std::vector<std::string> environment;  // NAME=VALUE entries added to the child's
};

struct ChildResult {
  std::string out;        // standard output
  std::string err;        // standard error
  int status = -1;        // exit status; -1 when the child did not exit by itself
  int signal = 0;         // the signal that ended the child, 0 when it exited
  bool timedOut = false;  // the child was killed because it outlived the limit
  bool started = false;   // the child could be started at all
};

// Standard error without the compiler-style diagnostics (the lines "FILE:LINE:COL:
// error: ...", "FILE:LINE: run error ..." with the source and caret lines under them):
// what the message boxes wrote.
std::string messageBoxesIn(const std::string& err);

// A running child. It is killed when the object goes before it has finished.
class Child {
 public:
  explicit Child(const ChildOptions& options);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Reads the child's output until its standard output contains `text`; false when
  // the child ends or `limit` passes first.
  bool waitForOutput(const std::string& text, milliseconds limit);

  // Sends a signal to the child.
  void signal(int sig);

  // Reads everything the child writes and waits until it ends; kills it when `limit`
  // passes first (timedOut is then set).
  ChildResult finish(milliseconds limit);

  const std::string& outSoFar() const { return out_; }

 private:
  // Reads what is there or arrives before `deadline`; false once both pipes are closed.
  bool pump(std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  int terminalFd_ = -1;  // the pseudo-terminal's controlling side, while the child runs
  int outFd_ = -1;
  int errFd_ = -1;
  std::string out_;
  std::string err_;
  bool finished_ = false;
};

// Runs the auto-runner to its end (killed after `limit`).
ChildResult runAutoMlx(const ChildOptions& options, milliseconds limit = milliseconds(60000));

// A fresh folder for one test, removed with everything in it at the end. Its path is
// canonical, as the child sees it after changing into it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

  // Writes a file (bytes as given) below the folder, creating its folders; returns its
  // full path.
  std::filesystem::path write(const std::string& relative, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& file);

// What the child writes for a message box without a display: "caption: text\n".
std::string box(const std::string& caption, const std::string& text);

// What --print writes for a compile error.
std::string compileError(const std::string& message);

}  // namespace lvx::autorun::test
