// Loading and deleting the blocks of description files.
#include "lvx/openlx/description_files.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

#include "lvx/host/source_file.h"
#include "lvx/openlx/description_scan.h"
#include "lvx/platform/msgbox.h"
#include "lvx/toolkit/arguments.h"

namespace fs = std::filesystem;

namespace lvx::openlx {
namespace {

// Visits the file names of the arguments in order; the first argument that is no
// string of the calling expression records the run error of `function` and ends it.
template <class Visit>
void forEachFile(const dll::Engine& e, const char* function, int32_t m, const double* args,
                 void* hCall, const Visit& visit) {
  char* strings = nullptr;
  int32_t length = 0;
  e.GetForStr(hCall, &strings, &length);
  for (int32_t i = 0; i <= m; ++i) {
    const double offset = std::trunc(args[i]);
    if (!strings || !(offset >= 0) || !(offset < length)) {
      toolkit::fail(e, LVX_ERR_REAL, function, 1, hCall);
      return;
    }
    visit(strings + static_cast<int32_t>(offset));
  }
}

// The whole file; an empty file is an empty text.
bool readWhole(const char* name, std::string* text) {
  if (host::readSourceFile(name, text)) return true;
  std::error_code ec;
  if (fs::is_regular_file(name, ec) && fs::file_size(name, ec) == 0 && !ec) {
    text->clear();
    return true;
  }
  return false;
}

// Reads a file as the editor's file loader does: an unreadable one gets its box.
bool readFile(const char* name, const EditorWindows& windows, std::string* text) {
  if (readWhole(name, text)) return true;
  platform::messageBox(windows.owner(), name, text::kReadFileFailedCaption, platform::MB_OK);
  return false;
}

}  // namespace

double loadDescriptions(const dll::Engine& e, LvxUseLumvex gate, const EditorWindows& windows,
                        const DescriptionKind& kind, int32_t m, const double* args, void* hCall) {
  const dll::OutputScope writing(gate);
  forEachFile(e, kind.loadName, m, args, hCall, [&](const char* file) {
    std::string text;
    if (!readFile(file, windows, &text)) return;
    scanDescriptionBlocks(text, [&](std::string_view name, std::string_view body) {
      char* copy = copyText(body);
      if (!copy) {
        platform::messageBox(windows.owner(), text::kOutOfMemory, text::kCaption, platform::MB_OK);
        return false;
      }
      const std::string key(name);
      void* existing = nullptr;
      if (e.InsertKey(key.data(), static_cast<int32_t>(key.size()), kind.keyType, copy,
                      textDestructor(), &existing) == 0) {
        return true;
      }
      textDestructor()(copy);
      return platform::messageBox(windows.owner(), kind.refused, key.c_str(), platform::MB_YESNO) ==
             platform::IDYES;
    });
  });
  return 0;
}

double unloadDescriptions(const dll::Engine& e, const DescriptionKind& kind, int32_t m,
                          const double* args, void* hCall) {
  // Unloading shows nothing: an unreadable file is passed over.
  forEachFile(e, kind.unloadName, m, args, hCall, [&](const char* file) {
    std::string text;
    if (!readWhole(file, &text)) return;
    scanDescriptionBlocks(text, [&](std::string_view name, std::string_view) {
      e.DeletePrivateKey(name.data(), static_cast<int32_t>(name.size()), kind.keyType,
                         textDestructor());
      return true;
    });
  });
  return 0;
}

}  // namespace lvx::openlx
