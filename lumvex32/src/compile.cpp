// The compile entry points. The translation passes are not in place yet: after the
// module-lock test and the pending-run-error test every source is refused at its
// first byte.
#include "compile.h"

#include "engine.h"
#include "modules.h"

namespace lvx {

int32_t compileExpression(int /*kind*/, const char* /*source*/, int32_t module, void** handleInOut,
                          int32_t* /*paraMaxOut*/, void** /*paraOut*/, int32_t* errBegin,
                          int32_t* errEnd) {
  auto owner = handleInOut ? reinterpret_cast<LvxOwnerFunction>(*handleInOut) : nullptr;
  if (errBegin) *errBegin = 0;
  if (errEnd) *errEnd = 0;
  if (!moduleLockTestPasses(module, owner)) return kCompileLockRefused;
  if (runErrorPending()) return kCompileRunErrorPending;
  return kCompileBadCharacter;
}

ExprRecord* resolveCalledName(const char* /*name*/, int32_t /*kind*/, void* /*hCall*/) {
  return nullptr;
}

}  // namespace lvx
