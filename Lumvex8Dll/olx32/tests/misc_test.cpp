// The utility library's timing, output, formatting, message box, directory, program
// start and bit functions, called from compiled expressions in the real engine.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "lvx/platform/msgbox.h"
#include "olx_fixture.h"

namespace lvx::test {
namespace {

namespace fs = std::filesystem;
using platform::ScriptedPresenter;

// Runs short expression sources through the real engine and checks three things: the returned
// value, the run error left in Err, and any side effect such as output text, a message box or a
// started program. Arrays and strings travel as double handles; objectAt turns a handle into the
// object's memory, so tests can fill or read it without the library's own functions. Printed text
// gathers in the fixture's transcript, which a test clears before each call it compares. Tests
// that change process-wide state, the current directory or the message box presenter, put it back
// themselves.
class MiscTest : public OlxFixture {
 protected:
  // Compiles a real expression with parameters and runs it with `args`; an expression
  // named f gets a fresh name each time.
  double call(std::string source, const std::vector<double>& args, Err* err = nullptr) {
    // Only a source that begins with "f(" is renamed: "f(s)= ..." becomes "f1(s)= ...", then
    // "f2(s)= ...", so a loop can define it repeatedly. Others, such as "OutRealArray()", pass
    // unchanged.
    if (source.rfind("f(", 0) == 0) source.insert(1, std::to_string(++calls_));
    return OlxFixture::call(source, args, err);
  }
  // A real array of the data-object library holding `values`.
  double realArray(const std::vector<double>& values) {
    const double a = real("NewRealArray(" + std::to_string(values.size()) + ")");
    // Copies straight into the object's storage, so these tests don't depend on SetRealArray. The
    // object must hold at least values.size() doubles, which the size written into the source asks
    // for.
    std::memcpy(objectAt(a).data, values.data(), values.size() * sizeof(double));
    return a;
  }
  // Reads up to the first zero byte, so s must be the handle of a live string object.
  std::string stringText(double s) { return static_cast<const char*>(objectAt(s).data); }

