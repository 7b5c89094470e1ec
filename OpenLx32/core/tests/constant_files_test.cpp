// Constant files: which lines define what, and registering them in the engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_fixture.h"
#include "lvx/openlx/constant_files.h"
#include "lvx/openlx/texts.h"

namespace lvx::openlx::test {
namespace {

// What one walk over a text found: "NAME=value" per definition, "error:LINE" per error.
std::vector<std::string> walk(const std::string& text, ConstantKind kind) {
  std::vector<std::string> found;
  scanConstantFile(text, kind, [&](const ConstantDefinition& d) {
    if (!d.valid) {
      // The line arrives without its line end: the case "X\r" below expects "error:X".
      found.push_back("error:" + std::string(d.line));
    } else if (kind == ConstantKind::Integer) {
      found.push_back(std::string(d.name) + "=" + std::to_string(d.integer));
    } else {
      char value[64];
      // One call serves both kinds because printf formats ignore surplus arguments: with "%g" the
      // imaginary part is passed but not printed. Two %g values and a comma take at most 27
      // characters, well within the buffer.
      snprintf(value, sizeof value, kind == ConstantKind::Real ? "%g" : "%g,%g", d.value.re,
               d.value.im);
      found.push_back(std::string(d.name) + "=" + value);
    }
    // Going on after errors too lets a walk collect the lines behind a bad one, such as D=4 after
    // C in the test further down.
    return true;
  });
  return found;
}

TEST(ConstantFiles, EachLineDefinesIsIgnoredOrIsAnError) {
  struct Case {
    ConstantKind kind;
    std::string line;
    std::string found;  // "" when the line is ignored
  };
  // Numbers are read as far as they go: 12-3 gives 12, 1.5 as an integer gives 1, and 2e as a real
  // gives 2. Integers out of range stop at the int32 limits. A plus sign is an error for integers
  // but accepted for reals. A line that does not begin with a name, such as "1 = 2", is ignored,
  // while one with a name but no usable value is an error.
  const Case cases[] = {
      {ConstantKind::Integer, "A = 5", "A=5"},
      {ConstantKind::Integer, "  \t_b1\t=\t-5 tail", "_b1=-5"},
      {ConstantKind::Integer, "A=+5", "error:A=+5"},
      {ConstantKind::Integer, "A = 12-3", "A=12"},
      {ConstantKind::Integer, "A = -", "A=0"},
      {ConstantKind::Integer, "A = 99999999999", "A=2147483647"},
      {ConstantKind::Integer, "A = -99999999999", "A=-2147483648"},
      {ConstantKind::Integer, "A = 1.5", "A=1"},
      {ConstantKind::Integer, "A =", "error:A ="},
      {ConstantKind::Integer, "X", "error:X"},
      {ConstantKind::Integer, "X 5", "error:X 5"},
      {ConstantKind::Integer, "X\r", "error:X"},
      {ConstantKind::Integer, "//comment", ""},
      {ConstantKind::Integer, "1 = 2", ""},
      {ConstantKind::Integer, "é = 2", ""},
      {ConstantKind::Real, "R = 1.5e3", "R=1500"},
      {ConstantKind::Real, "R=+.25", "R=0.25"},
      {ConstantKind::Real, "R = 2e", "R=2"},
      {ConstantKind::Real, "R = -1E-2x", "R=-0.01"},
      {ConstantKind::Real, "R = e5", "R=0"},
      {ConstantKind::Real, "R = x", "error:R = x"},
      {ConstantKind::Complex, "Z = 1 , -2", "Z=1,-2"},
      {ConstantKind::Complex, "Z=1.5,2e1 rest", "Z=1.5,20"},
      {ConstantKind::Complex, "Z = 1", "error:Z = 1"},
      {ConstantKind::Complex, "Z = 1,", "error:Z = 1,"},
      {ConstantKind::Complex, "Z = 1 ; 2", "error:Z = 1 ; 2"},
      {ConstantKind::Complex, "Z = ,2", "error:Z = ,2"},
  };
  for (const Case& c : cases) {
    // An ignored line must not reach the visitor at all, so the expectation is an empty list, not
    // a list holding one empty string.
    const std::vector<std::string> expected =
        c.found.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.found};
    EXPECT_EQ(walk(c.line, c.kind), expected) << c.line;
  }
}

TEST(ConstantFiles, LinesFollowEachOtherUpToAZeroByte) {
  // The zero byte is added as a char; written inside the literal, it would end the text at the
  // conversion to std::string.
  const std::string text = std::string("A=1\r\n\r\n   \n// x = 3\n B = 2\nC\nD=4") + '\0' + "E=5";
  // Blank and comment lines leave no trace, the error in C does not stop the walk, and D=4 counts
  // although a zero byte ends it instead of a line break. E=5 lies behind that byte and is not
  // read.
  EXPECT_EQ(walk(text, ConstantKind::Integer),
            (std::vector<std::string>{"A=1", "B=2", "error:C", "D=4"}));
}

TEST(ConstantFiles, ErrorTextShowsTheLineUnlessTheWholeReaches520Bytes) {
  const std::string path = "/w/c.txt";
  const std::string head = std::string("文件：") + path + "\r\n\r\n常量：";
  EXPECT_EQ(constantErrorText(path, "X"), head + "X");
  // Sizes are in bytes, not characters: in UTF-8 the head takes 9 + 8 + 4 + 9 = 30, so `fits` has
  // 489 and the whole 519, the longest that is shown. One more x makes 520, and the fixed text
  // replaces the line while the head stays.
  const std::string fits(519 - head.size(), 'x');
  EXPECT_EQ(constantErrorText(path, fits), head + fits);
  EXPECT_EQ(constantErrorText(path, fits + "x"), head + text::kConstDefinitionTooLong);
}

class ConstantRegistration : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    startReal();
  }
  bool registerText(ConstantKind kind, const std::string& text) {
    // The text is handed over directly, so the path serves only as the name shown in error boxes
    // and no such file has to exist.
    return registerConstantFile(engine(), kind, "/w/c.txt", text, &owner_);
  }
  // Compiles, runs once and deletes an integer expression. One that does not compile is recorded
  // as a failure and gives 0, so the handle is not used and the test goes on.
  int32_t runInt(const std::string& source) {
    void* handle = nullptr;
    int32_t paraMax = 0, begin = 0, end = 0;
    int32_t* para = nullptr;
    if (engine().IntCom(source.c_str(), 1, &handle, &paraMax, &para, &begin, &end) != 0) {
      ADD_FAILURE() << source;
      return 0;
    }
    const int32_t v = engine().IntCal(handle, nullptr);
    engine().DeleteFor(LVX_INT, handle);
    return v;
  }
  // The complex counterpart of runInt, with the same handling of a failed compile.
  Complex runComplex(const std::string& source) {
    void* handle = nullptr;
    int32_t paraMax = 0, begin = 0, end = 0;
    Complex* para = nullptr;
    if (engine().ComplexCom(source.c_str(), 1, &handle, &paraMax, &para, &begin, &end) != 0) {
      ADD_FAILURE() << source;
      return {0, 0};
    }
    const Complex v = engine().ComplexCal(handle, nullptr);
    engine().DeleteFor(LVX_COMPLEX, handle);
    return v;
  }
  // Only its address matters: it is passed as the box owner and compared in the expected boxes.
  int owner_ = 0;
};

