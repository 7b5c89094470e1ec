// The result printers and the compile-error line.
#include "lvx/host/results.h"

#include <utility>

#include "lvx/host/library_functions.h"
#include "lvx/host/texts.h"
#include "lvx/toolkit/number.h"

namespace lvx::host {
namespace {

void LVX_CALL printInt(int32_t v) {
  HostOutput::write(intResultText(v).c_str());
}
void LVX_CALL printReal(double v) {
  HostOutput::write(realResultText(v).c_str());
}
void LVX_CALL printComplex(Complex z) {
  HostOutput::write(complexResultText(z).c_str());
}
void LVX_CALL dllMessage(const char* text) {
  if (text) HostOutput::write(text);
}

}  // namespace

std::string intResultText(int32_t value) {
  return "\r\ni: " + std::to_string(value);
}

std::string realResultText(double value) {
  return "\r\n" + toolkit::formatNumber(value);
}

std::string complexResultText(Complex value) {
  return "\r\nc: " + toolkit::formatComplex(value);
}

const char* compileMessage(int32_t code) noexcept {
  return LvxCompileMessage(code);
}

std::string compileErrorText(int32_t code) {
  return std::string(text::kCompileErrorPrefix) + compileMessage(code) + "\r\n";
}

std::string compileErrorText(int32_t code, std::string_view source, int32_t begin, int32_t end) {
  std::string lines = compileErrorText(code);
  const LibraryHint hint = libraryHint(code, source, begin, end);
  if (!hint.empty()) lines += hint.text + "\r\n";
  return lines;
}

HostOutput::HostOutput(Sink sink) : sink_(std::move(sink)) {}

HostOutput::~HostOutput() = default;

LvxOutInt HostOutput::intPrinter() {
  return &printInt;
}
LvxOutReal HostOutput::realPrinter() {
  return &printReal;
}
LvxOutComplex HostOutput::complexPrinter() {
  return &printComplex;
}
LvxDllMessage HostOutput::message() {
  return &dllMessage;
}

void HostOutput::write(const char* text) {
  HostOutput* output = Current<HostOutput>::get();
  if (output && output->sink_) output->sink_(text);
}

}  // namespace lvx::host
