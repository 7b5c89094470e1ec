// The association of workspace files (".olx") with the editor, in the registry store.
#pragma once

#include <string>

namespace lvx::openlx {

// When ".olx" is not registered: ".olx" = "olxfile", ".olx\ini" = "" (the default
// workspace slot), "olxfile\Shell\Open\Command" = `program` + " %1" and
// "olxfile\DefaultIcon" = `program` + ",1". An existing ".olx" is left as it is (so an
// association the user cancelled comes back at the next start without a file). False,
// after the message, when a write fails.
bool ensureOlxAssociation(const std::string& program);

}  // namespace lvx::openlx
