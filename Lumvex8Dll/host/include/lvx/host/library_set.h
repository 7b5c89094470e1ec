// The extension libraries a host has loaded into its engine.
//
// A host (the editor or the auto-runner) owns one LibrarySet. Loading a library list
// (the body of a `#LOAD{...}` section) loads every library named in it, skips the ones
// already held and the module compiler, calls each new library's LumvexDll(hEngine, 1)
// and keeps the handles of those that accepted, in loading order. Freeing calls
// LumvexDll(hEngine, 0) on each of them from the last to the first and unloads it.
//
// The list: text from '<' to the next '>' is a comment (a '<' without a '>' ends the
// list); every text between a pair of double quotes is a library path, passed to the
// library loader as written (so a relative path is taken against the current
// directory); a quote without a closing quote ends the list. Inside quotes every
// character belongs to the path. A NUL byte ends the text.
//
// Every failure is reported in a message box without owner window and with an OK
// button; its text is the path as written and its caption names the host and the
// failure. The set never throws.
//
// A set is used by one thread at a time. The engine and the module compiler must stay
// loaded while it holds libraries: a host calls freeAll() before it frees the module
// compiler and the engine (the destructor frees whatever is still held).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lvx/platform/library.h"

namespace lvx::host {

// Which host the set serves: it decides the captions of the messages and what a new
// list does with the libraries already held.
enum class HostKind {
  Editor,      // captions "OpenLX：…"; a new list replaces the whole set; duplicates reported
  AutoRunner,  // captions "AutoMlx：…"; lists add to the set; duplicates skipped silently
};

// What loading a list does with the libraries already held.
enum class ListMode {
  Replace,  // free them all first
  Append,   // keep them; the list adds to them
};

class LibrarySet {
 public:
  using Handle = lvx::platform::LibraryHandle;

  // `engine` is the handle the loader returned for the engine library: every library
  // gets it in its LumvexDll calls. `moduleCompiler` is the module compiler's handle (or
  // null): naming it in a list is ignored like a library loaded twice.
  LibrarySet(HostKind host, Handle engine, Handle moduleCompiler) noexcept;
  ~LibrarySet();

  LibrarySet(const LibrarySet&) = delete;
  LibrarySet& operator=(const LibrarySet&) = delete;

  // Loads a library list the way this set's host does: the editor replaces the set, the
  // auto-runner adds to it.
  void loadList(std::string_view list) noexcept;
  void loadList(std::string_view list, ListMode mode) noexcept;

  // Loads the library list of a program file the way the auto-runner finds its
  // libraries: with `programDir` (the directory of the host program, beside which the
  // system's libraries are) current while they load, so that relative paths are taken
  // against it, and a bare name is looked for there before the system looks for it;
  // the current directory is restored afterwards. In the set's own mode.
  void loadProgramList(std::string_view list, const std::filesystem::path& programDir) noexcept;

  // The list the set was loaded from last, while it holds what that list loaded: set by
  // a list that replaced the set, emptied when the set is freed or a list is added to it.
  const std::string& list() const noexcept { return list_; }

  // Frees every library held, from the last loaded to the first.
  void freeAll() noexcept;

  int32_t count() const noexcept { return static_cast<int32_t>(handles_.size()); }
  // The handles of the libraries held, in loading order.
  const std::vector<Handle>& handles() const noexcept { return handles_; }
  HostKind host() const noexcept { return host_; }

 private:
  void loadOne(const std::string& path);
  // Loads the library of one path of a list.
  Handle open(const std::string& path);
  bool holds(Handle lib) const noexcept;

  HostKind host_;
  Handle engine_;
  Handle moduleCompiler_;
  std::vector<Handle> handles_;
  std::string list_;
  bool inProgramDir_ = false;  // a program's list is being loaded
};

// The paths a library list names, in order, as written (the rules above).
std::vector<std::string> libraryPaths(std::string_view list);

}  // namespace lvx::host
