// What synlib asks of the system it runs on, in its own words: a dozen
// primitives, each implemented once per system (platform/win32 with the
// Windows calls, platform/posix directly). Nothing here names a system
// type; nothing above this folder includes a system header. Internal to
// synlib.
#ifndef SYNLIB_SRC_PLATFORM_SYSTEM_H
#define SYNLIB_SRC_PLATFORM_SYSTEM_H

#include <cstdint>

// --- Symbols ---

// Raises the continuable software exception `code`, with no flags and no
// arguments. Returns only when a handler lets execution go on; with none
// that does, the process stops.
void raiseTrap(std::uint32_t code);
// Whether `ch` is an upper-case letter under the system's single-byte
// character rules (A to Z at least).
bool isUpperChar(char ch);
// The lower-case form of the single character `ch` under the same rules.
char lowerChar(char ch);

// --- The module ---

// Stands for a loaded module: the instance handle that the system gives
// the entry routine, or (where there is none) any address inside it.
typedef void* ModuleHandle;

// The reasons the system calls the entry routine for.
enum ModuleEvent : std::uint32_t {
  kProcessDetach = 0,
  kProcessAttach = 1,
  kThreadAttach = 2,
  kThreadDetach = 3,
};

// The library's entry routine, defined by the module services and called
// by each system's entry into the library: once for process attach when
// the library is loaded. Answers true for every event.
bool enterModule(ModuleHandle module, std::uint32_t event);

// Asks the system not to call the entry routine for threads that start and
// end; nothing where it never does.
void disableThreadNotifications(ModuleHandle module);

// Writes the full path of the file that holds `module` (null: the running
// program) into `path`, `size` characters with the NUL. Answers the path's
// length; a path that doesn't fit is cut to size - 1 characters and `size`
// is answered. 0 when there is no such file or `size` is 0.
std::uint32_t getModulePath(ModuleHandle module, char* path, std::uint32_t size);

// --- Version blocks ---

// The bytes that readVersionBlock needs for the version-information block
// of file `fileName` (more than the block itself: room for the texts that
// queryVersionText gives out); 0 when the file has none.
std::uint32_t getVersionBlockSize(const char* fileName);
// Copies that block into `block`, `size` bytes as getVersionBlockSize
// answered. false when there is none or it doesn't fit.
bool readVersionBlock(const char* fileName, std::uint32_t size, void* block);

// The parts of a block's fixed file info that synlib reads.
struct FixedVersion {
  std::uint32_t signature;
  std::uint32_t fileVersionMS;
  std::uint32_t fileVersionLS;
};
// The fixed file info of a block that readVersionBlock filled; false when
// the block has none (or one shorter than its 52 bytes).
bool queryFixedVersion(const void* block, FixedVersion* fixed);
// The text at `path` ("\StringFileInfo\<table>\<key>", keys compared
// without regard to ASCII case) of a block that readVersionBlock filled, as
// a NUL-terminated single-byte text inside the block; null when it has no
// such text.
const char* queryVersionText(void* block, const char* path);

// --- Read-only file views ---

// A whole file mapped read-only. `file` and `mapping` are the system's
// handles behind the view, where the system has them.
struct FileView {
  const void* base = nullptr;  // null when nothing is mapped
  std::uint64_t size = 0;      // every read through the view stays below it
  void* file = nullptr;
  void* mapping = nullptr;
};
// Maps the whole file `fileName` read-only into `view`; false, holding
// nothing and leaving `view` as it was, when the file can't be opened or
// mapped (an empty file can't).
bool mapView(const char* fileName, FileView* view);
// Releases what mapView gave and empties `view`.
void unmapView(FileView* view);

#endif
