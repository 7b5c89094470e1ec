// The child process of the end-to-end tests: posix_spawn with two pipes.
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <system_error>
#include <thread>

extern char** environ;

namespace lvx::autorun::test {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The test's environment for the child: no display, its own registry folder, and the
// test's additions.
std::vector<std::string> childEnvironment(const std::string& configHome,
                                          const std::vector<std::string>& added) {
  static const char* const kDropped[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                         "LD_LIBRARY_PATH", "LUMVEX_CONFIG_HOME"};
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool dropped = false;
    for (const char* d : kDropped)
      dropped = dropped || name == d;
    if (!dropped) env.push_back(entry);
  }
  env.push_back("LUMVEX_CONFIG_HOME=" + configHome);
  env.insert(env.end(), added.begin(), added.end());
  return env;
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

fs::path autoMlxPath() {
  return fs::path(LVX_AUTOMLX);
}

std::string messageBoxesIn(const std::string& err) {
  static const std::regex located(R"(^.+:[0-9]+:[0-9]+: (error|note): .*)");
  static const std::regex runLocated(R"(^.+:[0-9]+: run error.*)");
  static const std::regex unlocated(R"(^[^ ]+: (error: |run error).*)");
  std::istringstream in(err);
  std::string line, kept;
  int skip = 0;
  while (std::getline(in, line)) {
    if (skip > 0) {
      --skip;
      continue;
    }
    if (std::regex_match(line, located)) {
      skip = 2;  // the source line and the caret line
    } else if (std::regex_match(line, runLocated)) {
      skip = 1;  // the statement's line
    } else if (!std::regex_match(line, unlocated)) {
      kept += line + "\n";
    }
  }
  if (!err.empty() && err.back() != '\n' && !kept.empty()) kept.pop_back();
  return kept;
}

Child::Child(const ChildOptions& options) {
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string terminal = "/dev/null";
  if (options.terminalInput) {
    terminalFd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminalFd_ >= 0 && ::grantpt(terminalFd_) == 0 && ::unlockpt(terminalFd_) == 0) {
      terminal = ::ptsname(terminalFd_);
    }
  }
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, terminal.c_str(), O_RDONLY | O_NOCTTY,
                                   0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  if (!options.workDir.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.workDir.c_str());
  }

  // The child starts with default signal handling and nothing blocked, whatever the
  // test runner does with its own signals.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGPIPE);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  const std::string program = options.program.empty() ? autoMlxPath().string() : options.program;
  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (std::string& a : argStrings)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings = childEnvironment(options.configHome, options.environment);
  std::vector<char*> envp;
  for (std::string& e : envStrings)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(out[0]);
    ::close(err[0]);
    return;
  }
  pid_ = pid;
  outFd_ = out[0];
  errFd_ = err[0];
}

Child::~Child() {
  if (pid_ > 0 && !finished_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  closeFd(outFd_);
  closeFd(errFd_);
  closeFd(terminalFd_);
}

bool Child::pump(Clock::time_point deadline) {
  std::array<pollfd, 2> fds{};
  nfds_t n = 0;
  std::string* sinks[2] = {nullptr, nullptr};
  int* owners[2] = {nullptr, nullptr};
  for (auto [fd, sink] : {std::pair<int*, std::string*>{&outFd_, &out_}, {&errFd_, &err_}}) {
    if (*fd < 0) continue;
    fds[n] = pollfd{*fd, POLLIN, 0};
    sinks[n] = sink;
    owners[n] = fd;
    ++n;
  }
  if (n == 0) return false;
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return true;
  const int ready = ::poll(fds.data(), n, static_cast<int>(std::min<long long>(left, 100)));
  if (ready < 0 && errno != EINTR) {
    closeFd(outFd_);
    closeFd(errFd_);
    return false;
  }
  for (nfds_t i = 0; i < n; ++i) {
    if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    char buf[4096];
    const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
    if (got > 0) {
      sinks[i]->append(buf, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      closeFd(*owners[i]);
    }
  }
  return outFd_ >= 0 || errFd_ >= 0;
}

bool Child::waitForOutput(const std::string& text, milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (out_.find(text) == std::string::npos) {
    if (Clock::now() >= deadline || !pump(deadline)) return out_.find(text) != std::string::npos;
  }
  return true;
}

void Child::signal(int sig) {
  if (pid_ > 0 && !finished_) ::kill(pid_, sig);
}

ChildResult Child::finish(milliseconds limit) {
  ChildResult r;
  r.started = started();
  if (!r.started) return r;
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline && pump(deadline)) {
  }
  int status = 0;
  pid_t done = 0;
  while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(2));
  }
  if (done == 0) {
    r.timedOut = true;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  finished_ = true;
  // What is still in the pipes after the end.
  while (pump(Clock::now() + milliseconds(200))) {
  }
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  r.out = out_;
  r.err = err_;
  return r;
}

ChildResult runAutoMlx(const ChildOptions& options, milliseconds limit) {
  Child child(options);
  return child.finish(limit);
}

TempDir::TempDir() {
  std::error_code ec;
  std::string pattern = (fs::temp_directory_path(ec) / "automlx-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr) path_ = fs::canonical(pattern, ec);
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

fs::path TempDir::write(const std::string& relative, const std::string& bytes) const {
  const fs::path file = path_ / relative;
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  std::ofstream(file, std::ios::binary) << bytes;
  return file;
}

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string box(const std::string& caption, const std::string& text) {
  return caption + ": " + text + "\n";
}

std::string compileError(const std::string& message) {
  return "\n编译错误：" + message + "\n";
}

}  // namespace lvx::autorun::test
