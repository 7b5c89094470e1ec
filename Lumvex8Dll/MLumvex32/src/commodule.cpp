// ComModule: a whole source text into a program. Comments are blanked first (so every
// position refers to the text as passed), then the text is cut into statements at
// top-level semicolons; each statement opens with directives and then holds one
// expression, compiled by the engine's compiler of its kind into the current module.
// DeleteModule and the program destructor live here too.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lvx/toolkit/keys.h"
#include "state.h"

namespace lvx::mlx {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Skips a string literal opening at `i` (a quote); returns the index of its closing
// quote, or `len` when the text ends inside it. A backslash takes the next character
// with it, so an escaped quote does not close.
int32_t skipString(const char* t, int32_t i, int32_t len) {
  for (++i; i < len; ++i) {
    if (t[i] == '\\' && i + 1 < len) {
      ++i;
    } else if (t[i] == '"') {
      return i;
    }
  }
  return len;
}

struct Positions {
  int32_t* begin;
  int32_t* end;
};

// Blanks `//` and nested `/* */` comments; LVX_COMPILE_OK or LVX_COMPILE_UNPAIRED_COMMENT.
int32_t blankComments(char* t, int32_t len, Positions pos) {
  int32_t depth = 0;
  for (int32_t i = 0; i < len;) {
    if (t[i] == '/' && t[i + 1] == '/') {
      while (i < len && t[i] != '\r' && t[i] != '\n')
        t[i++] = ' ';
    } else if (t[i] == '/' && t[i + 1] == '*') {
      if (++depth == 1) *pos.begin = i;
      t[i] = t[i + 1] = ' ';
      i += 2;
    } else if (t[i] == '*' && t[i + 1] == '/') {
      if (--depth < 0) {
        *pos.begin = 0;
        *pos.end = i + 1;
        return LVX_COMPILE_UNPAIRED_COMMENT;
      }
      t[i] = t[i + 1] = ' ';
      i += 2;
    } else if (depth > 0) {
      t[i++] = ' ';
    } else if (t[i] == '"') {
      i = skipString(t, i, len) + 1;
    } else {
      ++i;
    }
  }
  if (depth != 0) {
    *pos.end = len - 1;
    return LVX_COMPILE_UNPAIRED_COMMENT;
  }
  return LVX_COMPILE_OK;
}

// End of the statement starting at `i`: the first top-level ';', or the end of the
// text (also when a closing bracket appears at top level).
int32_t statementEnd(const char* t, int32_t i, int32_t len) {
  int32_t depth = 0;
  for (; i < len; ++i) {
    const char c = t[i];
    if (c == '"') {
      i = skipString(t, i, len);
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      if (--depth < 0) return len;
    } else if (c == ';' && depth == 0) {
      return i;
    }
  }
  return len;
}

bool startsWith(const char* t, int32_t i, int32_t end, const char* word) {
  const auto n = static_cast<int32_t>(std::strlen(word));
  return end - i >= n && std::memcmp(t + i, word, n) == 0;
}

int32_t nodeParaMax(int32_t kind, const char* text, int32_t module, void** handle, int32_t* paraMax,
                    void** para, int32_t* b, int32_t* e) {
  const dll::Engine& en = state().e;
  switch (kind) {
    case LVX_INT:
      return en.IntCom(text, module, handle, paraMax, reinterpret_cast<int32_t**>(para), b, e);
    case LVX_REAL:
      return en.RealCom(text, module, handle, paraMax, reinterpret_cast<double**>(para), b, e);
    default:
      return en.ComplexCom(text, module, handle, paraMax, reinterpret_cast<Complex**>(para), b, e);
  }
}

void runOnce(int32_t kind, void* handle) {
  const dll::Engine& en = state().e;
  switch (kind) {
    case LVX_INT: {
      int32_t scratch[1] = {0};
      en.IntCal(handle, scratch);
      break;
    }
    case LVX_REAL: {
      double scratch[1] = {0};
      en.RealCal(handle, scratch);
      break;
    }
    default: {
      Complex scratch[1] = {{0, 0}};
      en.ComplexCal(handle, scratch);
      break;
    }
  }
}

// Finds a module number from `from` on that the module compiler can lock; `needEmpty`
// also asks that no expression lives in it. kModuleLimit when there is none.
int32_t lockFreeModule(int32_t from, bool needEmpty) {
  const dll::Engine& en = state().e;
  for (int32_t n = from; n < kModuleLimit; ++n) {
    if (!en.LockModule(n, ownerFunction, true)) continue;
    if (!needEmpty ||
        en.ExMsgWithLumvex(LVX_MSG_MODULE_COUNT, reinterpret_cast<void*>(static_cast<intptr_t>(n)),
                           nullptr, nullptr) == nullptr) {
      return n;
    }
  }
  return kModuleLimit;
}

struct Program {
  ProgramNode* first = nullptr;
  ProgramNode* last = nullptr;
  bool append(int32_t kind, void* handle, uint8_t run, int32_t begin, int32_t end) {
    auto* n = new (std::nothrow) ProgramNode{kind, handle, run, last, nullptr, begin, end};
    if (!n) return false;
    (last ? last->next : first) = n;
    last = n;
    return true;
  }
};

// Records where each expression of an accepted program was compiled.
void rememberPlaces(ProgramNode* first) {
  State& s = state();
  std::lock_guard lock(s.placesLock);
  for (ProgramNode* n = first; n; n = n->next)
    if (n->handle) s.places[n->handle] = ExpressionPlace{first, n->begin, n->end};
}

void keyOf(const void* program, unsigned char key[sizeof(void*)]) {
  std::memcpy(key, &program, sizeof(void*));
}

class Compiler {
 public:
  Compiler(const char* source, int32_t* moduleInOut, Positions pos)
      : source_(source), module_(moduleInOut), pos_(pos) {}

