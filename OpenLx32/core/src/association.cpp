// Registering ".olx" files.
#include "lvx/openlx/association.h"

#include "lvx/openlx/texts.h"
#include "lvx/platform/msgbox.h"
#include "lvx/platform/regstore.h"

namespace lvx::openlx {

bool ensureOlxAssociation(const std::string& program) {
  platform::RegistryStore store;
  if (store.keyExists(".olx")) return true;
  auto fail = [](const char* message) {
    platform::messageBox(nullptr, message, text::kCaption, platform::MB_OK);
    return false;
  };
  if (!store.writeDefault(".olx", "olxfile") || !store.writeDefault(".olx\\ini", "")) {
    return fail(text::kAssociationFailedBang);
  }
  if (!store.writeDefault("olxfile\\Shell\\Open\\Command", program + " %1")) {
    return fail(text::kAssociationFailedDot);
  }
  if (!store.writeDefault("olxfile\\DefaultIcon", program + ",1")) {
    return fail(text::kAssociationFailedBang);
  }
  if (store.keyExists(kOlxCancelledKey)) store.deleteKey(kOlxCancelledKey);
  return true;
}

}  // namespace lvx::openlx
