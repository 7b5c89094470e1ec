// Timing, output, number formatting, message boxes, current directory, starting
// programs, and the integer bit operations.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "olx.h"

extern char** environ;

namespace lvx::olx {
namespace {

constexpr int32_t kRealKind = 2;
constexpr int32_t kIntKind = 1;
constexpr int kOutDigits = 16;
constexpr int32_t kMaxGcvtDigits = 22;

// An argument taken as a 32-bit integer: the fraction dropped, values beyond the range
// saturated, NaN the most negative value (which no string offset or count accepts).
int32_t toInt32(double v) {
  if (std::isnan(v)) return std::numeric_limits<int32_t>::min();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(v);
}

// Writes x with 16 significant digits through the host's output.
void outNumber(double x) {
  char* buffer = state().buffer;
  formatNumber(x, kOutDigits, buffer, sizeof state().buffer);
  output(buffer);
}

// Folds `op` over the arguments of an integer function that needs at least one.
template <typename Op>
int32_t fold(int32_t m, const int32_t* x, void* hCall, const char* name, Op op) {
  if (m < 0) {
    fail(kIntKind, name, 1, hCall);
    return 0;
  }
  int32_t r = x[0];
  for (int32_t i = 1; i <= m; ++i)
    r = op(r, x[i]);
  return r;
}

// ---- starting programs ----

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
double shellExecute(const std::string& verb, const std::string& fileIn, const char* params,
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

// ---- timing ----

LVX_OLX_REAL(SetRunTime) {
  (void)m;
  (void)x;
  (void)hCall;
  state().stopwatch = clockMs();
  return 0;
}

LVX_OLX_REAL(GetRunTime) {
  (void)m;
  (void)x;
  (void)hCall;
  return static_cast<double>(clockMs() - state().stopwatch) / 1000.0;
}

// ---- output and formatting ----

LVX_OLX_REAL(gcvtReal) {
  (void)m;
  static constexpr const char* kName = "gcvt";
  Object s{};
  if (!objectOf(x[2], state().charType, &s)) {
    fail(kRealKind, kName, 1, hCall);
    return 0;
  }
  if (s.dimensions() != 1) {
    fail(kRealKind, kName, 2, hCall);
    return 0;
  }
  const double d = x[1];
  if (!(d >= 1 && d < kMaxGcvtDigits + 1)) {
    fail(kRealKind, kName, 3, hCall);
    return 0;
  }
  const int digits = static_cast<int>(d);
  // The longest text: sign, digits, point, "e+308" and the terminating zero.
  if (s.elements() <= digits + 8) {
    fail(kRealKind, kName, 4, hCall);
    return 0;
  }
  formatNumber(x[0], digits, s.bytes(), static_cast<std::size_t>(s.elements()));
  return 0;
}

LVX_OLX_REAL(outReal) {
  (void)m;
  (void)hCall;
  outNumber(x[0]);
  return x[0];
}

// A count that is NaN writes nothing, like one below 1.
LVX_OLX_REAL(OutRealArray) {
  static constexpr const char* kName = "OutRealArray";
  if (m < 0 || m > 1) {
    fail(kRealKind, kName, 1, hCall);
    return 0;
  }
  Object a{};
  if (!objectOf(x[0], state().realType, &a)) {
    fail(kRealKind, kName, 2, hCall);
    return 0;
  }
  int64_t n = a.elements();
  if (m == 1) {
    if (!(x[1] >= 1)) return 0;
    if (x[1] < static_cast<double>(n)) n = static_cast<int64_t>(x[1]);
  }
  char* buffer = state().buffer;
  for (int64_t i = 0; i < n; ++i) {
    formatNumber(a.reals()[i], kOutDigits, buffer, sizeof state().buffer - 2);
    std::strcat(buffer, "  ");
    output(buffer);
  }
  return 0;
}

LVX_OLX_REAL(CountPara) {
  (void)x;
  (void)hCall;
  return m + 1;
}

LVX_OLX_REAL(GetRealForParaNum) {
  (void)m;
  static constexpr const char* kName = "GetRealForParaNum";
  const char* name = stringArg(hCall, x[0]);
  if (!name) {
    fail(kRealKind, kName, 1, hCall);
    return 0;
  }
  RealExpr f;
  if (!findReal(hCall, name, &f)) {
    fail(kRealKind, kName, 2, hCall);
    return 0;
  }
  return f.paraMax + 1;
}

// ---- message boxes ----

// The owner given in the four-argument form is a window handle of the Win32 world; we
// have no window handles, so every box is shown without an owner (null), as the
// shorter forms do when no window has the focus.
LVX_OLX_INT(MessageBoxInt) {
  static constexpr const char* kName = "MessageBox";
  if (m < 1 || m > 3) {
    fail(kIntKind, kName, 1, hCall);
    return 0;
  }
  const int32_t first = m == 3 ? 1 : 0;  // the text's argument
  const char* text = stringArg(hCall, x[first]);
  const char* caption = stringArg(hCall, x[first + 1]);
  if (!text || !caption) {
    fail(kIntKind, kName, 2, hCall);
    return 0;
  }
  const unsigned type = m >= 2 ? static_cast<unsigned>(x[m]) : platform::MB_OK;
  const LvxUseLumvex useLumvex = state().useLumvex;
  if (useLumvex) useLumvex(3);
  const int answer = platform::messageBox(nullptr, text, caption, type);
  if (useLumvex) useLumvex(4);
  return answer;
}

LVX_OLX_REAL(MessageBoxReal) {
  int32_t args[4] = {0, 0, 0, 0};
  for (int32_t i = 0; i <= m && i < 4; ++i)
    args[i] = toInt32(x[i]);
  return MessageBoxInt(m, args, hCall);
}

// ---- system ----

LVX_OLX_REAL(SetPath) {
  (void)m;
  const char* dir = stringArg(hCall, x[0]);
  if (!dir) {
    fail(kRealKind, "SetPath", 1, hCall);
    return 0;
  }
  if (!*dir) return 0;
  try {
    std::error_code ec;
    std::filesystem::current_path(dir, ec);
    return ec ? 0 : 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

LVX_OLX_REAL(ShellExecute) {
  (void)m;
  const char* texts[4];
  for (int i = 0; i < 4; ++i) {
    texts[i] = stringArg(hCall, x[i]);
    if (!texts[i]) {
      fail(kRealKind, "ShellExecute", 1, hCall);
      return 0;
    }
  }
  try {
    return shellExecute(texts[0], texts[1], texts[2], texts[3]);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

// ---- integer functions ----

LVX_OLX_INT(outInt) {
  (void)m;
  (void)hCall;
  char text[16];
  std::snprintf(text, sizeof text, "%" PRId32, x[0]);
  output(text);
  return x[0];
}

LVX_OLX_INT(orInt) {
  return fold(m, x, hCall, "or", [](int32_t a, int32_t b) { return a | b; });
}

LVX_OLX_INT(andInt) {
  return fold(m, x, hCall, "and", [](int32_t a, int32_t b) { return a & b; });
}

LVX_OLX_INT(xorInt) {
  return fold(m, x, hCall, "xor", [](int32_t a, int32_t b) { return a ^ b; });
}

LVX_OLX_INT(notInt) {
  (void)m;
  (void)hCall;
  return ~x[0];
}

// Shift counts are taken modulo 32 (a negative count too: -1 shifts by 31).
LVX_OLX_INT(shlInt) {
  (void)m;
  (void)hCall;
  return static_cast<int32_t>(static_cast<uint32_t>(x[0]) << (x[1] & 31));
}

LVX_OLX_INT(shrInt) {
  (void)m;
  (void)hCall;
  return x[0] >> (x[1] & 31);
}

// ---- complex ----

Complex LVX_CALL outComplex(int32_t m, Complex* x, void* hCall) {
  (void)m;
  (void)hCall;
  const Complex z = x[0];
  // Two numbers of at most 23 characters, the sign, "i" and the terminating zero.
  char text[64];
  formatNumber(z.re, kOutDigits, text, sizeof text);
  if (z.im != 0) {
    std::size_t len = std::strlen(text);
    if (z.im > 0) text[len++] = '+';
    formatNumber(z.im, kOutDigits, text + len, sizeof text - len - 1);
    std::strcat(text, "i");
  }
  output(text);
  return z;
}

}  // namespace lvx::olx
