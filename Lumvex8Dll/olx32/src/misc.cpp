// Timing, output, number formatting, message boxes, current directory, starting
// programs, and the integer bit operations.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "lvx/platform/msgbox.h"
#include "lvx/platform/shell.h"
#include "olx.h"

namespace lvx::olx {
namespace {

constexpr int32_t kMaxGcvtDigits = 22;

// An argument taken as a 32-bit integer: the fraction dropped, values beyond the range
// saturated, NaN the most negative value (which no string offset or count accepts).
int32_t toInt32(double v) {
  if (std::isnan(v)) return std::numeric_limits<int32_t>::min();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(v);
}

// Writes x with the result digits through the host's output.
void outNumber(double x) {
  char* buffer = state().buffer;
  formatNumber(x, toolkit::kResultDigits, buffer, sizeof state().buffer);
  output(engine(), buffer);
}

// Folds `op` over the arguments of an integer function that needs at least one.
template <typename Op>
int32_t fold(int32_t m, const int32_t* x, void* hCall, const char* name, Op op) {
  if (m < 0) {
    fail(engine(), LVX_ERR_INT, name, 1, hCall);
    return 0;
  }
  int32_t r = x[0];
  for (int32_t i = 1; i <= m; ++i)
    r = op(r, x[i]);
  return r;
}

}  // namespace

// ---- timing ----

LVX_OLX_REAL(SetRunTime) {
  (void)m;
  (void)x;
  (void)hCall;
  state().stopwatch = clockMs();
  return 0;
}

LVX_OLX_REAL(GetRunTime) {
  (void)m;
  (void)x;
  (void)hCall;
  return static_cast<double>(clockMs() - state().stopwatch) / 1000.0;
}

// ---- output and formatting ----

LVX_OLX_REAL(gcvtReal) {
  (void)m;
  static constexpr const char* kName = "gcvt";
  Object s{};
  if (!dataTypes().string(x[2], &s)) {
    fail(engine(), LVX_ERR_REAL, kName, 1, hCall);
    return 0;
  }
  if (s.dimensions() != 1) {
    fail(engine(), LVX_ERR_REAL, kName, 2, hCall);
    return 0;
  }
  const double d = x[1];
  if (!(d >= 1 && d < kMaxGcvtDigits + 1)) {
    fail(engine(), LVX_ERR_REAL, kName, 3, hCall);
    return 0;
  }
  const int digits = static_cast<int>(d);
  // The longest text: sign, digits, point, "e+308" and the terminating zero.
  if (s.elements() <= digits + 8) {
    fail(engine(), LVX_ERR_REAL, kName, 4, hCall);
    return 0;
  }
  formatNumber(x[0], digits, s.bytes(), static_cast<std::size_t>(s.elements()));
  return 0;
}

LVX_OLX_REAL(outReal) {
  (void)m;
  (void)hCall;
  outNumber(x[0]);
  return x[0];
}

// A count that is NaN writes nothing, like one below 1.
LVX_OLX_REAL(OutRealArray) {
  static constexpr const char* kName = "OutRealArray";
  if (m < 0 || m > 1) {
    fail(engine(), LVX_ERR_REAL, kName, 1, hCall);
    return 0;
  }
  Object a{};
  if (!dataTypes().realArray(x[0], &a)) {
    fail(engine(), LVX_ERR_REAL, kName, 2, hCall);
    return 0;
  }
  int64_t n = a.elements();
  if (m == 1) {
    if (!(x[1] >= 1)) return 0;
    if (x[1] < static_cast<double>(n)) n = static_cast<int64_t>(x[1]);
  }
  char* buffer = state().buffer;
  for (int64_t i = 0; i < n; ++i) {
    formatNumber(a.reals()[i], toolkit::kResultDigits, buffer, sizeof state().buffer - 2);
    std::strcat(buffer, "  ");
    output(engine(), buffer);
  }
  return 0;
}

LVX_OLX_REAL(CountPara) {
  (void)x;
  (void)hCall;
  return m + 1;
}

LVX_OLX_REAL(GetRealForParaNum) {
  (void)m;
  static constexpr const char* kName = "GetRealForParaNum";
  RealExpr f;
  if (const toolkit::NamedReal failure = toolkit::namedReal(engine(), hCall, x[0], &f)) {
    fail(engine(), LVX_ERR_REAL, kName, failure, hCall);
    return 0;
  }
  return f.paraMax + 1;
}

// ---- message boxes ----

// The owner given in the four-argument form is a window handle of the Win32 world; we
// have no window handles, so every box is shown without an owner (null), as the
// shorter forms do when no window has the focus.
LVX_OLX_INT(MessageBoxInt) {
  static constexpr const char* kName = "MessageBox";
  if (m < 1 || m > 3) {
    fail(engine(), LVX_ERR_INT, kName, 1, hCall);
    return 0;
  }
  const int32_t first = m == 3 ? 1 : 0;  // the text's argument
  const char* text = stringArg(engine(), hCall, x[first]);
  const char* caption = stringArg(engine(), hCall, x[first + 1]);
  if (!text || !caption) {
    fail(engine(), LVX_ERR_INT, kName, 2, hCall);
    return 0;
  }
  const unsigned type = m >= 2 ? static_cast<unsigned>(x[m]) : platform::MB_OK;
  const LvxUseLumvex useLumvex = state().useLumvex;
  if (useLumvex) useLumvex(LVX_GATE_OUTPUT_BEGINS);
  const int answer = platform::messageBox(nullptr, text, caption, type);
  if (useLumvex) useLumvex(LVX_GATE_OUTPUT_ENDS);
  return answer;
}

LVX_OLX_REAL(MessageBoxReal) {
  int32_t args[4] = {0, 0, 0, 0};
  for (int32_t i = 0; i <= m && i < 4; ++i)
    args[i] = toInt32(x[i]);
  return MessageBoxInt(m, args, hCall);
}

// ---- system ----

LVX_OLX_REAL(SetPath) {
  (void)m;
  const char* dir = stringArg(engine(), hCall, x[0]);
  if (!dir) {
    fail(engine(), LVX_ERR_REAL, "SetPath", 1, hCall);
    return 0;
  }
  if (!*dir) return 0;
  return platform::setCurrentDirectory(dir) ? 1 : 0;
}

LVX_OLX_REAL(ShellExecute) {
  (void)m;
  const char* texts[4];
  for (int i = 0; i < 4; ++i) {
    texts[i] = stringArg(engine(), hCall, x[i]);
    if (!texts[i]) {
      fail(engine(), LVX_ERR_REAL, "ShellExecute", 1, hCall);
      return 0;
    }
  }
  try {
    return platform::shellExecute(texts[0], texts[1], texts[2], texts[3],
                                  static_cast<int>(toInt32(x[4])));
  } catch (const std::bad_alloc&) {
    return 8;  // out of memory, as the shell reports it
  }
}

// ---- integer functions ----

LVX_OLX_INT(outInt) {
  (void)m;
  (void)hCall;
  char text[16];
  std::snprintf(text, sizeof text, "%" PRId32, x[0]);
  output(engine(), text);
  return x[0];
}

LVX_OLX_INT(orInt) {
  return fold(m, x, hCall, "or", [](int32_t a, int32_t b) { return a | b; });
}

LVX_OLX_INT(andInt) {
  return fold(m, x, hCall, "and", [](int32_t a, int32_t b) { return a & b; });
}

LVX_OLX_INT(xorInt) {
  return fold(m, x, hCall, "xor", [](int32_t a, int32_t b) { return a ^ b; });
}

LVX_OLX_INT(notInt) {
  (void)m;
  (void)hCall;
  return ~x[0];
}

// Shift counts are taken modulo 32 (a negative count too: -1 shifts by 31).
LVX_OLX_INT(shlInt) {
  (void)m;
  (void)hCall;
  return static_cast<int32_t>(static_cast<uint32_t>(x[0]) << (x[1] & 31));
}

LVX_OLX_INT(shrInt) {
  (void)m;
  (void)hCall;
  return x[0] >> (x[1] & 31);
}

// ---- complex ----

Complex LVX_CALL outComplex(int32_t m, Complex* x, void* hCall) {
  (void)m;
  (void)hCall;
  const Complex z = x[0];
  // Two numbers of at most 23 characters, the sign, "i" and the terminating zero.
  char text[64];
  toolkit::formatComplex(z, toolkit::kResultDigits, text, sizeof text);
  output(engine(), text);
  return z;
}

}  // namespace lvx::olx