  // Starts at 0 for every test, because googletest builds a new fixture object for each one.
  int calls_ = 0;
};

// ---- timing ----

TEST_F(MiscTest, RunTimeGrowsAfterSetRunTime) {
  Err err;
  EXPECT_GE(real("GetRunTime()"), 0.0);
  EXPECT_EQ(real("SetRunTime()", &err), 0.0);
  EXPECT_EQ(err.kind, 0);
  const double t1 = real("GetRunTime()");
  // The clock counts whole milliseconds, so two reads in a row may be equal; the check below is
  // therefore "not less" rather than "greater".
  const double t2 = real("GetRunTime()");
  EXPECT_GE(t1, 0.0);
  EXPECT_GE(t2, t1);
}

// ---- gcvt ----

TEST_F(MiscTest, GcvtFormatsIntoAStringObject) {
  // x is spliced in as source text, so the engine itself computes 1/3. The digits are significant
  // digits: -1234567 with 3 gives -1.23e+06, and 21 digits expose the binary value stored for 0.1.
  struct Case {
    const char* x;
    int digits;
    const char* text;
  } cases[] = {
      {"2.5", 8, "2.5"},     {"3", 5, "3"},
      {"1/3", 4, "0.3333"},  {"-1234567", 3, "-1.23e+06"},
      {"1e20", 16, "1e+20"}, {"0.1", 21, "0.100000000000000005551"},
      {"1/3", 1, "0.3"},
  };
  for (const Case& c : cases) {
    // Thirty bytes are enough for 21 digits, since 21 + 8 = 29 is below 30; 22 digits are refused
    // in the next test. A new string per case keeps earlier text from satisfying a comparison.
    const double s = real("NewString(30)");
    Err err;
    EXPECT_EQ(call(std::string("f(s)= gcvt(") + c.x + ", " + std::to_string(c.digits) + ", s)", {s},
                   &err),
              0.0);
    EXPECT_EQ(err.kind, 0) << c.x;
    EXPECT_EQ(stringText(s), c.text) << c.x << " with " << c.digits;
  }
}

TEST_F(MiscTest, GcvtRunErrors) {
  const double s30 = real("NewString(30)");
  const double s10 = real("NewString(10)");
  const double a = real("NewRealArray(40)");
  // The digit range is tested before the room: 23 digits would not fit 30 bytes either, yet the
  // code is 3 and not 4.
  struct Case {
    double object;
    const char* digits;
    int32_t code;
  } cases[] = {
      {a, "5", 1},      // a real array, not a string
      {12345, "5", 1},  // not an object at all
      {s30, "22", 4},   // 22 + 8 bytes do not fit 30
      {s30, "23", 3},   // beyond 22 digits
      {s30, "0", 3},    //
      {s30, "-1", 3},   //
      {s30, "0/0", 3},  // NaN
      {s10, "2", 4},    // 10 bytes hold 1 digit at most
  };
  for (const Case& c : cases) {
    Err err;
    EXPECT_EQ(call(std::string("f(s)= gcvt(1.5, ") + c.digits + ", s)", {c.object}, &err), 0.0);
    EXPECT_EQ(err.kind, 2) << c.digits;
    EXPECT_EQ(err.name, "gcvt");
    EXPECT_EQ(err.code, c.code) << c.digits;
  }
  // Five refused calls were given s30; the text is still empty, so none of them wrote a partial
  // result.
  EXPECT_EQ(stringText(s30), "");

  // One digit fits ten bytes exactly.
  Err err;
  // Rounded to one digit, the value is -3e-300: seven characters and the terminating zero, eight
  // bytes in all.
  call("f(s)= gcvt(-2.6e-300, 1, s)", {s10}, &err);
  EXPECT_EQ(err.kind, 0);
  EXPECT_EQ(stringText(s10), "-3e-300");

  // A string object that claims two dimensions.
  int32_t* descriptor = objectAt(s30).descriptor;
  // Edits the descriptor in place, because NewString(30) gives a one-dimensional object. The 3 is
  // put back right after the call, before the checks, so the object is consistent again for
  // whatever uses it next.
  descriptor[0] = 4;
  call("f(s)= gcvt(1.5, 5, s)", {s30}, &err);
  descriptor[0] = 3;
  EXPECT_EQ(err.kind, 2);
  EXPECT_EQ(err.code, 2);
}

// ---- out ----

TEST_F(MiscTest, RealOutWritesSixteenDigits) {
  // out returns its argument unrounded while the text has sixteen significant digits, so value is
  // compared exactly. 2.0 / 3 * 1e-10 is written in the same order as the source to get the same
  // double.
  struct Case {
    const char* x;
    double value;
    const char* text;
  } cases[] = {
      {"0.1", 0.1, "0.1"},    {"1/3", 1.0 / 3, "0.3333333333333333"},
      {"-2.5", -2.5, "-2.5"}, {"1e20", 1e20, "1e+20"},
      {"3", 3, "3"},          {"2/3*1e-10", 2.0 / 3 * 1e-10, "6.666666666666667e-11"},
  };
  for (const Case& c : cases) {
    transcript.clear();
    EXPECT_EQ(real(std::string("out(") + c.x + ")"), c.value);
    EXPECT_EQ(transcript, c.text);
  }
}

TEST_F(MiscTest, IntegerOutWritesDecimal) {
  // The same name, out, is used in real, integer and complex expressions; integer() selects the
  // integer one. 2147483647 is the largest int32 value.
  for (auto [source, value, text] :
       {std::tuple{"out(-42)", -42, "-42"}, std::tuple{"out(0)", 0, "0"},
        std::tuple{"out(2147483647)", 2147483647, "2147483647"}}) {
    transcript.clear();
    EXPECT_EQ(integer(source), value);
    EXPECT_EQ(transcript, text);
  }
}

TEST_F(MiscTest, ComplexOutWritesImaginaryPartOnlyWhenNonZero) {
  // The real part is written even when it is zero ("0+2i"), whereas a zero imaginary part is
  // dropped along with its i ("-3").
  struct Case {
    const char* z;
    Complex value;
    const char* text;
  } cases[] = {
      {"1.5+2i", {1.5, 2}, "1.5+2i"},
      {"1.5-2i", {1.5, -2}, "1.5-2i"},
      {"-3", {-3, 0}, "-3"},
      {"2i", {0, 2}, "0+2i"},
      {"1/3+1/3*i", {1.0 / 3, 1.0 / 3}, "0.3333333333333333+0.3333333333333333i"},
  };
  for (const Case& c : cases) {
    transcript.clear();
    const Complex v = complex(std::string("out(") + c.z + ")");
    EXPECT_EQ(v.re, c.value.re) << c.z;
    EXPECT_EQ(v.im, c.value.im) << c.z;
    EXPECT_EQ(transcript, c.text);
  }
}

// ---- OutRealArray ----

TEST_F(MiscTest, OutRealArrayWritesTheFirstElements) {
  const double a = realArray({1.5, -2, 0.1, 1.0 / 3});
  // Two blanks follow each element, the last one included. The count loses its fraction (2.9
  // writes 2), is limited to the array's four elements (100 writes 4), and writes nothing without
  // an error when it is zero or negative.
  struct Case {
    const char* source;
    const char* text;
  } cases[] = {
      {"f(a)= OutRealArray(a)", "1.5  -2  0.1  0.3333333333333333  "},
      {"f(a)= OutRealArray(a, 2)", "1.5  -2  "},
      {"f(a)= OutRealArray(a, 2.9)", "1.5  -2  "},
      {"f(a)= OutRealArray(a, 100)", "1.5  -2  0.1  0.3333333333333333  "},
      {"f(a)= OutRealArray(a, 0)", ""},
      {"f(a)= OutRealArray(a, -5)", ""},
  };
  for (const Case& c : cases) {
    transcript.clear();
    Err err;
    EXPECT_EQ(call(c.source, {a}, &err), 0.0);
    EXPECT_EQ(err.kind, 0);
    EXPECT_EQ(transcript, c.text) << c.source;
  }
}

TEST_F(MiscTest, OutRealArrayRunErrors) {
  const double a = realArray({1});
  const double s = real("NewString(8)");
  struct Case {
    const char* source;
    std::vector<double> args;
    int32_t code;
  } cases[] = {
      {"OutRealArray()", {}, 1},
      {"f(a)= OutRealArray(a, 1, 1)", {a}, 1},
      {"f(a)= OutRealArray(a)", {s}, 2},
      {"f(a)= OutRealArray(a, 1)", {77}, 2},
  };
  for (const Case& c : cases) {
    transcript.clear();
    Err err;
    EXPECT_EQ(call(c.source, c.args, &err), 0.0);
    EXPECT_EQ(err.kind, 2);
    EXPECT_EQ(err.name, "OutRealArray");
    EXPECT_EQ(err.code, c.code) << c.source;
    // The arguments are refused before anything is printed.
    EXPECT_EQ(transcript, "");
  }
}

// ---- CountPara, GetRealForParaNum ----

TEST_F(MiscTest, CountParaCountsArguments) {
  EXPECT_EQ(real("CountPara()"), 0.0);
  EXPECT_EQ(real("CountPara(7)"), 1.0);
  // A string literal counts as one argument, like a number.
  EXPECT_EQ(real("CountPara(1, 2, 3, \"x\", 5)"), 5.0);
}

TEST_F(MiscTest, GetRealForParaNum) {
  define("g3(x, y, z)= x + y + z");
  define("g0()= 1");
  // The result is the number of parameters, not the highest parameter index that RealExpr::paraMax
  // holds, which would be 2 for g3 and -1 for g0.
  EXPECT_EQ(real("GetRealForParaNum(\"g3\")"), 3.0);
  EXPECT_EQ(real("GetRealForParaNum(\"g0\")"), 0.0);

  // Code 1 means the argument is no usable string; code 2 means the name was read but no such
  // expression exists.
  struct Case {
    const char* source;
    int32_t code;
  } cases[] = {
      {"GetRealForParaNum(\"missing\")", 2},
      {"GetRealForParaNum(-1)", 1},
      {"GetRealForParaNum(50)", 1},
      {"GetRealForParaNum(0/0)", 1},
  };
  for (const Case& c : cases) {
    Err err;
    EXPECT_EQ(real(c.source, &err), 0.0);
    EXPECT_EQ(err.kind, 2);
    EXPECT_EQ(err.name, "GetRealForParaNum");
    EXPECT_EQ(err.code, c.code) << c.source;
  }
}

// ---- MessageBox ----

TEST_F(MiscTest, MessageBoxShowsTheBoxAndReturnsTheAnswer) {
  ScriptedPresenter presenter;
  presenter.answer(platform::IDNO);
  presenter.answer(platform::IDCANCEL);
  presenter.answer(platform::IDRETRY);
  // Answers are used in the order queued; the fourth box finds none left and gets IDOK. With four
  // arguments the first is a number, here 77, which does not reach the presenter: owner is null
  // for every box. With two arguments the type is 0.
  EXPECT_EQ(integer("MessageBox(\"Proceed?\", \"Question\", 4)"), platform::IDNO);
  EXPECT_EQ(integer("MessageBox(77, \"text\", \"caption\", 33)"), platform::IDCANCEL);
  EXPECT_EQ(real("MessageBox(\"real\", \"box\", 5)"), platform::IDRETRY);
  EXPECT_EQ(integer("MessageBox(\"two\", \"args\")"), platform::IDOK);  // default button

  const auto boxes = presenter.boxes();
  // Must stop the test on a mismatch, since the loop indexes expected by boxes.size() and a fifth
  // box would read past its four entries.
  ASSERT_EQ(boxes.size(), 4u);
  struct Expected {
    const char* text;
    const char* caption;
    unsigned type;
  } expected[] = {
      {"Proceed?", "Question", 4}, {"text", "caption", 33}, {"real", "box", 5}, {"two", "args", 0}};
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].text, expected[i].text);
    EXPECT_EQ(boxes[i].caption, expected[i].caption);
    EXPECT_EQ(boxes[i].type, expected[i].type);
    EXPECT_EQ(boxes[i].owner, nullptr);
  }
}

