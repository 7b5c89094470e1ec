// The auto-runner's run of one file.
#include "runner.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "lvx/platform/msgbox.h"
#include "lvx/platform/text.h"
#include "texts.h"

namespace fs = std::filesystem;

namespace lvx::autorun {
namespace {

Runner* g_runner = nullptr;  // the one run of this process, for the callbacks
Printing g_printing;

void box(const std::string& text, const char* caption) {
  platform::messageBox(nullptr, text.c_str(), caption, platform::MB_OK);
}

// Restores the current directory when it goes out of scope.
class DirectoryScope {
 public:
  explicit DirectoryScope(const fs::path& to) {
    std::error_code ec;
    saved_ = fs::current_path(ec);
    if (!to.empty()) fs::current_path(to, ec);
  }
  ~DirectoryScope() {
    std::error_code ec;
    if (!saved_.empty()) fs::current_path(saved_, ec);
  }

 private:
  fs::path saved_;
};

std::string formatNumber(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.16g", v);
  return buf;
}

void LVX_CALL output(const char* text) {
  if (std::strncmp(text, text::kReportStart, std::strlen(text::kReportStart)) == 0) {
    g_printing.reportSeen = true;
  }
  Runner::write(text);
}

void LVX_CALL printInt(int32_t v) {
  Runner::write(("\r\ni: " + std::to_string(v)).c_str());
}
void LVX_CALL printReal(double v) {
  Runner::write(("\r\n" + formatNumber(v)).c_str());
}
void LVX_CALL printComplex(Complex z) {
  std::string s = "\r\nc: " + formatNumber(z.re);
  if (z.im != 0) s += (z.im > 0 ? "+" : "") + formatNumber(z.im) + "i";
  Runner::write(s.c_str());
}

const char* compileMessageOf(int32_t code) {
  switch (code) {
#define LVX_COMPILE_MESSAGE(c, text) \
  case c:                            \
    return text;
#include "lumvex32_messages.def"
#undef LVX_COMPILE_MESSAGE
    default:
      return "";
  }
}

bool sameIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

int32_t LVX_CALL loadModuleHook(const char* name) {
  return g_runner ? g_runner->loadModule(name) : -6;
}

bool readWholeFile(const fs::path& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return false;
  std::string raw = bytes.str();
  if (raw.empty()) return false;
  // A zero byte ends the text, as it ends the buffer the compilers read.
  raw = std::string(raw.c_str());
  *text = platform::decodeText(raw);
  return true;
}

std::string firstLoadSection(const std::string& text) {
  for (std::size_t at = text.find("#LOAD"); at != std::string::npos;
       at = text.find("#LOAD", at + 1)) {
    std::size_t i = at + 5;
    while (i < text.size() &&
           (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) {
      ++i;
    }
    if (i < text.size() && text[i] == '{') {
      const std::size_t close = text.find('}', i + 1);
      return text.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
    }
  }
  return "";
}

Runner::Runner(bool print) : print_(print) {
  g_runner = this;
  g_printing = Printing{print, false};
  std::error_code ec;
  programDir_ = fs::read_symlink("/proc/self/exe", ec).parent_path();
}

Runner::~Runner() {
  shutdown();
  g_runner = nullptr;
}

void Runner::write(const char* text) {
  if (!g_printing.enabled) return;
  // Line breaks as on this platform.
  std::string s;
  for (const char* p = text; *p; ++p) {
    if (p[0] == '\r' && p[1] == '\n') continue;
    s += *p;
  }
  // The run monitor leaves a program alone while it writes.
  LvxUseLumvex gate = g_runner ? g_runner->useLumvex_ : nullptr;
  if (gate) gate(3);
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fflush(stdout);
  if (gate) gate(4);
}

void Runner::requestStop() noexcept {
  if (engine_.SetRunErr) engine_.SetRunErr(6, text::kUserStop, 0, 0, nullptr);
}

bool Runner::start() {
  DirectoryScope inProgramDir(programDir_);
  engineLib_ = platform::loadLibrary("lumvex32.so");
  compilerLib_ = platform::loadLibrary("MLumvex32.so");
  if (!engineLib_ || !compilerLib_) {
    box(text::kLibrariesMissing, text::kCaption);
    return false;
  }
  compilerEntry_ =
      reinterpret_cast<LvxLibraryEntry>(platform::findSymbol(compilerLib_, "LumvexDll"));
  if (!engine_.bind(engineLib_,
                    {"InitLumvex", "FreeLumvex", "SetRunErr", "SearchKey", "InsertKey"}) ||
      !compilerEntry_) {
    box(text::kLibrariesInvalid, text::kCaption);
    return false;
  }
  if (!engine_.InitLumvex()) {
    box(text::kEngineInitFailed, text::kCaption);
    return false;
  }
  engineStarted_ = true;
  if (print_) {
    void* old = nullptr;
    engine_.InsertKey("DllMessage", 10, dll::kHostHookKeyType, reinterpret_cast<void*>(&output),
                      nullptr, &old);
  }
  if (compilerEntry_(engineLib_, 1) == 0) {
    box(text::kCompilerInitFailed, text::kCaption);
    return false;
  }
  compilerStarted_ = true;
  useLumvex_ = reinterpret_cast<LvxUseLumvex>(engine_.search("UseLumvex", dll::kPublishedKeyType));
  comModule_ = reinterpret_cast<LvxComModule>(engine_.search("ComModule", dll::kPublishedKeyType));
  exeModule_ = reinterpret_cast<LvxExeModule>(engine_.search("ExeModule", dll::kPublishedKeyType));
  deleteModule_ =
      reinterpret_cast<LvxDeleteModule>(engine_.search("DeleteModule", dll::kPublishedKeyType));
  void* old = nullptr;
  engine_.InsertKey("MLX_LoadModule", 14, dll::kHostHookKeyType,
                    reinterpret_cast<void*>(&loadModuleHook), nullptr, &old);
  libraries_ =
      std::make_unique<host::LibrarySet>(host::HostKind::AutoRunner, engineLib_, compilerLib_);
  if (!comModule_ || !exeModule_) {
    box(text::kLibrariesInvalid, text::kCaption);
    return false;
  }
  return true;
}

void Runner::shutdown() {
  if (libraries_) libraries_->freeAll();
  libraries_.reset();
  modules_.clear();
  if (compilerStarted_) compilerEntry_(engineLib_, 0);
  compilerStarted_ = false;
  if (engineStarted_) engine_.FreeLumvex();
  engineStarted_ = false;
  if (compilerLib_) platform::freeLibrary(compilerLib_);
  if (engineLib_) platform::freeLibrary(engineLib_);
  compilerLib_ = engineLib_ = nullptr;
  engine_ = dll::Engine{};
}

void Runner::loadLibrariesOf(const std::string& source, const fs::path& base) {
  const std::string list = firstLoadSection(source);
  if (list.empty() || !libraries_) return;
  DirectoryScope inBase(base);
  libraries_->loadList(list);
}

int32_t Runner::loadModule(const char* name) {
  std::error_code ec;
  const fs::path full = fs::absolute(fs::path(name ? name : ""), ec).lexically_normal();
  if (ec || full.native().size() >= 4096) {
    box(name ? name : "", text::kPathTooLongCaption);
    return -6;
  }
  const std::string path = full.string();
  for (const ModuleFile& m : modules_) {
    if (sameIgnoringAsciiCase(m.path, path)) {
      if (m.busy) {
        box(path, text::kRecursiveModuleCaption);
        return -7;
      }
      return 0;
    }
  }
  modules_.insert(modules_.begin(), ModuleFile{path, true});
  std::string source;
  if (!readWholeFile(full, &source)) {
    box(path, text::kModuleUnreadableCaption);
    modules_.erase(modules_.begin());
    return -6;
  }
  loadLibrariesOf(source, programDir_);
  int32_t result;
  {
    DirectoryScope inModuleDir(full.parent_path());
    int32_t module = 0, b = 0, e = 0;
    void* handle = nullptr;
    result = comModule_(source.c_str(), &module, &handle, &b, &e);
  }
  for (ModuleFile& m : modules_) {
    if (m.path == path) m.busy = false;
  }
  return result;
}

RunResult Runner::runFile(const std::string& argument) {
  RunResult result;
  std::error_code ec;
  const fs::path file = fs::absolute(argument, ec);
  std::string source;
  if (ec || !readWholeFile(file, &source)) {
    box(argument, text::kReadFailedCaption);
    return result;
  }
  if (!start()) return result;
  loadLibrariesOf(source, programDir_);
  DirectoryScope inFileDir(file.parent_path());
  int32_t module = 0, b = 0, e = 0;
  void* program = nullptr;
  // The program holds the engine while it compiles and runs, so that the run monitor
  // sees it busy.
  const bool held = useLumvex_ && useLumvex_(2) == 0;
  auto release = [&] {
    if (held) useLumvex_(0);
  };
  const int32_t code = comModule_(source.c_str(), &module, &program, &b, &e);
  if (code == 0) {
    result.outcome = Outcome::Ran;
    if (hooks_.starts) hooks_.starts(useLumvex_, *this);
    if (print_) {
      exeModule_(program, printInt, printReal, printComplex);
    } else {
      exeModule_(program, nullptr, nullptr, nullptr);
    }
    release();
    if (hooks_.ends) hooks_.ends();
    result.runErrorReported = g_printing.reportSeen;
    if (print_) write("\n");
    return result;
  }
  release();
  result.outcome = Outcome::CompileError;
  if (print_) {
    write((std::string(text::kCompileErrorPrefix) + compileMessageOf(code) + "\r\n").c_str());
  }
  if (code != -6 && code != -7) box(text::kSourceHasErrors, text::kCaption);
  return result;
}

}  // namespace lvx::autorun