  int32_t run(void** programOut);

 private:
  int32_t compileText(int32_t len);
  int32_t statement(int32_t start, int32_t end);
  int32_t expression(int32_t i, int32_t end);
  int32_t runNow(int32_t kind, void* handle, int32_t end);
  void finish(int32_t result);

  const char* source_;
  int32_t* module_;
  Positions pos_;
  char* text_ = nullptr;
  LvxLoadModule loader_ = nullptr;
  int32_t kind_ = LVX_REAL;
  int32_t mainModule_ = 0;
  int32_t current_ = 0;
  int32_t statementBegin_ = 0;
  Program program_;
  // The first run-error report written while this text compiles, and where reports
  // were counted before.
  LvxRunErrorPlace report_ = noReport();
  LvxRunErrorPlace* outerReport_ = nullptr;
};

int32_t Compiler::expression(int32_t i, int32_t end) {
  bool isPublic = false;
  int32_t kind = kind_;
  if (text_[i] == '~') {
    isPublic = true;
    ++i;
    while (i < end && isBlank(text_[i]))
      ++i;
  }
  if (end - i >= 2 && text_[i + 1] == ':') {
    const char k = text_[i];
    if (k == 'i' || k == 'r' || k == 'c') {
      kind = k == 'i' ? LVX_INT : k == 'r' ? LVX_REAL : LVX_COMPLEX;
      i += 2;
      while (i < end && isBlank(text_[i]))
        ++i;
    }
  }
  char modifier = 0;
  if (i < end && (text_[i] == ':' || text_[i] == '!')) modifier = text_[i++];
  const int32_t module = isPublic ? current_ : -current_;
  void* handle = reinterpret_cast<void*>(&ownerFunction);
  int32_t paraMax = -1, b = 0, e = 0;
  void* para = nullptr;
  const int32_t r = nodeParaMax(kind, text_ + i, module, &handle, &paraMax, &para, &b, &e);
  if (r != LVX_COMPILE_OK) {
    *pos_.begin = b + i;
    *pos_.end = e + i;
    return r;
  }
  if (!program_.append(kind, handle, paraMax == -1 ? 1 : 0, statementBegin_, end - 1)) {
    state().e.DeleteFor(kind, handle);
    *pos_.begin = b + i;
    *pos_.end = e + i;
    return LVX_COMPILE_NO_MEMORY;
  }
  if (modifier) program_.last->run = 0;
  if (modifier == '!' && paraMax == -1) return runNow(kind, handle, end);
  return LVX_COMPILE_OK;
}

// A `!` statement runs once as soon as it is compiled. A host's stop that ends its run
// ends the compile there (code 36 on this statement; the stop is the host's to report).
// Any other run error it leaves is reported at once, as the run error it is, and the
// compile goes on: the rest of the program compiles and runs as after any run error,
// and the report counts as the first of the program's run.
int32_t Compiler::runNow(int32_t kind, void* handle, int32_t end) {
  State& s = state();
  {
    // The report may name the statement: its place is known from now on.
    std::lock_guard lock(s.placesLock);
    s.places[handle] = ExpressionPlace{program_.first, statementBegin_, end - 1};
  }
  runOnce(kind, handle);
  const int32_t pending = s.e.TestRunErr();
  if (pending == LVX_ERR_STOP) {
    *pos_.begin = statementBegin_;
    *pos_.end = end - 1;
    return LVX_COMPILE_RUN_ERROR_PENDING;
  }
  if (pending != LVX_ERR_NONE) writeRunErrorReport();
  return LVX_COMPILE_OK;
}

int32_t Compiler::statement(int32_t start, int32_t end) {
  State& s = state();
  int32_t i = start;
  statementBegin_ = start;
  // Directives, each followed by optional blanks.
  while (end - i >= 5) {
    if (startsWith(text_, i, end, "#MODULE#")) {
      // The block's first candidate follows the last number handed out. When that is
      // the limit no module can be locked, and the limit is not remembered as handed
      // out: the last number stays below it and never wraps.
      if (s.lastModule >= kModuleLimit - 1) return LVX_COMPILE_LOCK_REFUSED;
      ++s.lastModule;
      const int32_t n = lockFreeModule(s.lastModule, false);
      if (n >= kModuleLimit) return LVX_COMPILE_LOCK_REFUSED;
      current_ = n;
      i += 8;
    } else if (startsWith(text_, i, end, "#END#")) {
      current_ = mainModule_;
      i += 5;
    } else if (startsWith(text_, i, end, "real:")) {
      kind_ = LVX_REAL;
      i += 5;
    } else if (startsWith(text_, i, end, "integer:")) {
      kind_ = LVX_INT;
      i += 8;
    } else if (startsWith(text_, i, end, "complex:")) {
      kind_ = LVX_COMPLEX;
      i += 8;
    } else if (startsWith(text_, i, end, "#USE#")) {
      i += 5;
      while (i < end && isBlank(text_[i]))
        ++i;
      int32_t nameEnd = end;
      while (nameEnd > i && isBlank(text_[nameEnd - 1]))
        --nameEnd;
      int32_t r = LVX_COMPILE_OK;
      if (nameEnd == i) {
        r = LVX_COMPILE_MODULE_NAME_MISSING;
      } else if (!loader_) {
        r = LVX_COMPILE_NO_MODULE_LOADER;
      } else {
        std::string name(text_ + i, static_cast<std::size_t>(nameEnd - i));
        r = loader_(name.c_str());
      }
      if (r != LVX_COMPILE_OK) {
        *pos_.begin = start;
        *pos_.end = end - 1;
      }
      return r;
    } else {
      break;
    }
    while (i < end && isBlank(text_[i]))
      ++i;
    if (i >= end) return LVX_COMPILE_OK;
  }
  return i < end ? expression(i, end) : LVX_COMPILE_OK;
}

int32_t Compiler::compileText(int32_t len) {
  std::memcpy(text_, source_, static_cast<std::size_t>(len) + 1);
  if (int32_t r = blankComments(text_, len, pos_); r != LVX_COMPILE_OK) return r;
  if (len == 0) return LVX_COMPILE_NO_EXPRESSION;
  // A host's stop pending when the compile starts ends it, as one recorded while a
  // `!` statement runs ends the compile at the next statement (code 36).
  if (state().e.TestRunErr() == LVX_ERR_STOP) return LVX_COMPILE_RUN_ERROR_PENDING;
  state().e.SetRunErr(LVX_ERR_NONE, "", 0, 0, nullptr);
  kind_ = LVX_REAL;
  current_ = mainModule_;
  int32_t i = 0;
  for (;;) {
    while (i < len && (text_[i] == ';' || isBlank(text_[i])))
      ++i;
    if (i >= len) break;
    const int32_t end = statementEnd(text_, i, len);
    if (end < len) text_[end] = 0;
    if (int32_t r = statement(i, end); r != LVX_COMPILE_OK) return r;
    i = end + 1;
  }
  if (!program_.first) {
    *pos_.begin = 0;
    *pos_.end = len - 1;
    return LVX_COMPILE_NO_EXPRESSION;
  }
  return LVX_COMPILE_OK;
}

int32_t Compiler::run(void** programOut) {
  State& s = state();
  // The last number handed out is always below the limit, so the number after it is
  // at most the limit itself and the sum stays in the 32-bit range.
  const int32_t candidate = *module_ > 0 ? *module_ : s.lastModule + 1;
  // A number at or above the limit is refused and not remembered as handed out, so
  // that later numbers never wrap round to negative (private) ones.
  s.lastModule = std::min(candidate, kModuleLimit - 1);
  *module_ = candidate;
  if (candidate >= kModuleLimit) return LVX_COMPILE_LOCK_REFUSED;
  const int32_t n = lockFreeModule(candidate, true);
  *module_ = n;
  if (n >= kModuleLimit) {
    finish(LVX_COMPILE_LOCK_REFUSED);
    return LVX_COMPILE_LOCK_REFUSED;
  }
  mainModule_ = n;
  outerReport_ = s.reportTarget;
  s.reportTarget = &report_;
  loader_ = reinterpret_cast<LvxLoadModule>(toolkit::search(s.e, toolkit::kLoadModuleKey));
  int32_t result = LVX_COMPILE_NO_EXPRESSION;
  if (source_) {
    const std::size_t len = std::strlen(source_);
    text_ = static_cast<char*>(std::malloc(len + 1));
    result = !text_ || len > INT32_MAX / 2 ? LVX_COMPILE_NO_MEMORY
                                           : compileText(static_cast<int32_t>(len));
    if (result == LVX_COMPILE_OK) {
      unsigned char key[sizeof(void*)];
      keyOf(program_.first, key);
      void* old = nullptr;
      if (s.e.InsertKey(reinterpret_cast<const char*>(key), sizeof key, s.programType,
                        program_.first, destroyProgram, &old) != 0) {
        result = LVX_COMPILE_NO_MEMORY;
      } else {
        rememberPlaces(program_.first);
        if (report_.kind != 0) {
          std::lock_guard lock(s.placesLock);
          s.compileReports[program_.first] = report_;
        }
        *programOut = program_.first;
        *pos_.begin = 0;
        *pos_.end = static_cast<int32_t>(len) - 1;
      }
    }
  }
  finish(result);
  return result;
}

void Compiler::finish(int32_t result) {
  State& s = state();
  if (result != LVX_COMPILE_OK) destroyProgram(program_.first);
  // Reports count where they did before; one written here (a module file's `!`
  // statement while the program that uses it compiles) counts there too.
  if (s.reportTarget == &report_) {
    s.reportTarget = outerReport_;
    LvxRunErrorPlace& outer = outerReport_ ? *outerReport_ : s.firstPlace;
    if (report_.kind != 0 && outer.kind == 0) outer = report_;
  }
  // The failed compile has answered a host's stop: it is taken, so that the next
  // compile starts afresh.
  if (result == LVX_COMPILE_RUN_ERROR_PENDING && s.e.TestRunErr() == LVX_ERR_STOP) {
    int32_t kind, code, exprKind;
    const char* name;
    void* handle;
    s.e.GetRunErr(&kind, &name, &code, &exprKind, &handle);
  }
  std::free(text_);
  text_ = nullptr;
  for (int64_t i = *module_; i <= s.lastModule; ++i) {
    if (s.e.LockModule(static_cast<int32_t>(i), ownerFunction, false) && i == *module_) {
      ++*module_;
    }
  }
  if (*module_ > s.lastModule) *module_ = s.lastModule;
}

}  // namespace