TEST_F(MiscTest, MessageBoxKeepsTheMonitorAwayWhileOpen) {
  auto useLumvex = reinterpret_cast<LvxUseLumvex>(toolkit::search(e, toolkit::kUseLumvexKey));
  ASSERT_NE(useLumvex, nullptr);
  ASSERT_EQ(useLumvex(LVX_GATE_INTERRUPTIBLE), 1);
  // Neither 0 nor 1, so a presenter that was never called can't pass for a closed gate.
  int32_t duringBox = -1;
  // The lambda runs while the box is open and writes to a local by reference, so the previous
  // presenter has to be restored before this test returns.
  auto previous = platform::setPresenter([&](const platform::MessageBoxRequest&) {
    duringBox = useLumvex(LVX_GATE_INTERRUPTIBLE);
    return platform::IDOK;
  });
  EXPECT_EQ(integer("MessageBox(\"a\", \"b\")"), platform::IDOK);
  platform::setPresenter(previous);
  EXPECT_EQ(duringBox, 0);
  EXPECT_EQ(useLumvex(LVX_GATE_INTERRUPTIBLE), 1);
}

TEST_F(MiscTest, MessageBoxRunErrorsAreOfKindOneInBothVersions) {
  ScriptedPresenter presenter;
  // Code 1 is a wrong argument count (0, 1 or 5 here); code 2 is a text or caption that is no
  // string. In the four-argument form the caption is third, which is where 99 stands.
  struct Case {
    const char* source;
    int32_t code;
  } cases[] = {
      {"MessageBox()", 1},
      {"MessageBox(\"only\")", 1},
      {"MessageBox(0, \"a\", \"b\", 0, 0)", 1},
      {"MessageBox(99, \"c\")", 2},
      {"MessageBox(\"t\", -1)", 2},
      {"MessageBox(0, \"t\", 99, 0)", 2},
  };
  // Each source is compiled twice, as an integer and as a real expression. Both must report kind
  // 1, unlike the other real functions tested here, whose errors are of kind 2.
  for (const Case& c : cases) {
    Err err;
    EXPECT_EQ(integer(c.source, &err), 0) << c.source;
    EXPECT_EQ(err.kind, 1) << c.source;
    EXPECT_EQ(err.name, "MessageBox");
    EXPECT_EQ(err.code, c.code) << c.source;
    EXPECT_EQ(real(c.source, &err), 0.0) << c.source;
    EXPECT_EQ(err.kind, 1) << c.source;
    EXPECT_EQ(err.name, "MessageBox");
    EXPECT_EQ(err.code, c.code) << c.source;
  }
  Err err;
  // 1e300 and NaN have no int32 value, so these run only as real expressions and stay out of the
  // table above.
  real("MessageBox(1e300, \"c\")", &err);
  EXPECT_EQ(err.code, 2);
  real("MessageBox(0/0, \"c\")", &err);
  EXPECT_EQ(err.code, 2);
  EXPECT_TRUE(presenter.boxes().empty());
}