TEST_F(ConstantRegistration, EachKindRegistersItsValues) {
  EXPECT_TRUE(registerText(ConstantKind::Integer, "I1 = -5\nI2 = 7\n"));
  EXPECT_TRUE(registerText(ConstantKind::Real, "R1 = 1.5e3\n"));
  EXPECT_TRUE(registerText(ConstantKind::Complex, "Z1 = 1, -2\n"));
  // -5 * 10 + 7 = -43, so the sign belongs to the constant's value and both lines of the text were
  // registered.
  EXPECT_EQ(runInt("I1*10+I2"), -43);
  EXPECT_DOUBLE_EQ(run("R1+1"), 1501.0);
  const Complex z = runComplex("Z1");
  EXPECT_DOUBLE_EQ(z.re, 1.0);
  EXPECT_DOUBLE_EQ(z.im, -2.0);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(ConstantRegistration, DefinitionErrorsAreShownAndSkipped) {
  // A bad definition alone does not make the result false; B behind it is still registered, as the
  // last check shows.
  EXPECT_TRUE(registerText(ConstantKind::Integer, "A = +5\nB = 3\n"));
  EXPECT_EQ(boxes(), (std::vector<Box>{{"文件：/w/c.txt\r\n\r\n常量：A = +5",
                                        text::kConstDefinitionCaption, platform::MB_OK, &owner_}}));
  EXPECT_EQ(runInt("B"), 3);
}

TEST_F(ConstantRegistration, ARefusedConstantAsksAndNoAbandonsTheFile) {
  // Must succeed, since every refusal below rests on A and B being taken already.
  ASSERT_TRUE(registerText(ConstantKind::Real, "A = 1\nB = 2\n"));
  // Both exist now: the engine refuses them again.
  presenter_.answer(platform::IDYES);
  // Yes passes over the refused constant and goes on with the next line: A and B each ask, then C
  // is registered.
  EXPECT_TRUE(registerText(ConstantKind::Real, "A = 1\nB = 2\nC = 3\n"));
  presenter_.answer(platform::IDNO);
  // No at A ends the walk and makes the result false, so the line with D is not reached.
  EXPECT_FALSE(registerText(ConstantKind::Real, "A = 1\nD = 4\n"));
  const Box askA{text::kRealConstRefused, "A", platform::MB_YESNO, &owner_};
  const Box askB{text::kRealConstRefused, "B", platform::MB_YESNO, &owner_};
  // The list covers both calls: A and B from the first, A again from the second.
  EXPECT_EQ(boxes(), (std::vector<Box>{askA, askB, askA}));
  EXPECT_DOUBLE_EQ(run("C"), 3.0);
  // An unknown name does not compile, which is how the missing registration shows.
  EXPECT_EQ(compile("D"), nullptr);  // never registered
}

}  // namespace
}  // namespace lvx::openlx::test
