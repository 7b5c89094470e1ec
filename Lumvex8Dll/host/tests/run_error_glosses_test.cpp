// The English sentences of run errors: real failing programs, run through the engine,
// the data-object library and the utility library, record run errors that their
// component's table documents, and the lookup finds each row.
#include "lvx/host/run_error_glosses.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lvx/testing/library_host.h"

namespace lvx::hosttest {
namespace {

using host::runErrorGloss;
using host::RunErrorRow;
using host::RunErrorTable;
using host::runErrorTables;

// A one-expression program of a kind and the run error it must record.
struct FailingProgram {
  int32_t kind;  // the kind the expression is compiled as
  std::string source;
  int32_t errKind;
  std::string function;
  int32_t code;
};

// The row of `component` that documents the run error, or null.
const RunErrorRow* rowOf(std::string_view component, const libtest::RunError& err) {
  for (const RunErrorTable& table : runErrorTables()) {
    if (component != table.component) continue;
    for (const RunErrorRow& row : table.rows) {
      if ((row.kind == 0 || row.kind == err.kind) && row.code == err.code &&
          err.name == row.function) {
        return &row;
      }
    }
  }
  return nullptr;
}

class RunErrorGlosses : public libtest::LibraryHost {
 protected:
  RunErrorGlosses()
      : LibraryHost({.moduleCompiler = true, .dataObjects = true, .library = LVX_LIBRARY_SO}) {}

  // Runs every program; each records exactly its run error, which the component's
  // table documents with the sentence the lookup gives.
  void expectDocumented(std::string_view component, const std::vector<FailingProgram>& programs) {
    for (const FailingProgram& p : programs) {
      libtest::RunError err;
      if (p.kind == LVX_INT) {
        integer(p.source, &err);
      } else if (p.kind == LVX_REAL) {
        real(p.source, &err);
      } else {
        complex(p.source, &err);
      }
      EXPECT_EQ(err.kind, p.errKind) << p.source;
      EXPECT_EQ(err.name, p.function) << p.source;
      EXPECT_EQ(err.code, p.code) << p.source;
      const RunErrorRow* row = rowOf(component, err);
      ASSERT_NE(row, nullptr) << component << " has no row for " << err.name << " " << err.code;
      EXPECT_STREQ(runErrorGloss(err.kind, err.name, err.code), row->english) << p.source;
    }
  }
};

TEST_F(RunErrorGlosses, TheEnginesRunErrorsAreInItsTable) {
  define("deep(x)=deep(x+1)");
  expectDocumented("lumvex32", {
                                   {LVX_INT, "(:z)= z=0, 7/z", 1, "/", 1},
                                   {LVX_INT, "(:z)= z=0, 7%z", 1, "%", 1},
                                   {LVX_INT, "(:z)= z=-2147483647-1, z/(0-1)", 1, "/", 2},
                                   {LVX_INT, "which(0, 1)", 1, "which", 0},
                                   {LVX_REAL, "SetRealStackMax(10)+deep(1)", 2, "StackOverFlow", 0},
                                   {LVX_REAL, "max()", 2, "max", 1},
                                   {LVX_INT, "min()", 1, "min", 1},
                                   {LVX_COMPLEX, "CalFun(5, \"nosuch\", 1)", 3, "CalFun", 4},
                                   {LVX_REAL, "sum(-1, 0, 1, 1)", 2, "sum", 1},
                                   {LVX_REAL, "DataPro(\"nosuch\", 1)", 2, "DataPro", 2},
                               });
}

TEST_F(RunErrorGlosses, TheDataObjectLibrarysRunErrorsAreInItsTable) {
  expectDocumented("LxData32", {
                                   {LVX_REAL, "NewRealArray()", 2, "NewRealArray", 1},
                                   {LVX_REAL, "NewRealArray(0)", 2, "NewRealArray", 2},
                                   {LVX_REAL, "NewString(0)", 2, "NewString", 1},
                                   {LVX_REAL, "FreeData(1e-320)", 2, "FreeData", 1},
                                   {LVX_REAL, "OutString(1e-320)", 2, "OutString", 1},
                               });
}

TEST_F(RunErrorGlosses, TheUtilityLibrarysRunErrorsAreInItsTable) {
  expectDocumented(
      "olx32",
      {
          {LVX_INT, "or()", 1, "or", 1},
          {LVX_REAL, "MessageBox(1)", 1, "MessageBox", 1},
          {LVX_REAL, "OutRealArray()", 2, "OutRealArray", 1},
          {LVX_REAL, "GetRealForParaNum(\"nosuch\")", 2, "GetRealForParaNum", 2},
          {LVX_REAL, "HalfSolve(-1, 0, 1, 0.1, 1e-6, 0, 1)", 2, "HalfSolve", 1},
          {LVX_REAL, "GetMultiRealArray(NewRealArray(2, 2), 0)", 2, "GetMultiRealArray", 3},
          {LVX_REAL, "SetRealArray(NewRealArray(2), 5, 1)", 2, "SetRealArray", 3},
      });
}

TEST(RunErrorGlossLookup, MatchesKindFunctionAndCode) {
  struct Case {
    int32_t kind;
    const char* function;
    int32_t code;
    bool documented;
  };
  const Case cases[] = {
      {1, "/", 1, true},
      {2, "/", 1, false},  // only integer division faults
      {1, "/", 3, false},  // an undocumented code
      {1, "StackOverFlow", 0, true},
      {3, "StackOverFlow", 0, true},  // a row of any kind
      {2, "NoSuchFunction", 1, false},
      {2, "", 0, false},  // a function name may be missing (deleted expressions)
      {1, "xor", 1, true},
      {2, "xor", 1, false},
  };
  for (const Case& c : cases) {
    const char* gloss = runErrorGloss(c.kind, c.function, c.code);
    EXPECT_EQ(gloss != nullptr, c.documented) << c.kind << " " << c.function << " " << c.code;
  }
}

TEST(RunErrorGlossLookup, NoRowIsShadowedByAnEarlierOne) {
  for (const RunErrorTable& table : runErrorTables()) {
    for (const RunErrorRow& row : table.rows) {
      const int32_t kinds[] = {1, 2, 3};
      for (const int32_t kind : kinds) {
        if (row.kind != 0 && row.kind != kind) continue;
        EXPECT_STREQ(runErrorGloss(kind, row.function, row.code), row.english)
            << table.component << ": " << row.function << " " << row.code;
      }
      EXPECT_NE(*row.english, '\0') << table.component << ": " << row.function;
    }
  }
}

// Every library folder that keeps a run-error table has it listed: a library that
// forgot to name its table where it is built would raise errors no reader can look up.
TEST(RunErrorGlossLookup, EveryLibraryTableInTheTreeIsListed) {
  namespace fs = std::filesystem;
  std::set<std::string> listed;
  for (const RunErrorTable& table : runErrorTables())
    listed.insert(table.component);
  int libraries = 0;
  for (const fs::directory_entry& part : fs::directory_iterator(LVX_LIBRARIES_DIR)) {
    if (!fs::exists(part.path() / "src" / "run_errors.def")) continue;
    ++libraries;
    EXPECT_TRUE(listed.count(part.path().filename().string()))
        << part.path().filename() << " keeps a table the host does not list";
  }
  EXPECT_GE(libraries, 4);  // the folder was read at all
}

}  // namespace
}  // namespace lvx::hosttest
