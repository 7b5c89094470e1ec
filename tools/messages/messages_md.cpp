// Prints docs/MESSAGES.md, the reference of every message a user of Lumvex meets, with
// an English gloss for each. Everything comes from the tables the programs are built
// from: the compile messages (lumvex32_messages.def), each program's texts (its
// texts.def beside texts.h) and the run-error tables beside the code that raises the
// errors; only the document's frame is written here.
//
//   messages_md                 writes the reference to standard output
//   messages_md --check FILE    exits with 1 (and says how to fix it) when FILE differs
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "Lumvex8Dll/AutoMlx32/src/texts.h"
#include "Lumvex8Dll/LxFunWin32/src/texts.h"
#include "Lumvex8Dll/MLumvex32/src/texts.h"
#include "OpenLx32/core/include/lvx/openlx/texts.h"
#include "lumvex32.h"
#include "lvx/host/run_error_glosses.h"
#include "lvx/host/texts.h"

namespace {

namespace autorun = lvx::autorun::text;
namespace funwin = lvx::funwin::text;
namespace host = lvx::host::text;
namespace mlx = lvx::mlx::text;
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

// One row of a program's text table: the program's constant and what it says in
// English, or (text null) the title of a group of the rows that follow.
struct TextRow {
  const char* const* text;
  const char* english;
};

// Each row names a constant of LVX_TEXT_NS, the program's text namespace.
#define LVX_TEXT(name, text, gloss) {&LVX_TEXT_NS::name, gloss},
#define LVX_TEXT_ITEM(array, index, gloss) {&LVX_TEXT_NS::array[index], gloss},
#define LVX_TEXT_GROUP(title) {nullptr, title},

#define LVX_TEXT_NS host
constexpr TextRow kHostRows[] = {
#include "lvx/host/texts.def"
};
#undef LVX_TEXT_NS

#define LVX_TEXT_NS mlx
constexpr TextRow kModuleCompilerRows[] = {
#include "Lumvex8Dll/MLumvex32/src/texts.def"
};
#undef LVX_TEXT_NS

#define LVX_TEXT_NS autorun
constexpr TextRow kAutoRunnerRows[] = {
#include "Lumvex8Dll/AutoMlx32/src/texts.def"
};
#undef LVX_TEXT_NS

#define LVX_TEXT_NS openlx
constexpr TextRow kEditorRows[] = {
#include "OpenLx32/core/include/lvx/openlx/texts.def"
};
#undef LVX_TEXT_NS

#define LVX_TEXT_NS funwin
constexpr TextRow kScriptWindowRows[] = {
#include "Lumvex8Dll/LxFunWin32/src/texts.def"
};
#undef LVX_TEXT_NS

#undef LVX_TEXT_GROUP
#undef LVX_TEXT_ITEM
#undef LVX_TEXT

// Every row has its English: a row added without one stops the build here, by name.
#define LVX_TEXT(name, text, gloss) static_assert(sizeof(gloss) > 1, #name " has no English gloss");
#define LVX_TEXT_ITEM(array, index, gloss) \
  static_assert(sizeof(gloss) > 1, #array "[" #index "] has no English gloss");
#define LVX_TEXT_GROUP(title)
#include "Lumvex8Dll/AutoMlx32/src/texts.def"
#include "Lumvex8Dll/LxFunWin32/src/texts.def"
#include "Lumvex8Dll/MLumvex32/src/texts.def"
#include "OpenLx32/core/include/lvx/openlx/texts.def"
#include "lvx/host/texts.def"
#undef LVX_TEXT_GROUP
#undef LVX_TEXT_ITEM
#undef LVX_TEXT

// An array of the module compiler's texts that texts.h writes out: each element that is
// a text has exactly one row in the table, and so in the reference. (texts.h checks that
// no row names an element past the end.)
// (Checked when the program runs: a sanitizer build does not compare the addresses of
// distinct objects at compile time.)
template <std::size_t N>
bool eachElementOnce(const char* const (&array)[N], std::span<const TextRow> rows) {
  for (std::size_t i = 0; i < N; ++i) {
    std::size_t count = 0;
    for (const TextRow& r : rows)
      if (r.text == &array[i]) ++count;
    if (count != (array[i][0] != '\0' ? 1u : 0u)) return false;
  }
  return true;
}

// A line break of a text: the programs' windows and boxes take "\r\n", the console's
// texts "\n".
std::size_t breakAt(std::string_view text) {
  if (text.starts_with("\r\n")) return 2;
  return text.starts_with('\n') ? 1 : 0;
}

std::size_t breakBefore(std::string_view text) {
  if (text.ends_with("\r\n")) return 2;
  return text.ends_with('\n') ? 1 : 0;
}

// A text as one Markdown table cell: a line break that leads or ends the text is shown
// as ↵, one inside it as <br>, a tab as ⇥; characters Markdown would read as markup are
// escaped.
std::string cell(std::string_view text) {
  std::string lead, trail;
  for (std::size_t n; (n = breakAt(text)) != 0; text.remove_prefix(n))
    lead += lead.empty() ? "↵" : " ↵";
  for (std::size_t n; (n = breakBefore(text)) != 0; text.remove_suffix(n))
    trail += " ↵";
  if (!lead.empty() && !text.empty()) lead += ' ';
  // Spaces that set a label apart from the value before it are not kept by Markdown.
  while (text.starts_with(' '))
    text.remove_prefix(1);
  std::string out = lead;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (const std::size_t n = breakAt(text.substr(i))) {
      out += "<br>";
      i += n - 1;
    } else if (c == '\t') {
      out += "⇥";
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

// A program's texts as tables: the rows before its first group, then each group under
// a heading of the given level.
void textTables(std::ostream& out, std::span<const TextRow> rows, std::string_view level) {
  constexpr std::string_view kHead = "| message as printed | English |\n| --- | --- |\n";
  bool open = false;
  for (const TextRow& r : rows) {
    if (r.text == nullptr) {
      out << (open ? "\n" : "") << level << ' ' << r.english << "\n\n";
      open = false;
      continue;
    }
    if (!open) out << kHead;
    open = true;
    out << "| " << cell(*r.text) << " | " << cell(r.english) << " |\n";
  }
}

std::string reference() {
  std::ostringstream out;
  out << "# Messages\n\n"
         "<!-- Generated by tools/messages (messages_md); run `make messages` after changing "
         "a message. -->\n\n"
         "Lumvex speaks Chinese: every message, report line, caption and menu of its windows "
         "is the program's own text, and stays so; only the console's usage text and notes "
         "are English. This page gives each text with a short English gloss.\n\n"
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
         "- **Boxes** carry the program's name as caption (OpenLX, AutoMlx, LxFunWin) unless "
         "noted.\n\n"
         "In the tables, ↵ marks a line break before or after a text, `<br>` one inside it and "
         "⇥ a tab (in a menu item, before its shortcut); & in a menu item marks its access "
         "key.\n\n";

  out << "## 1. Compile messages\n\n"
         "Shown as 编译错误： followed by the message. Codes -7 to -3 come from the module "
         "compiler (`#USE#`, comments), the others from the expression compiler.\n\n"
         "| code | name | message as printed | English |\n| --- | --- | --- | --- |\n";
  for (const CompileRow& r : kCompileRows) {
    out << "| " << r.code << " | `LVX_COMPILE_" << r.name << "` | " << cell(r.text) << " | "
        << cell(r.gloss) << " |\n";
  }
  out << "\nAround the message, the hosts (the editor and the auto-runner) write these texts "
         "of their common library:\n\n";
  textTables(out, kHostRows, "###");

  out << "\n## 2. The run-error report and the module compiler\n\n"
         "The lines of a run-error report, in the order they appear. A stop requested by the "
         "user is reported as an \"other run error\" whose description is the host's stop "
         "text (section 4).\n\n";
  textTables(out, kModuleCompilerRows, "###");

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
  textTables(out, kAutoRunnerRows, "####");
  out << "\n### OpenLx32 (the editor)\n\n";
  textTables(out, kEditorRows, "####");
  out << "\n### LxFunWin32 (the script windows)\n\n";
  textTables(out, kScriptWindowRows, "####");
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  for (const auto& [ok, label] :
       {std::pair{eachElementOnce(mlx::kExprLabel, kModuleCompilerRows), "kExprLabel"},
        std::pair{eachElementOnce(mlx::kFunctionLabel, kModuleCompilerRows), "kFunctionLabel"}}) {
    if (!ok) {
      std::cerr << "each text of " << label << " needs one row in texts.def\n";
      return 1;
    }
  }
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