void LVX_CALL destroyProgram(void* program) {
  auto* first = static_cast<ProgramNode*>(program);
  {
    State& s = state();
    std::lock_guard lock(s.placesLock);
    for (ProgramNode* n = first; n; n = n->next) {
      auto it = s.places.find(n->handle);
      if (it != s.places.end() && it->second.program == first) s.places.erase(it);
    }
    s.compileReports.erase(first);
  }
  ProgramNode* n = first;
  while (n && n->next)
    n = n->next;
  while (n) {
    ProgramNode* prev = n->prev;
    if (n->handle) state().e.DeleteFor(n->kind, n->handle);
    delete n;
    n = prev;
  }
}

}  // namespace lvx::mlx

using namespace lvx::mlx;

extern "C" __attribute__((visibility("default"))) int32_t LVX_CALL ComModule(const char* Source,
                                                                             int32_t* ModuleInOut,
                                                                             void** ProgramOut,
                                                                             int32_t* ErrBegin,
                                                                             int32_t* ErrEnd) {
  int32_t scratchModule = 0, scratchBegin = 0, scratchEnd = 0;
  void* scratchProgram = nullptr;
  if (!ModuleInOut) ModuleInOut = &scratchModule;
  if (!ProgramOut) ProgramOut = &scratchProgram;
  if (!ErrBegin) ErrBegin = &scratchBegin;
  if (!ErrEnd) ErrEnd = &scratchEnd;
  *ErrBegin = *ErrEnd = 0;
  *ProgramOut = nullptr;
  if (!state().initialised) return LVX_COMPILE_NO_MODULE_LOADER;
  try {
    return Compiler(Source, ModuleInOut, {ErrBegin, ErrEnd}).run(ProgramOut);
  } catch (...) {
    return LVX_COMPILE_NO_MEMORY;
  }
}

extern "C" __attribute__((visibility("default"))) void LVX_CALL DeleteModule(void* Program) {
  State& s = state();
  if (!s.initialised || !Program) return;
  unsigned char key[sizeof(void*)];
  keyOf(Program, key);
  s.e.DeletePrivateKey(reinterpret_cast<const char*>(key), sizeof key, s.programType,
                       destroyProgram);
}
