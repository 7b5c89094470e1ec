// The editor's own keys in the engine: the two key types of its text tables (run-error
// descriptions -257, function help -258, key = function name, value = a heap copy of
// the text) and the two keys that tell the module compiler those types.
#pragma once

#include <cstdint>
#include <string_view>

#include "lumvex_dll.h"

namespace lvx::openlx {

inline constexpr int32_t kErrorTextKeyType = -257;
inline constexpr int32_t kHelpTextKeyType = -258;

// The delete function of both text types: frees a copy made by copyText. The types are
// locked to it, so only the editor inserts and deletes their keys.
LvxDestructor textDestructor() noexcept;

// A heap copy of `text`, zero-terminated, to store under one of the text types; null
// when memory runs out.
char* copyText(std::string_view text) noexcept;

// Publishes MLX_LockKeyErrStr (-257) and MLX_LockKeyRunInfo (-258), with a delete
// function that does nothing, and locks both text types to textDestructor(). Done
// before the module compiler starts: it reads the two keys when it starts.
void insertEditorKeys(const dll::Engine& e);

}  // namespace lvx::openlx
