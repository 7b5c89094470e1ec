// The auto-runner's run of one file.
#include "runner.h"

#include <cstdio>
#include <system_error>
#include <thread>

#include "lvx/host/diagnostics.h"
#include "lvx/host/library_functions.h"
#include "lvx/host/run_error_glosses.h"
#include "lvx/host/source_file.h"
#include "lvx/platform/msgbox.h"
#include "lvx/toolkit/keys.h"
#include "texts.h"

namespace fs = std::filesystem;

namespace lvx::autorun {
namespace {

void box(const std::string& text, const char* caption) {
  platform::messageBox(nullptr, text.c_str(), caption, platform::MB_OK);
}

}  // namespace

Runner::Runner(bool print)
    : print_(print),
      session_(host::engineTexts(text::kCaption), {"SetRunErr", "SearchKey", "InsertKey"}),
      output_([this](const char* text) { write(text); }),
      modules_(
          host::ModuleLoaderTexts{text::kPathTooLongCaption, text::kRecursiveModuleCaption,
                                  text::kModuleUnreadableCaption},
          [this](const std::string& source, const std::string& path) {
            CompiledSource compiled{path, source};
            int32_t module = 0;
            compiled.code = comModule_(source.c_str(), &module, &compiled.program, &compiled.begin,
                                       &compiled.end);
            const int32_t code = compiled.code;
            sources_.push_back(std::move(compiled));
            return code;
          },
          [this](const std::string& source) { loadLibrariesOf(source, programDir_); }) {
  std::error_code ec;
  programDir_ = fs::read_symlink("/proc/self/exe", ec).parent_path();
}

Runner::~Runner() {
  shutdown();
}

void Runner::write(const char* text) {
  if (capture_) {
    *capture_ += text;
    return;
  }
  if (!print_) return;
  // Line breaks as on this platform.
  std::string s;
  for (const char* p = text; *p; ++p) {
    if (p[0] == '\r' && p[1] == '\n') continue;
    s += *p;
  }
  // The run monitor leaves a program alone while it writes.
  const dll::OutputScope writing(useLumvex_);
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fflush(stdout);
}

void Runner::requestStop() noexcept {
  stopRequested_ = true;
  recordStop();
}

void Runner::recordStop() noexcept {
  if (!stopRequested_) return;
  ++stopsRecording_;
  if (auto setRunErr = setRunErr_.load()) setRunErr(LVX_ERR_STOP, text::kUserStop, 0, 0, nullptr);
  --stopsRecording_;
}

bool Runner::start() {
  host::DirectoryScope inProgramDir(programDir_);
  const bool opened = session_.open(programDir_, [this](const dll::Engine& e) {
    setRunErr_ = e.SetRunErr;
    recordStop();  // a stop that came during the start-up
    if (print_) {
      toolkit::insert(e, toolkit::kDllMessageKey, reinterpret_cast<void*>(output_.message()),
                      nullptr);
    }
  });
  if (!opened) {
    setRunErr_ = nullptr;
    return false;
  }
  const dll::Engine& e = session_.engine();
  const host::ModuleCompiler& compiler = session_.compiler();
  useLumvex_ = compiler.useLumvex;
  comModule_ = compiler.comModule;
  exeModule_ = compiler.exeModule;
  lastRunError_ = reinterpret_cast<LvxLastRunError>(toolkit::search(e, toolkit::kLastRunErrorKey));
  toolkit::insert(e, toolkit::kLoadModuleKey, reinterpret_cast<void*>(modules_.hook()), nullptr);
  libraries_ = std::make_unique<host::LibrarySet>(
      host::HostKind::AutoRunner, session_.engineHandle(), session_.compilerHandle());
  if (!comModule_ || !exeModule_) {
    box(host::kLibrariesInvalid, text::kCaption);
    return false;
  }
  return true;
}

void Runner::shutdown() {
  // Script windows run their buttons' programs until their library is freed, and
  // deleting what is left of the programs runs their free sections: the user's stop
  // reaches all of them, until the engine is freed.
  if (libraries_) libraries_->freeAll();
  libraries_.reset();
  modules_.clear();
  session_.close(
      [](void* self) {
        auto* runner = static_cast<Runner*>(self);
        runner->setRunErr_ = nullptr;
        while (runner->stopsRecording_.load() != 0)
          std::this_thread::yield();
      },
      this);
  useLumvex_ = nullptr;
  comModule_ = nullptr;
  exeModule_ = nullptr;
  lastRunError_ = nullptr;
}

void Runner::loadLibrariesOf(const std::string& source, const fs::path& base) {
  const std::string list = host::firstLoadSection(source);
  if (list.empty() || !libraries_) return;
  libraries_->loadProgramList(list, base);
}

RunResult Runner::runFile(const std::string& argument) {
  RunResult result;
  std::error_code ec;
  const fs::path file = fs::absolute(argument, ec);
  std::string source;
  if (ec || !host::readSourceFile(file, &source)) {
    box(argument, text::kReadFailedCaption);
    return result;
  }
  if (!start()) return result;
  // The run ends with the libraries freed, while a stop still finds this runner.
  struct ShutDown {
    Runner& runner;
    ~ShutDown() { runner.shutdown(); }
  } shutDown{*this};
  sources_.clear();
  loadLibrariesOf(source, programDir_);
  host::DirectoryScope inFileDir(file.parent_path());
  int32_t module = 0, b = -1, e = -1;
  void* program = nullptr;
  // The program holds the engine while it compiles and runs, so that the run monitor
  // sees it busy.
  dll::GateHold gate(useLumvex_);
  const int32_t code = comModule_(source.c_str(), &module, &program, &b, &e);
  // The program file goes first; the module files it used were added while it compiled.
  sources_.insert(sources_.begin(), CompiledSource{argument, source, program, code, b, e});
  if (code == LVX_COMPILE_RUN_ERROR_PENDING && stopRequested_) {
    // The user stopped the compile (a `!` statement, say): the run ends there, with
    // the report of the stop that an empty program's run writes.
    result.outcome = Outcome::Ran;
    recordStop();
    result.runErrorKind = exeModule_(nullptr, nullptr, nullptr, nullptr);
    gate.release();
    if (print_) write("\n");
    return result;
  }
  if (code == LVX_COMPILE_OK) {
    result.outcome = Outcome::Ran;
    recordStop();  // a stop while compiling: the program does not run, the stop is reported
    if (hooks_.starts) hooks_.starts(useLumvex_, *this);
    if (print_) {
      result.runErrorKind = exeModule_(program, output_.intPrinter(), output_.realPrinter(),
                                       output_.complexPrinter());
    } else {
      result.runErrorKind = exeModule_(program, nullptr, nullptr, nullptr);
    }
    gate.release();
    if (hooks_.ends) hooks_.ends();
    if (print_) write("\n");
    if (result.runErrorKind != 0) diagnoseRun();
    return result;
  }
  gate.release();
  result.outcome = Outcome::CompileError;
  write(host::compileErrorText(code, source, b, e).c_str());
  diagnoseCompile(sources_.front());
  if (code != LVX_COMPILE_MODULE_NOT_FOUND && code != LVX_COMPILE_RECURSIVE_MODULE) {
    box(text::kSourceHasErrors, text::kCaption);
  }
  return result;
}

void Runner::diagnoseCompile(const CompiledSource& program) {
  if (!diagnostics_) return;
  // A module file that failed to compile is where the error is: the first failure in
  // compile order is the innermost module. The program's own range is the #USE# then.
  // Each module that used it failed in turn, at its own #USE#.
  std::vector<const CompiledSource*> failed;
  for (auto it = sources_.begin() + 1; it != sources_.end(); ++it) {
    if (it->code != LVX_COMPILE_OK) failed.push_back(&*it);
  }
  std::string text;
  // The error, and which library to load when it is a library's function.
  auto error = [&text](const CompiledSource& at) {
    text += host::compileDiagnostic(at.label, at.text, at.begin, at.end, LvxCompileMessage(at.code),
                                    LvxCompileGloss(at.code));
    const host::LibraryHint hint = host::libraryHint(at.code, at.text, at.begin, at.end);
    if (!hint.empty()) {
      text += host::compileDiagnostic(at.label, at.text, at.begin, at.end, hint.text, hint.gloss,
                                      "note");
    }
  };
  if (!failed.empty()) {
    error(*failed.front());
    failed.erase(failed.begin());
    failed.push_back(&program);
    for (const CompiledSource* user : failed) {
      text += host::compileDiagnostic(user->label, user->text, user->begin, user->end,
                                      text::kModuleUsedHere, "", "note");
    }
  } else {
    error(program);
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void Runner::diagnoseRun() {
  if (!diagnostics_ || !lastRunError_) return;
  LvxRunErrorPlace place{};
  place.begin = place.end = -1;
  lastRunError_(&place);
  // A stop is the user's own doing: its report says all there is.
  if (place.kind == LVX_ERR_NONE || place.kind == LVX_ERR_STOP) return;
  const CompiledSource* source = &sources_.front();
  for (const CompiledSource& s : sources_) {
    if (place.program && s.program == place.program) source = &s;
  }
  const bool placed = place.program && source->program == place.program;
  const char* gloss = host::runErrorGloss(place.kind, place.function, place.code);
  const std::string text = host::runErrorDiagnostic(
      source->label, source->text, placed ? place.begin : -1, placed ? place.end : -1,
      place.function, place.code, gloss ? gloss : "");
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::string Runner::versions() {
  print_ = true;  // the module compiler writes its version through the host's output
  if (!start()) return {};
  std::string lines = session_.engine().LumvexVer();
  lines += '\n';
  // The module compiler says its version through its script function.
  std::string said;
  capture_ = &said;
  int32_t module = 0, b = 0, e = 0;
  void* program = nullptr;
  if (comModule_("MLumvexVer()", &module, &program, &b, &e) == LVX_COMPILE_OK) {
    exeModule_(program, nullptr, nullptr, nullptr);
    session_.compiler().deleteModule(program);
  }
  capture_ = nullptr;
  // It writes the engine's line, then its own: the last line is the module compiler's.
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r'))
    said.pop_back();
  const std::size_t lastBreak = said.find_last_of("\r\n");
  const std::string own = lastBreak == std::string::npos ? said : said.substr(lastBreak + 1);
  if (!own.empty()) lines += own + '\n';
  return lines;
}

}  // namespace lvx::autorun
