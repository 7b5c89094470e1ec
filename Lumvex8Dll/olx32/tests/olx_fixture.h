// The utility library's test host: the shared library host with the module compiler
// (for the engine gate), the data-object library and olx32 started in that order.
#pragma once

#include "lvx/testing/library_host.h"
#include "lvx/toolkit/data_object.h"

namespace lvx::test {

class OlxFixture : public libtest::LibraryHost {
 protected:
  using Err = libtest::RunError;

  OlxFixture()
      : LibraryHost({.moduleCompiler = true, .dataObjects = true, .library = LVX_LIBRARY_SO}) {}

  // The parts of the data object whose handle `value` carries.
  static toolkit::Object objectAt(double value) {
    return toolkit::Object::at(toolkit::handleOf(value));
  }
};

}  // namespace lvx::test
