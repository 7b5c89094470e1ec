// The run without a file argument: the association of ".alx" files with this program,
// kept in the registry store.
#include "lvx/platform/msgbox.h"
#include "lvx/platform/regstore.h"
#include "runner.h"
#include "texts.h"

namespace lvx::autorun {

void manageAssociation(const std::string& program) {
  platform::RegistryStore store;
  // The existing association always goes first.
  if (store.keyExists(".alx")) store.deleteKey(".alx");
  if (store.keyExists("alxfile")) {
    for (const char* key : {"alxfile\\Shell\\Open\\Command", "alxfile\\Shell\\Open",
                            "alxfile\\Shell", "alxfile\\DefaultIcon", "alxfile"}) {
      store.deleteKey(key);
    }
  }
  const int answer = platform::messageBox(nullptr, text::kAssociateQuestion, text::kCaption,
                                          platform::MB_YESNO | platform::MB_ICONQUESTION);
  if (answer != platform::IDYES) return;
  auto fail = [](const char* message) {
    platform::messageBox(nullptr, message, text::kCaption, platform::MB_OK);
  };
  if (!store.writeDefault(".alx", "alxfile")) {
    fail(text::kRegisterFailedBang);
    return;
  }
  if (!store.writeDefault("alxfile\\Shell\\Open\\Command", program + " %1")) {
    fail(text::kRegisterFailedDot);
  }
  if (!store.writeDefault("alxfile\\DefaultIcon", program + ",0")) {
    fail(text::kRegisterFailedBang);
  }
}

}  // namespace lvx::autorun
