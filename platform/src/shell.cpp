// Starting documents and programs without a shell, and the current directory.
#include "lvx/platform/shell.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace lvx::platform {
namespace {

// Result values of the shell's execute call that we produce.
constexpr double kStarted = 33;
constexpr double kFileNotFound = 2;
constexpr double kPathNotFound = 3;
constexpr double kAccessDenied = 5;
constexpr double kOutOfMemory = 8;
constexpr double kBadFormat = 11;
constexpr double kNoAssociation = 31;

// Children we started and have not waited for yet. The finished ones are reaped at the
// next start; whatever is left goes with the process.
std::mutex g_childrenMutex;
std::vector<pid_t> g_children;

void reapFinishedChildren() {
  std::vector<pid_t> running;
  for (pid_t pid : g_children) {
    const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
    if (r == 0) running.push_back(pid);  // still running (errors: already gone)
  }
  g_children.swap(running);
}

double startFailure(int error) {
  switch (error) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
      return kAccessDenied;
    case ENOMEM:
    case EAGAIN:
      return kOutOfMemory;
    case ENOEXEC:
      return kBadFormat;
    default:
      return kFileNotFound;
  }
}

// Starts `argv[0]` (searched in PATH when it has no '/') in `dir` (the current
// directory when empty), with default signal handling and nothing blocked, and does not
// wait for it. No shell is involved: every word reaches the program as it is.
double spawn(const std::vector<std::string>& words, const std::string& dir) {
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (const std::string& w : words)
    argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return kOutOfMemory;
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return kOutOfMemory;
  }
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGCHLD, SIGTERM, SIGHUP})
    sigaddset(&defaults, sig);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = 0;
  std::lock_guard lock(g_childrenMutex);
  reapFinishedChildren();
  const int error = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return startFailure(error);
  g_children.push_back(pid);
  return kStarted;
}

// The parameters split on blanks and tabs; quotes and other characters mean nothing.
void appendWords(const char* params, std::vector<std::string>* words) {
  std::string word;
  for (const char* p = params;; ++p) {
    if (*p == ' ' || *p == '\t' || *p == '\0') {
      if (!word.empty()) words->push_back(word);
      word.clear();
      if (*p == '\0') break;
    } else {
      word += *p;
    }
  }
}

bool isUrl(const std::string& file) {
  return file.find("://") != std::string::npos || file.rfind("mailto:", 0) == 0;
}

bool isExecutableFile(const std::string& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0;
}

// The file with a '/' made absolute against the current directory, so that the
// program's own working directory does not change which file is meant.
std::string absoluteFile(const std::string& file) {
  if (file.find('/') == std::string::npos || file[0] == '/') return file;
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(file, ec);
  return ec ? file : p.string();
}

// The verb "open" (or none) runs an executable file with the parameters and hands
// anything else (a document, a folder, a URL) to xdg-open; any other verb runs the file
// with the parameters. `show` has no meaning here: no window is created for the program.
double shellExecuteImpl(const std::string& verb, const std::string& fileIn, const char* params,
                        const std::string& dir) {
  if (fileIn.empty()) return kFileNotFound;
  if (!dir.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) return kPathNotFound;
  }
  const std::string file = absoluteFile(fileIn);
  const bool open = verb.empty() || verb == "open";
  const bool hasSlash = file.find('/') != std::string::npos;
  if (open && !isUrl(file) && (!hasSlash || isExecutableFile(file))) {
    std::vector<std::string> words{file};
    appendWords(params, &words);
    return spawn(words, dir);
  }
  if (open) {
    std::error_code ec;
    if (!isUrl(file) && !std::filesystem::exists(file, ec)) return kFileNotFound;
    const double r = spawn({"xdg-open", file}, dir);
    return r == kFileNotFound ? kNoAssociation : r;
  }
  std::vector<std::string> words{file};
  appendWords(params, &words);
  return spawn(words, dir);
}

}  // namespace

int shellExecute(const char* verb, const char* file, const char* params, const char* dir,
                 int show) noexcept {
  (void)show;
  try {
    return static_cast<int>(
        shellExecuteImpl(verb ? verb : "", file ? file : "", params ? params : "", dir ? dir : ""));
  } catch (...) {
    return static_cast<int>(kOutOfMemory);
  }
}

bool setCurrentDirectory(const char* dir) noexcept {
  if (!dir || !*dir) return false;
  std::error_code ec;
  std::filesystem::current_path(dir, ec);
  return !ec;
}

}  // namespace lvx::platform
