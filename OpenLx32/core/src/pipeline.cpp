// The compile step, the execute step and the compile-and-run commands.
#include "lvx/openlx/pipeline.h"

#include <algorithm>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "lvx/host/results.h"
#include "lvx/host/source_file.h"
#include "lvx/openlx/session.h"
#include "lvx/openlx/texts.h"
#include "lvx/platform/msgbox.h"

namespace fs = std::filesystem;

namespace lvx::openlx {
namespace {

// The part of `path` before its last directory separator ("" when it has none).
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Pipeline::Pipeline(EditorSession& session, ComputeWindows& windows, ModuleList& modules,
                   OpenTexts* texts)
    : session_(session),
      windows_(windows),
      modules_(modules),
      texts_(texts),
      loader_(session, modules, texts) {}

void Pipeline::status(const char* text) {
  windows_.setStatus(text);
}

void Pipeline::box(const char* text) {
  platform::messageBox(windows_.mainWindow(), text, text::kCaption, platform::MB_OK);
}

void Pipeline::compile(const std::string* source, std::string_view name, int32_t kind,
                       void** handle, int32_t* moduleNumber) {
  const bool wasModified = windows_.codeModified();
  std::optional<std::string> codeText;
  if (source == nullptr) {
    codeText = windows_.codeText();
    source = &*codeText;
  }
  windows_.setWaitCursor(true);
  const host::ModuleCompiler& compiler = session_.compiler();
  dll::GateHold gate(compiler.useLumvex);
  if (gate.code() == 1) {
    *handle = nullptr;
    platform::messageBox(session_.windows().owner(), text::kBusyCompile, text::kCaption,
                         platform::MB_OK);
  }
  if (!gate.held()) {
    windows_.setWaitCursor(false);
    return;
  }
  if (name == kMainModuleName && kind == kMainModule && *handle != nullptr) {
    compiler.deleteModule(*handle);
    *handle = nullptr;
  }
  session_.publishModuleLoader(ModuleLoader::hook());
  session_.publishOutput();
  *moduleNumber = 0;
  int32_t errBegin = 0, errEnd = 0;
  const int32_t result =
      compiler.comModule(source->c_str(), moduleNumber, handle, &errBegin, &errEnd);
  gate.release();

  if (result != LVX_COMPILE_OK) {
    if (*host::compileMessage(result) != '\0' && session_.windows().output) {
      session_.windows().output->append(
          host::compileErrorText(result, *source, errBegin, errEnd).c_str());
    }
    windows_.focusCode();
    const auto length = static_cast<int32_t>(source->size());
    if (codeText && errBegin >= 0 && errEnd >= errBegin && errEnd < length) {
      windows_.selectCode(errBegin, errEnd + 1);
    }
    *handle = nullptr;
  }
  windows_.setCodeModified(wasModified);
  windows_.setWaitCursor(false);
}

void Pipeline::compile(const std::string* source, ModuleRecord& record) {
  compile(source, record.name, record.kind, &record.handle, &record.moduleNumber);
}

void Pipeline::execute(void* handle) {
  if (handle == nullptr) return;
  windows_.setWaitCursor(true);
  const host::ModuleCompiler& compiler = session_.compiler();
  dll::GateHold gate(compiler.useLumvex);
  if (gate.code() == 1) {
    platform::messageBox(session_.windows().owner(), text::kBusyExecute, text::kCaption,
                         platform::MB_OK);
  }
  if (!gate.held()) {
    windows_.setWaitCursor(false);
    return;
  }
  std::error_code ec;
  if (!runDir_.empty()) fs::current_path(runDir_, ec);
  session_.publishOutput();
  session_.monitor().runStarts();
  compiler.exeModule(handle, EditorSession::intPrinter(), EditorSession::realPrinter(),
                     EditorSession::complexPrinter());
  session_.monitor().runEnds();
  gate.release();
  windows_.setWaitCursor(false);
}

void Pipeline::updateRunDirectory() {
  const std::string path = windows_.currentPath();
  if (!path.empty()) {
    setRunDirectoryOf(path);
    return;
  }
  std::error_code ec;
  runDir_ = fs::current_path(ec);
}

void Pipeline::setRunDirectoryOf(const std::string& path) {
  const std::string dir = directoryOf(path);
  // A file in the root directory runs there.
  runDir_ = dir.empty() && !path.empty() && path.front() == '/' ? fs::path("/") : fs::path(dir);
}

void Pipeline::deleteMainModule() noexcept {
  if (main_ != nullptr && session_.compiler().deleteModule) {
    session_.compiler().deleteModule(main_);
  }
  main_ = nullptr;
}

bool Pipeline::runCommand(int32_t id) {
  switch (id) {
    case kCmdCompile:
      updateRunDirectory();
      compileMain(nullptr);
      status(text::kStatusReady);
      return true;
    case kCmdExecute:
      status(text::kStatusExecuting);
      execute(main_);
      status(text::kStatusReady);
      return true;
    case kCmdCompute:
      updateRunDirectory();
      compileMain(nullptr);
      status(text::kStatusExecuting);
      execute(main_);
      status(text::kStatusReady);
      return true;
    case kCmdComputeAsNormalModule:
      computeAsNormalModule();
      return true;
    case kCmdComputeAsTemporaryModule:
      computeAsTemporaryModule();
      return true;
    case kCmdComputeClipboard:
      computeClipboard();
      return true;
    case kCmdComputeSelection:
      computeSelection();
      return true;
    default:
      if (id >= kFirstCommandEntry) {
        runCommandModule(id - kFirstCommandEntry);
        return true;
      }
      return false;
  }
}

void Pipeline::runCommandModule(int32_t n) {
  ModuleRecord* record = modules_.command(n);
  if (record == nullptr) {
    box(text::kCommandLost);
    return;
  }
  if (texts_) texts_->storeModifiedCode();
  if (OutputSink* output = session_.windows().output) {
    output->append(text::kRunCommand);
    output->append(record->path.c_str());
    output->append("\r\n");
  }
  setRunDirectoryOf(record->path);
  if (record->handle == nullptr) {
    std::string fromDisk;
    const std::string* source = texts_ ? texts_->textOf(record->path) : nullptr;
    if (source == nullptr) {
      if (!host::readSourceFile(record->path, &fromDisk)) {
        box(text::kCommandUnreadable);
        return;
      }
      source = &fromDisk;
    }
    status(text::kStatusCompiling);
    compile(source, *record);
    if (record->handle == nullptr) {
      platform::messageBox(windows_.mainWindow(), record->path.c_str(), text::kCommandFailed,
                           platform::MB_OK);
      status(text::kStatusReady);
      return;
    }
  }
  status(text::kStatusExecuting);
  execute(record->handle);
  status(text::kStatusReady);
}

void Pipeline::loadLibrariesOf(const std::string* source) {
  if (!programLibraries_) return;
  if (source != nullptr) {
    programLibraries_(*source);
  } else {
    programLibraries_(windows_.codeText());
  }
}

void Pipeline::compileMain(const std::string* source) {
  status(text::kStatusCompiling);
  loadLibrariesOf(source);
  compile(source, kMainModuleName, kMainModule, &main_, &mainNumber_);
}

void Pipeline::computeRecord(ModuleRecord record) {
  updateRunDirectory();
  status(text::kStatusCompiling);
  loadLibrariesOf(nullptr);
  compile(nullptr, record);
  status(text::kStatusExecuting);
  execute(record.handle);
  if (record.handle != nullptr) modules_.pushFront(std::move(record));
  status(text::kStatusReady);
}

void Pipeline::computeAsNormalModule() {
  const std::string path = windows_.currentPath();
  if (path.empty()) {
    box(text::kSaveFirst);
    return;
  }
  ModuleRecord record;
  try {
    record = ModuleRecord{fileNameOf(path), path, kNormalModule};
  } catch (const std::bad_alloc&) {
    box(text::kRecordNoMemory);
    return;
  }
  computeRecord(std::move(record));
}

void Pipeline::computeAsTemporaryModule() {
  ModuleRecord record;
  try {
    record = ModuleRecord{modules_.nextTemporaryName(), std::string(), kTemporaryModule};
  } catch (const std::bad_alloc&) {
    box(text::kRecordNoMemory);
    return;
  }
  computeRecord(std::move(record));
}

void Pipeline::computeClipboard() {
  if (session_.windows().output) session_.windows().output->append(text::kComputeClipboard);
  const ClipboardText clip = windows_.clipboardText();
  switch (clip.state) {
    case ClipboardText::State::NoText:
      box(text::kClipboardNoText);
      return;
    case ClipboardText::State::OpenFailed:
      box(text::kClipboardOpenFailed);
      return;
    case ClipboardText::State::Unreadable:
      box(text::kClipboardUnreadable);
      return;
    case ClipboardText::State::Text:
      break;
  }
  compileMain(&clip.text);
  status(text::kStatusExecuting);
  execute(main_);
  status(text::kStatusReady);
}

void Pipeline::computeSelection() {
  if (session_.windows().output) session_.windows().output->append(text::kComputeSelection);
  int32_t start = 0, end = 0;
  windows_.codeSelection(&start, &end);
  if (start > end) std::swap(start, end);
  if (start == end) {
    box(text::kSelectFirst);
    return;
  }
  std::string code, selected;
  try {
    code = windows_.codeText();
    const auto length = static_cast<int32_t>(code.size());
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    selected = code.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
  } catch (const std::bad_alloc&) {
    box(text::kSelectionNoMemory);
    return;
  }
  // A part of a file runs with the libraries the file names.
  loadLibrariesOf(&code);
  updateRunDirectory();
  compileMain(&selected);
  status(text::kStatusExecuting);
  execute(main_);
  status(text::kStatusReady);
}

}  // namespace lvx::openlx