// ---- SetPath ----

TEST_F(MiscTest, SetPathChangesTheCurrentDirectory) {
  const fs::path original = fs::current_path();
  // The process id keeps test runs going on at the same time from sharing a directory.
  const fs::path dir = fs::temp_directory_path() / ("olx_setpath_" + std::to_string(::getpid()));
  fs::create_directories(dir);

  EXPECT_NE(real("SetPath(\"" + dir.string() + "\")"), 0.0);
  EXPECT_EQ(fs::current_path(), dir);
  EXPECT_EQ(real("SetPath(\"\")"), 0.0);
  // A directory that can't be entered is an ordinary result of 0 and leaves the current one as it
  // was; only an argument that is no string, as with -1 below, raises a run error.
  EXPECT_EQ(real("SetPath(\"no_such_folder_here\")"), 0.0);
  EXPECT_EQ(fs::current_path(), dir);
  // Goes back before remove_all, so that the directory being deleted is not the current one and
  // later tests start where this one did.
  EXPECT_NE(real("SetPath(\"" + original.string() + "\")"), 0.0);
  EXPECT_EQ(fs::current_path(), original);
  fs::remove_all(dir);

  Err err;
  EXPECT_EQ(real("SetPath(-1)", &err), 0.0);
  EXPECT_EQ(err.kind, 2);
  EXPECT_EQ(err.name, "SetPath");
  EXPECT_EQ(err.code, 1);
}

