// The real-array functions of olx32, run through compiled expressions on real arrays of
// the data-object library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "olx_fixture.h"

namespace lvx::test {
namespace {

// A NaN at run time, and a number whose low 32 bits are a small nonzero address that no
// object lives at.
constexpr const char* kNaN = "sqrt(-1)";
constexpr const char* kStray = "1e-320";

struct ValueCase {
  std::string source;
  double expected;
};

struct ErrorCase {
  std::string source;
  std::string function;
  int32_t code;
};

class ArraysTest : public OlxFixture {
 protected:
  void expectValues(const std::vector<ValueCase>& cases) {
    for (const ValueCase& c : cases) {
      Err err;
      EXPECT_DOUBLE_EQ(real(c.source, &err), c.expected) << c.source;
      EXPECT_EQ(err.kind, 0) << c.source << ": " << err.name << " " << err.code;
    }
  }
  // Every case records exactly its run error, and the failing function returns 0 (the
  // call is the last thing each source does).
  void expectErrors(const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& c : cases) {
      Err err;
      EXPECT_EQ(real(c.source, &err), 0) << c.source;
      EXPECT_EQ(err.kind, 2) << c.source;
      EXPECT_EQ(err.name, c.function) << c.source;
      EXPECT_EQ(err.code, c.code) << c.source;
    }
  }
};

TEST_F(ArraysTest, TheNaNAndStrayHandleOfTheseTestsAreWhatTheySay) {
  Err err;
  const double v = real(std::string("(:x)= x=") + kNaN + ", x!=x", &err);
  EXPECT_EQ(err.kind, 0);
  EXPECT_EQ(v, 1);
  EXPECT_GT(real(kStray), 0);
}

TEST_F(ArraysTest, SetAndGetRealArrayMoveValuesAndAdvanceTheIndex) {
  expectValues({
      // values land from the start index on, and come back into & variables
      {"(:a,i,x,y)= a=NewRealArray(5), i=0, SetRealArray(a,&i,1,2,3), "
       "GetRealArray(a,1,&x,&y), x*10+y",
       23},
      // the result and the index slot are i + number of values
      {"(:a,i)= a=NewRealArray(5), i=1, SetRealArray(a,&i,7,8)*100+i", 303},
      {"(:a,i,x)= a=NewRealArray(5), i=4, GetRealArray(a,&i,&x)*100+i", 505},
      {"(:a)= a=NewRealArray(5), SetRealArray(a,2,7,8,9)", 5},
      // the advanced index lets calls append one after another
      {"(:a,i,x,y,z)= a=NewRealArray(3), i=0, SetRealArray(a,&i,1), SetRealArray(a,&i,2,3), "
       "GetRealArray(a,0,&x,&y,&z), x*100+y*10+z",
       123},
      // only the addressed elements change
      {"(:a,x,y,z)= a=NewRealArray(3), SetRealArray(a,0,1,1,1), SetRealArray(a,1,5), "
       "GetRealArray(a,0,&x,&y,&z), x*100+y*10+z",
       151},
      // new arrays read as zeros
      {"(:a,x)= a=NewRealArray(2), x=9, GetRealArray(a,1,&x), x", 0},
      // an index loses its fraction toward zero
      {"(:a,x)= a=NewRealArray(3), SetRealArray(a,1.9,4), GetRealArray(a,1,&x), x", 4},
      {"(:a,x)= a=NewRealArray(3), SetRealArray(a,-0.5,6), GetRealArray(a,0,&x), x", 6},
      // no values: only the index is checked and returned
      {"(:a)= a=NewRealArray(3), SetRealArray(a,2)", 2},
      {"(:a)= a=NewRealArray(3), GetRealArray(a,2.7)", 2},
      // an array of several dimensions is addressed element after element
      {"(:a,x)= a=NewRealArray(2,3), SetMultiRealArray(a,1,0,7), GetRealArray(a,3,&x), x", 7},
      {"(:a,i)= a=NewRealArray(2,3), i=0, SetRealArray(a,&i,1,2,3,4,5,6), "
       "GetMultiRealArray(a,1,0)*10+i",
       46},
  });
}

TEST_F(ArraysTest, SetAndGetRealArrayErrors) {
  const std::string p = "(:a,s,i,x)= a=NewRealArray(4), s=NewString(8), ";
  std::vector<ErrorCase> cases;
  for (const std::string f : {"SetRealArray", "GetRealArray"}) {
    const std::vector<ErrorCase> forF = {
        {p + f + "()", f, 1},
        {p + f + "(a)", f, 1},
        {p + f + "(3,0,1)", f, 2},
        {p + f + "(" + kStray + ",0,1)", f, 2},
        {p + f + "(s,0,1)", f, 2},
        {p + "FreeData(a), " + f + "(a,0,1)", f, 2},
        {p + f + "(a,4)", f, 3},
        {p + f + "(a,-1,1)", f, 3},
        {p + f + "(a," + kNaN + ",1)", f, 3},
        {p + f + "(a,1e10,1)", f, 3},
        {p + f + "(a,-1e10,1)", f, 3},
        {p + f + "(a,2,1,2,3)", f, 4},
        {p + f + "(a,0,1,2,3,4,5)", f, 4},
        {p + f + "(a,3,1,2)", f, 4},
    };
    cases.insert(cases.end(), forF.begin(), forF.end());
  }
  expectErrors(cases);
}

TEST_F(ArraysTest, FailedSetAndGetRealArrayTouchNothing) {
  Err err;
  // values that do not fit are not partly written, and i keeps its value
  EXPECT_EQ(real("(:a,i,x,y)= a=NewRealArray(4), i=2, SetRealArray(a,&i,1,2,3), "
                 "GetRealArray(a,2,&x,&y), x*100+y*10+i",
                 &err),
            2);
  EXPECT_EQ(err.name, "SetRealArray");
  EXPECT_EQ(err.code, 4);
  EXPECT_EQ(real("(:a,i,x,y)= a=NewRealArray(4), SetRealArray(a,0,5,6,7,8), i=3, x=1, y=2, "
                 "GetRealArray(a,&i,&x,&y), x*100+y*10+i",
                 &err),
            123);
  EXPECT_EQ(err.name, "GetRealArray");
  EXPECT_EQ(err.code, 4);
}

TEST_F(ArraysTest, MultiRealArrayAddressesRowAfterRow) {
  expectValues({
      {"(:a)= a=NewRealArray(2,3), SetMultiRealArray(a,1,2,7.5)", 7.5},
      // the last index runs fastest
      {"(:a,x)= a=NewRealArray(2,3), SetMultiRealArray(a,1,2,7), GetRealArray(a,5,&x), x", 7},
      {"(:a,x)= a=NewRealArray(2,3), SetMultiRealArray(a,0,1,7), GetRealArray(a,1,&x), x", 7},
      {"(:a,x)= a=NewRealArray(2,3,4), SetMultiRealArray(a,1,0,2,5), GetRealArray(a,14,&x), x", 5},
      {"(:a)= a=NewRealArray(2,3,4), SetRealArray(a,23,9), GetMultiRealArray(a,1,2,3)", 9},
      {"(:a)= a=NewRealArray(2,3,4), SetRealArray(a,0,4), GetMultiRealArray(a,0,0,0)", 4},
      {"(:a)= a=NewRealArray(4), SetMultiRealArray(a,3,2), GetMultiRealArray(a,3)", 2},
      // indexes lose their fraction toward zero
      {"(:a)= a=NewRealArray(2,3), SetMultiRealArray(a,1,2,8), GetMultiRealArray(a,1.99,2.5)", 8},
      {"(:a)= a=NewRealArray(2,3), SetMultiRealArray(a,-0.9,0,3), GetMultiRealArray(a,0,0)", 3},
  });
}

TEST_F(ArraysTest, MultiRealArrayErrors) {
  const std::string p = "(:a,b,s,x)= a=NewRealArray(4), b=NewRealArray(2,3), s=NewString(8), ";
  const std::string set = "SetMultiRealArray";
  const std::string get = "GetMultiRealArray";
  expectErrors({
      {p + set + "()", set, 1},
      {p + set + "(b)", set, 1},
      {p + set + "(a,1)", set, 1},
      {p + get + "()", get, 1},
      {p + get + "(a)", get, 1},
      {p + set + "(3,0,1)", set, 2},
      {p + get + "(" + kStray + ",0)", get, 2},
      {p + set + "(s,0,1)", set, 2},
      {p + get + "(s,0)", get, 2},
      {p + "FreeData(b), " + get + "(b,0,0)", get, 2},
      {p + set + "(b,1,5)", set, 3},
      {p + set + "(b,0,0,0,5)", set, 3},
      {p + get + "(b,1)", get, 3},
      {p + get + "(a,0,0)", get, 3},
      {p + set + "(b,2,0,1)", set, 4},
      {p + set + "(b,0,3,1)", set, 4},
      {p + get + "(b,-1,0)", get, 4},
      {p + get + "(b,0," + kNaN + ")", get, 4},
      {p + get + "(b," + kNaN + ",0)", get, 4},
      {p + get + "(b,1e10,0)", get, 4},
      {p + get + "(a,4)", get, 4},
  });
}

TEST_F(ArraysTest, AColumnBeyondItsRowIsNotWrittenIntoTheNextRow) {
  Err err;
  // (0, 3) of a 2 x 3 array would be the flat element 3, which is (1, 0)
  EXPECT_EQ(real("(:b,x)= b=NewRealArray(2,3), SetMultiRealArray(b,0,3,9), "
                 "GetRealArray(b,3,&x), x",
                 &err),
            0);
  EXPECT_EQ(err.name, "SetMultiRealArray");
  EXPECT_EQ(err.code, 4);
}

TEST_F(ArraysTest, DataArraySumAddsTheExpressionOverTheElements) {
  define("sq(x)=x*x");
  define("mul(x,y)=x*y");
  define("mix(x,y,z)=x+10*y+100*z");
  define("twice(x)= x=x*2, x");  // changes its parameter: still accepted
  const std::string p =
      "(:a,b,c,i)= a=NewRealArray(3), b=NewRealArray(4), c=NewRealArray(5), "
      "i=0, SetRealArray(a,&i,1,2,3), i=0, SetRealArray(b,&i,4,5,6,7), "
      "i=0, SetRealArray(c,&i,1,1,1,1,1), ";
  expectValues({
      {p + "DataArraySum(\"sq\",3,a)", 14},
      {p + "DataArraySum(\"sq\",1,b)", 16},
      {p + "DataArraySum(\"mul\",3,a,b)", 32},
      {p + "DataArraySum(\"mul\",2,a,b)", 14},
      {p + "DataArraySum(\"mul\",2.9,a,b)", 14},
      {p + "DataArraySum(\"mul\",4,b,c)", 22},
      {p + "DataArraySum(\"mix\",3,a,b,c)", 1 + 40 + 100 + 2 + 50 + 100 + 3 + 60 + 100},
      {p + "DataArraySum(\"twice\",4,b)", 44},
      // f's changes to its parameter do not reach the array
      {p + "DataArraySum(\"twice\",3,a), DataArraySum(\"sq\",3,a)", 14},
  });
}

TEST_F(ArraysTest, DataArraySumErrors) {
  define("sq(x)=x*x");
  define("mul(x,y)=x*y");
  define("none()=5");
  const std::string p =
      "(:a,b,m,s,h)= a=NewRealArray(3), b=NewRealArray(2), m=NewRealArray(3,1), "
      "s=NewString(8), h=NewRealArray(3), FreeData(h), ";
  const std::string f = "DataArraySum";
  expectErrors({
      {p + f + "()", f, 3},
      {p + f + "(\"sq\")", f, 3},
      {p + f + "(\"sq\",3)", f, 3},
      {p + f + "(100000,3,a)", f, 1},
      {p + f + "(-1,3,a)", f, 1},
      {p + f + "(\"nosuch\",3,a)", f, 2},
      {p + f + "(\"none\",3,a)", f, 4},
      {p + f + "(\"sq\",2,a,b)", f, 3},
      {p + f + "(\"mul\",2,a)", f, 3},
      {p + f + "(\"sq\",0,a)", f, 5},
      {p + f + "(\"sq\",0.9,a)", f, 5},
      {p + f + "(\"sq\",-4,a)", f, 5},
      {p + f + "(\"sq\"," + kNaN + ",a)", f, 5},
      {p + f + "(\"sq\",1,3)", f, 7},
      {p + f + "(\"sq\",1," + kStray + ")", f, 7},
      {p + f + "(\"sq\",1,s)", f, 7},
      {p + f + "(\"sq\",1,h)", f, 7},
      {p + f + "(\"mul\",1,a,s)", f, 7},
      {p + f + "(\"sq\",1,m)", f, 8},
      {p + f + "(\"mul\",1,a,m)", f, 8},
      {p + f + "(\"sq\",4,a)", f, 9},
      {p + f + "(\"mul\",3,a,b)", f, 9},
      {p + f + "(\"sq\",1e300,a)", f, 9},
  });
}

TEST_F(ArraysTest, DataArraySumStopsAtARunErrorOfItsExpression) {
  // Each call counts itself in the one-element array h; the element 5 makes the third
  // call fail with an index error.
  define(
      "probe(x,h:k)= k=GetMultiRealArray(h,0), SetMultiRealArray(h,0,k+1), "
      "GetMultiRealArray(h,x)");
  Err err;
  const double calls = real(
      "(:a,hs,c,i)= a=NewRealArray(5), hs=NewRealArray(5), c=NewRealArray(1), "
      "i=0, SetRealArray(a,&i,0,0,5,0,0), i=0, SetRealArray(hs,&i,c,c,c,c,c), "
      "DataArraySum(\"probe\",5,a,hs), GetMultiRealArray(c,0)",
      &err);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(err.kind, 2);
  EXPECT_EQ(err.name, "GetMultiRealArray");
  EXPECT_EQ(err.code, 4);
}

}  // namespace
}  // namespace lvx::test
