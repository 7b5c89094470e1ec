// What a host writes to its output: the three result printers, compile-error lines
// and the text the module compiler and the libraries send through DllMessage.
//
// The printers' formats are those of the editor's output window: an integer result is
// "\r\ni: " and the decimal value; a real one "\r\n" and the value with 16 significant
// digits; a complex one "\r\nc: ", the real part and, when the imaginary part is not 0,
// "+" if it is positive, the imaginary part and "i".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "lumvex_dll.h"
#include "lvx/host/current.h"

namespace lvx::host {

std::string intResultText(int32_t value);
std::string realResultText(double value);
std::string complexResultText(Complex value);

// The message of a compile result code ("" for a code without one).
const char* compileMessage(int32_t code) noexcept;
// The output line of a failed compile: "\r\n编译错误：" + message + "\r\n".
std::string compileErrorText(int32_t code);
// The output of a failed compile of `source` with the error at bytes begin..end
// (inclusive): the line above and, when the error is a function of an extension library
// the program did not load, the hint that names the library, then "\r\n"
// (libraryHint).
std::string compileErrorText(int32_t code, std::string_view source, int32_t begin, int32_t end);

// A host's output. The engine's callbacks carry no context, so one HostOutput at a time
// is the process's output: the one constructed last and still alive. Its printers and
// its DllMessage hand every text to the sink, in order.
class HostOutput {
 public:
  using Sink = std::function<void(const char* text)>;

  explicit HostOutput(Sink sink);
  ~HostOutput();
  HostOutput(const HostOutput&) = delete;
  HostOutput& operator=(const HostOutput&) = delete;

  // The callbacks to pass to ExeModule and to insert as DllMessage.
  static LvxOutInt intPrinter();
  static LvxOutReal realPrinter();
  static LvxOutComplex complexPrinter();
  static LvxDllMessage message();

  // Hands `text` to the sink of the current output (nothing when there is none).
  static void write(const char* text);

 private:
  Sink sink_;
  Current<HostOutput> current_{this};
};

}  // namespace lvx::host