// ---- ShellExecute ----

TEST_F(MiscTest, ShellExecuteStartsAProgram) {
  // Follows the Windows convention that a result above 32 means the program was started. A missing
  // program or working directory shows up in the result itself, so the caller learns of a failed
  // start at once.
  EXPECT_GT(real("ShellExecute(\"\", \"/bin/true\", \"\", \"\", 0)"), 32.0);
  EXPECT_GT(real("ShellExecute(\"open\", \"/bin/true\", \"a b\", \"/\", 1)"), 32.0);
  EXPECT_GT(real("ShellExecute(\"open\", \"true\", \"\", \"\", 1)"), 32.0);  // from PATH
  EXPECT_LE(real("ShellExecute(\"open\", \"/no/such/program\", \"\", \"\", 1)"), 32.0);
  EXPECT_LE(real("ShellExecute(\"\", \"no_such_program_anywhere\", \"\", \"\", 1)"), 32.0);
  EXPECT_LE(real("ShellExecute(\"run\", \"/no/such/program\", \"\", \"\", 1)"), 32.0);
  EXPECT_LE(real("ShellExecute(\"\", \"/bin/true\", \"\", \"/no/such/dir\", 1)"), 32.0);
  EXPECT_LE(real("ShellExecute(\"\", \"\", \"\", \"\", 1)"), 32.0);
}

