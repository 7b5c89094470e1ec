// Prints docs/MESSAGES.md, the reference of every message a user of Lumvex meets, with
// an English gloss for each. The Chinese texts are read from the constants the programs
// use; only the English lives here (or in the tables beside the code that raises the
// messages).
//
//   messages_md                 writes the reference to standard output
//   messages_md --check FILE    exits with 1 (and says how to fix it) when FILE differs
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "Lumvex8Dll/AutoMlx32/src/texts.h"
#include "Lumvex8Dll/MLumvex32/src/texts.h"
#include "OpenLx32/core/include/lvx/openlx/texts.h"
#include "lumvex32.h"
#include "lvx/host/run_error_glosses.h"

namespace {

namespace mlx = lvx::mlx::text;
namespace autorun = lvx::autorun::text;
namespace openlx = lvx::openlx::text;

struct CompileRow {
  const char* name;
  int32_t code;
  const char* text;
  const char* gloss;
};

constexpr CompileRow kCompileRows[] = {
#define LVX_COMPILE_MESSAGE(name, code, text, gloss) {#name, code, text, gloss},
#include "lumvex32_messages.def"
#undef LVX_COMPILE_MESSAGE
};

// A text constant of a program and what it says in English.
struct Gloss {
  const char* const* text;
  const char* english;
};

// The module compiler: the lines of the run-error report, in the order they appear,
// and its own messages.
constexpr Gloss kReportTexts[] = {
    {&mlx::kReportStart, "Lumvex run error! (first line of every report)"},
    {&mlx::kExprLabel[1], "integer expression name: (the expression that was running)"},
    {&mlx::kExprLabel[2], "real expression name:"},
    {&mlx::kExprLabel[3], "complex expression name:"},
    {&mlx::kModuleLabel, "in module: (its module number; negative: private to the module)"},
    {&mlx::kFunctionLabel[1], "integer function name: (the function that raised the error)"},
    {&mlx::kFunctionLabel[2], "real function name:"},
    {&mlx::kFunctionLabel[3], "complex function name:"},
    {&mlx::kCodeLabel, "error code: (the function's own code; see Run errors by component below)"},
    {&mlx::kReasonLabel, "reason: (the description of the code from the workspace's error file)"},
    {&mlx::kNotFound, "not found! (the error file has no entry for this code)"},
    {&mlx::kDeletedCallee,
     "reason: an expression it calls was deleted; compile the expression again to check "
     "(or repair) it"},
    {&mlx::kDeletedFunction,
     "reason: a function it calls was deleted (say, its library was unloaded); compile the "
     "expression again to check (or repair) it"},
    {&mlx::kOtherError,
     "other run error! description: (a host stopped the program, or a program set its own "
     "error; the description follows)"},
};

constexpr Gloss kModuleCompilerTexts[] = {
    {&mlx::kVersion, "what MLumvexVer() writes: the module compiler's name and version"},
    {&mlx::kRegisterFailedCaption,
     "MLumvex32 could not register a function (box caption; the text names the function)"},
};

// The programs' own texts that a user meets while running programs.
constexpr Gloss kAutoRunnerTexts[] = {
    {&autorun::kUserStop,
     "AutoMlx: the user stopped the run (description of the run error; Esc in the monitor, "
     "or Ctrl+C in the console)"},
    {&autorun::kMonitorTitle, "AutoMlx: Lumvex run monitor (window title)"},
    {&autorun::kMonitorLine1, "the program has been running for a long time and is still running"},
    {&autorun::kMonitorLine2, "press Esc to try to stop the run"},
    {&autorun::kMonitorConfirm, "stop the run? (asked after Esc)"},
    {&autorun::kSourceHasErrors,
     "the source file has errors; check it with another Lumvex program (the editor)"},
    {&autorun::kReadFailedCaption,
     "AutoMlx: cannot read the file (box caption; the text is the path)"},
    {&autorun::kPathTooLongCaption, "AutoMlx: the file's full path is too long"},
    {&autorun::kRecursiveModuleCaption, "AutoMlx: these modules use each other recursively"},
    {&autorun::kModuleUnreadableCaption, "AutoMlx: cannot read the module file"},
    {&autorun::kMemoryError, "out of memory"},
    {&autorun::kAssociateQuestion,
     "associating this program with .alx files lets them run automatically; Yes creates the "
     "association, No removes it"},
    {&autorun::kRegisterFailedBang,
     "registration failed: cannot associate this program with .alx files (the file type or its "
     "icon)"},
    {&autorun::kRegisterFailedDot,
     "registration failed: cannot associate this program with .alx files (the open command)"},
};

constexpr Gloss kEditorTexts[] = {
    {&openlx::kUserStop, "OpenLX: the user stopped the run (description of the run error)"},
    {&openlx::kMonitorTitle, "OpenLX: Lumvex run monitor (window title)"},
    {&openlx::kMonitorLine1, "the program has been running for a long time and is still running"},
    {&openlx::kMonitorLine2, "press Esc to stop the run"},
    {&openlx::kMonitorConfirm, "stop the run? (asked after Esc)"},
    {&openlx::kMonitorClassFailed, "cannot watch the run: the monitor could not be set up"},
    {&openlx::kMonitorWindowFailed, "the run monitor window could not be created"},
    {&openlx::kEngineBusy,
     "the Lumvex workspace is busy (a program is running): the command cannot be carried out; "
     "try again later"},
    {&openlx::kBusyCompile,
     "the Lumvex workspace is already taken by this thread: the program cannot be compiled; "
     "try again later"},
    {&openlx::kBusyExecute,
     "the Lumvex workspace is already taken by this thread: the program cannot be run; try "
     "again later"},
    {&openlx::kCloseRunningFirst, "first close the program running in the main thread"},
    {&openlx::kOutputLimitReached,
     "the output window is full: the last window operation was stopped while its buffer "
     "grows; SetOutWinMax(n) sets a larger buffer at once; OK stops the run"},
    {&openlx::kCodeLimitReached,
     "the code window is full: the last window operation was stopped while its buffer grows; "
     "SetCodeWinMax(n) sets a larger buffer at once"},
    {&openlx::kSaveFirst, "save the file first, then repeat the command"},
    {&openlx::kSelectFirst, "select some text first, then compute"},
    {&openlx::kClipboardNoText, "the clipboard holds no text to compute"},
    {&openlx::kComputeSelection, ">> computing the selected text ... (output window)"},
    {&openlx::kComputeClipboard, ">> computing the clipboard text ... (output window)"},
    {&openlx::kRunCommand, ">> running a command ... command file: (output window)"},
    {&openlx::kCommandUnreadable, "cannot open the command file"},
    {&openlx::kCommandFailed, "OpenLX: the command file has errors or cannot be compiled"},
    {&openlx::kReadFileFailedCaption,
     "OpenLX: cannot read the file (box caption; the text is the path)"},
    {&openlx::kModulePathTooLong, "OpenLX: the file's full path is too long"},
    {&openlx::kOutOfMemory, "out of memory"},
    {&openlx::kErrorTextRefused,
     "OpenLX: cannot register this function's run-error descriptions; Yes continues, No "
     "stops loading"},
    {&openlx::kHelpTextRefused,
     "OpenLX: cannot register this function's help text; Yes continues, No stops loading"},
    {&openlx::kAssociationFailedBang,
     "registration failed: cannot associate the editor with .olx files (the file type or its "
     "icon)"},
    {&openlx::kAssociationFailedDot,
     "registration failed: cannot associate the editor with .olx files (the open command)"},
    {&openlx::kModuleNameTooLong, "OpenLX: a module name of the workspace is too long"},
    {&openlx::kCommandEntryBad,
     "OpenLX: a command entry of the workspace is malformed (no '*') or its name is too long"},
    {&openlx::kIntConstRefused,
     "OpenLX: the integer constant cannot be registered; Yes goes on, No stops reading this "
     "file"},
    {&openlx::kRealConstRefused,
     "OpenLX: the real constant cannot be registered; Yes goes on, No stops reading this file"},
    {&openlx::kComplexConstRefused,
     "OpenLX: the complex constant cannot be registered; Yes goes on, No stops reading this "
     "file"},
    {&openlx::kConstDefinitionCaption,
     "OpenLX: malformed constant definition (box caption; the text names the file and the "
     "line)"},
    {&openlx::kConstDefinitionTooLong, "the constant's definition is too long to be shown"},
    {&openlx::kSaveBeforeWorkspace, "save the file first, then make it the workspace"},
    {&openlx::kWorkspaceAlreadyEmpty, "no workspace is open"},
    {&openlx::kWorkspaceClosed,
     "the workspace file is now an ordinary file; the workspace is closed"},
    {&openlx::kMemoryError, "out of memory"},
    {&openlx::kSaveBeforeDefaultWorkspace,
     "save the file first, then make it the default workspace"},
    {&openlx::kDefaultWorkspaceSet,
     "the default workspace is set; it opens when the editor starts next time"},
    {&openlx::kDefaultWorkspaceNotSaved,
     "the default workspace could not be stored in the registry"},
    {&openlx::kDefaultWorkspaceCleared, "the default workspace is now empty"},
    {&openlx::kRegistryFailed, "the registry operation failed"},
    {&openlx::kWorkspaceOpenFailedCaption,
     "OpenLX: cannot open the workspace file (box caption; the text is the path)"},
    {&openlx::kUnassociateQuestion,
     "after cancelling the association, .olx files no longer open in the editor; cancel it?"},
    {&openlx::kUnassociated,
     "the association with .olx files is cancelled; it comes back when the editor starts again"},
    {&openlx::kEndOfText, "find/replace: the search reached the end of the file"},
    {&openlx::kReplaceAllIncomplete, "find/replace: replace all did not finish"},
    {&openlx::kFindNoMemory, "find/replace: out of memory"},
    {&openlx::kModuleMissing, "module manager: the module does not exist or has been deleted"},
    {&openlx::kModuleUnreadable, "module manager: cannot open the module's file"},
    {&openlx::kCompilingModule, ">> compiling module: (output window)"},
    {&openlx::kExecutingModule, ">> running module: (output window)"},
    {&openlx::kModuleFailedCaption,
     "OpenLX: the module file has errors or cannot be compiled (box caption; the text is the "
     "path)"},
    {&openlx::kHelpFoundPrefix, "function help: found ... results (prefix of the count)"},
};

// A text as one Markdown table cell: a line break that leads or ends the text is shown
// as ↵, one inside it as <br>; characters Markdown would read as markup are escaped.
std::string cell(std::string_view text) {
  constexpr std::string_view kBreak = "\r\n";
  std::string lead, trail;
  while (text.starts_with(kBreak)) {
    lead += "↵ ";
    text.remove_prefix(kBreak.size());
  }
  while (text.ends_with(kBreak)) {
    trail += " ↵";
    text.remove_suffix(kBreak.size());
  }
  // Spaces that set a label apart from the value before it are not kept by Markdown.
  while (text.starts_with(' '))
    text.remove_prefix(1);
  std::string out = lead;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (text.substr(i).starts_with(kBreak)) {
      out += "<br>";
      ++i;
    } else if (c == '\\' || c == '|' || c == '*' || c == '_' || c == '`' || c == '<' || c == '>' ||
               c == '[' || c == ']') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out + trail;
}

const char* kindName(int32_t kind) {
  switch (kind) {
    case LVX_ERR_INT:
      return "integer";
    case LVX_ERR_REAL:
      return "real";
    case LVX_ERR_COMPLEX:
      return "complex";
    default:
      return "any";
  }
}

void glossTable(std::ostream& out, const Gloss* first, const Gloss* last) {
  out << "| message as printed | English |\n| --- | --- |\n";
  for (const Gloss* g = first; g != last; ++g)
    out << "| " << cell(*g->text) << " | " << cell(g->english) << " |\n";
}

std::string reference() {
  std::ostringstream out;
  out << "# Messages\n\n"
         "<!-- Generated by tools/messages (messages_md); run `make messages` after changing "
         "a message. -->\n\n"
         "Lumvex speaks Chinese: every message, report line and caption is the program's own "
         "text, and stays so. This page gives each one with a short English gloss.\n\n"
         "## How messages look\n\n"
         "- **Compile errors.** In the editor's output window, and from `AutoMlx32 --print`, "
         "a failed compile is one line, the prefix 编译错误： (\"compile error:\") and the "
         "message of its code; the editor selects the faulty text in the code window.\n"
         "- **On the console** `AutoMlx32 --print` (and `AutoMlx32` whenever standard error "
         "is a terminal) also describes compile and run errors on standard error, compiler "
         "style: `FILE:LINE:COL: error: <message> (<English gloss>)`, the gloss taken from "
         "this page's tables.\n"
         "- **Run errors.** A run error does not stop the other expressions of the program; "
         "after the last one the module compiler writes a report: the expression that was "
         "running and its module, the function that raised the error, its error code and, "
         "when the workspace's error file describes the code, the reason. The English for a "
         "function's code is in *Run errors by component*.\n"
         "- **Boxes** carry the program's name as caption (OpenLX, AutoMlx) unless noted.\n\n"
         "In the tables, ↵ marks a line break before or after a text and `<br>` one inside "
         "it.\n\n";

  out << "## 1. Compile messages\n\n"
         "Shown as 编译错误： followed by the message. Codes -7 to -3 come from the module "
         "compiler (`#USE#`, comments), the others from the expression compiler.\n\n"
         "| code | name | message as printed | English |\n| --- | --- | --- | --- |\n";
  for (const CompileRow& r : kCompileRows) {
    out << "| " << r.code << " | `LVX_COMPILE_" << r.name << "` | " << cell(r.text) << " | "
        << cell(r.gloss) << " |\n";
  }

  out << "\n## 2. The run-error report and the module compiler\n\n"
         "The lines of a run-error report, in the order they appear. A stop requested by the "
         "user is reported as an \"other run error\" whose description is the host's stop "
         "text (section 4).\n\n";
  glossTable(out, std::begin(kReportTexts), std::end(kReportTexts));
  out << "\nThe module compiler's own messages:\n\n";
  glossTable(out, std::begin(kModuleCompilerTexts), std::end(kModuleCompilerTexts));

  out << "\n## 3. Run errors by component\n\n"
         "The function name and error code of a report, with what they mean. Kind is the "
         "kind of function that raised the error (integer, real, complex; any: the same "
         "meaning for every kind). Functions of other libraries, and host functions, define "
         "their own codes.\n";
  for (const lvx::host::RunErrorTable& table : lvx::host::runErrorTables()) {
    out << "\n### " << table.component << "\n\n"
        << table.about << ".\n\n"
        << "| function | kind | code | English |\n| --- | --- | --- | --- |\n";
    for (const lvx::host::RunErrorRow& r : table.rows) {
      out << "| " << cell(r.function) << " | " << kindName(r.kind) << " | " << r.code << " | "
          << cell(r.english) << " |\n";
    }
  }

  out << "\n## 4. The programs' own messages\n\n"
         "### AutoMlx32 (the auto-runner)\n\n";
  glossTable(out, std::begin(kAutoRunnerTexts), std::end(kAutoRunnerTexts));
  out << "\n### OpenLx32 (the editor)\n\n";
  glossTable(out, std::begin(kEditorTexts), std::end(kEditorTexts));
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string text = reference();
  if (argc == 3 && std::string_view(argv[1]) == "--check") {
    std::ifstream in(argv[2], std::ios::binary);
    const std::string current{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) {
      std::cerr << argv[2] << ": cannot read it; run `make messages`\n";
      return 1;
    }
    if (current != text) {
      std::cerr << argv[2] << " is not what tools/messages generates: run `make messages`\n";
      return 1;
    }
    return 0;
  }
  if (argc != 1) {
    std::cerr << "usage: messages_md [--check FILE]\n";
    return 2;
  }
  std::cout << text;
  return std::cout.good() ? 0 : 1;
}
