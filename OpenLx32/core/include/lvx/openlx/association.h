// The association of workspace files (".olx") with the editor, in the registry store.
#pragma once

#include <string>

namespace lvx::openlx {

// Left in the registry store when the user cancels the association (command 65) and
// removed when it is made again: a start with a file argument while it stands ends with
// "注册表操作失败！" (the default-workspace slot is gone), whereas a store that never held
// the association (a first start with a file) starts without a default workspace.
inline constexpr const char* kOlxCancelledKey = "OpenLX\\AssociationCancelled";

// When ".olx" is not registered: ".olx" = "olxfile", ".olx\ini" = "" (the default
// workspace slot), "olxfile\Shell\Open\Command" = `program` + " %1" and
// "olxfile\DefaultIcon" = `program` + ",1". An existing ".olx" is left as it is (so an
// association the user cancelled comes back at the next start without a file). False,
// after the message, when a write fails.
bool ensureOlxAssociation(const std::string& program);

}  // namespace lvx::openlx