TEST_F(MiscTest, ShellExecutePassesBlankSeparatedParametersAndRunsInTheDirectory) {
  const fs::path dir = fs::temp_directory_path() / ("olx_shell_" + std::to_string(::getpid()));
  // Files left by an earlier run with the same process id would satisfy the exists checks.
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Leading, doubled and trailing blanks and the tab only separate, giving three parameters: one,
  // two and 'x. The single quote is an ordinary character and groups nothing.
  const double r = real("ShellExecute(\"\", \"/usr/bin/touch\", \" one  two\t'x \", \"" +
                        dir.string() + "\", 1)");
  // Without a started program the loop below would wait its full 1000 rounds of 10 ms, about ten
  // seconds.
  ASSERT_GT(r, 32.0);
  // The program runs on its own: wait for its files (not a timing check).
  for (int i = 0;
       i < 1000 && !(fs::exists(dir / "one") && fs::exists(dir / "two") && fs::exists(dir / "'x"));
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(fs::exists(dir / "one"));
  EXPECT_TRUE(fs::exists(dir / "two") && fs::exists(dir / "'x"));
  fs::remove_all(dir);
}

TEST_F(MiscTest, ShellExecuteBadStringIsRunErrorOne) {
  // Puts a number in each of the four string positions in turn. Unlike a failed start, this is a
  // run error with result 0.
  for (const char* source :
       {"ShellExecute(-1, \"/bin/true\", \"\", \"\", 0)", "ShellExecute(\"\", 1000, \"\", \"\", 0)",
        "ShellExecute(\"\", \"/bin/true\", -3, \"\", 0)",
        "ShellExecute(\"\", \"/bin/true\", \"\", 0/0, 0)"}) {
    Err err;
    EXPECT_EQ(real(source, &err), 0.0);
    EXPECT_EQ(err.kind, 2) << source;
    EXPECT_EQ(err.name, "ShellExecute");
    EXPECT_EQ(err.code, 1) << source;
  }
}

// ---- bit operations ----

TEST_F(MiscTest, BitOperations) {
  // Shift counts use their low five bits: 33 acts as 1, 36 as 4 (256 becomes 16), and -1 as 31, so
  // shl(3, -1) keeps only the lowest bit of 3, moved to the sign. shr copies the sign bit, so -8
  // gives -4. INT32_MIN is written -2147483647-1 because 2147483648 is no int32.
  struct Case {
    const char* source;
    int32_t value;
  } cases[] = {
      {"or(1, 2, 4)", 7},
      {"or(5)", 5},
      {"or(-2147483647-1, 1)", INT32_MIN + 1},
      {"and(12, 10)", 8},
      {"and(-1, 255, 60)", 60},
      {"xor(5, 3, 1)", 7},
      {"xor(-1, 1)", -2},
      {"not(0)", -1},
      {"not(-8)", 7},
      {"shl(1, 3)", 8},
      {"shl(1, 33)", 2},
      {"shl(1, 31)", INT32_MIN},
      {"shl(3, -1)", INT32_MIN},
      {"shl(-1, 32)", -1},
      {"shr(-8, 1)", -4},
      {"shr(-1, 40)", -1},
      {"shr(256, 36)", 16},
      {"shr(-2147483647-1, 31)", -1},
  };
  for (const Case& c : cases) {
    Err err;
    EXPECT_EQ(integer(c.source, &err), c.value) << c.source;
    EXPECT_EQ(err.kind, 0) << c.source;
  }
}

TEST_F(MiscTest, FoldsWithoutArgumentsAreRunErrorOne) {
  // With no argument there is no first value to start from; a single one is enough, as or(5) above
  // shows.
  for (const char* name : {"or", "and", "xor"}) {
    Err err;
    EXPECT_EQ(integer(std::string(name) + "()", &err), 0);
    EXPECT_EQ(err.kind, 1);
    EXPECT_EQ(err.name, name);
    EXPECT_EQ(err.code, 1);
  }
}

}  // namespace
}  // namespace lvx::test
