// KERNA: the platform library that synlib imports as a separate module.
// It provides a private heap, name comparison, number scanning and the
// lookup of functions in other libraries. Callers rely only on the results
// stated here; how the heap manages its memory is the library's own affair.
//
// Nothing here starts threads or takes locks: a heap, a descriptor and the
// objects they hand out are used from one thread at a time.
#ifndef KERNA_H
#define KERNA_H

#include <cstddef>

#if defined(_WIN32)
#if defined(KERNA_BUILD)
#define KERNA_API __declspec(dllexport)
#elif defined(KERNA_STATIC)
#define KERNA_API
#else
#define KERNA_API __declspec(dllimport)
#endif
#else
#define KERNA_API __attribute__((visibility("default")))
#endif

struct KerHeapInfo;

// A private heap. Memory from alloc goes back with free on the same heap,
// which keeps it for reuse; kerDestroyHeap returns everything the heap
// holds to the system at once. The heap takes its memory from the system
// directly, not from malloc, so a leak checker doesn't count what a program
// keeps on it for its whole run.
class KERNA_API XHeap {
 public:
  // Fresh memory of at least `size` bytes, aligned to 16 bytes (enough for
  // any object), or null when none can be had. Every call answers a distinct
  // block, size 0 included. Sizes of 2 GiB and more answer null. With `zero`
  // true the memory is cleared; otherwise its content is undefined.
  void* alloc(unsigned int size, bool zero);
  // Up to `count` blocks of `size` bytes in `blocks`, exactly those that
  // `count` calls of alloc(size, false) would answer, in the same order,
  // for the price of one call: for callers that make many objects of one
  // size at a time. Answers how many it stored, fewer than `count` only
  // when memory ran out (the blocks stored are then the caller's all the
  // same).
  unsigned int allocBlocks(unsigned int size, unsigned int count, void** blocks);
  // Takes back memory from alloc on this heap; null is accepted and ignored.
  // Memory from elsewhere, or freed twice, is a fault that goes undetected.
  void free(void* memory);

  // Heaps are made by kerCreateHeap only; copying one would hand out the
  // same blocks twice, so it is withheld.
  XHeap(const XHeap&) = delete;
  XHeap& operator=(const XHeap&) = delete;

 private:
  friend XHeap* kerCreateHeap(unsigned int, unsigned int, const char*, unsigned int);
  friend void kerDestroyHeap(XHeap*);
  friend void kerGetHeapInfo(const XHeap*, KerHeapInfo*);
  XHeap() = default;
  ~XHeap() = default;
  struct State;
  State* state = nullptr;
};

// A new private heap, or null when the system can't supply one. `flags` and
// `initialSize` are hints that the heap may ignore (0 means none); a
// nonzero `maximumSize` caps the bytes the heap takes from the system, after
// which alloc answers null. `name` names the heap for diagnostics, may be
// null and is not kept.
KERNA_API XHeap* kerCreateHeap(unsigned int flags, unsigned int initialSize, const char* name,
                               unsigned int maximumSize);
// Releases the heap and every block still allocated from it; null is ignored.
KERNA_API void kerDestroyHeap(XHeap* heap);

// What a heap holds at one moment, for tests and measurements.
struct KerHeapInfo {
  std::size_t systemBytes;  // taken from the system and not yet given back
  std::size_t blockBytes;   // in blocks handed out, each at its rounded size
  std::size_t liveBlocks;   // blocks handed out and not yet freed
};
// Fills `info` for `heap`; a null heap reads as empty.
KERNA_API void kerGetHeapInfo(const XHeap* heap, KerHeapInfo* info);
// The bytes that all heaps of the process hold from the system together.
KERNA_API std::size_t kerGetSystemBytes();

// 0 when the two NUL-terminated texts are equal byte for byte, else the
// difference of the first differing bytes taken as unsigned (like strcmp):
// negative when `left` sorts first. A null text compares as the empty one.
KERNA_API int intlStrcmpFixed(const char* left, const char* right);

// Scans `text` against `format`, which holds literal characters, "%%" for a
// literal '%' and "%d" conversions. A literal matches only itself (no
// white space is skipped); "%d" reads a decimal number with an optional
// sign and stores it through the next int pointer. Scanning stops at the
// first mismatch, at a number that does not fit 32 bits (which is not
// stored) or at any other conversion. Answers the count of numbers stored;
// the pointers past that count are not touched.
KERNA_API int intlSscanNumeric(const char* text, const char* format, ...);

// One loaded library. getMethod answers the address of an exported function.
class KERNA_API LibraryDesc {
 public:
  // The address of the exported function called `name`, or null when there
  // is none (or `name` is null). The library itself is searched first, then
  // the libraries it depends on, breadth-first. With `ownExportsOnly` true,
  // only an address within the library itself is taken: a function found
  // in a dependency, or an export that the library forwards to another
  // one, answers null.
  void* getMethod(const char* name, bool ownExportsOnly);

  LibraryDesc(const LibraryDesc&) = delete;  // owns a system handle
  LibraryDesc& operator=(const LibraryDesc&) = delete;

 private:
  friend class DllDesc;
  explicit LibraryDesc(void* handle) : handle(handle) {}
  ~LibraryDesc();
  void* handle;
};

// A descriptor of a library, loaded by name at construction and released at
// destruction. `library` is null when the library could not be loaded.
class KERNA_API DllDesc {
 public:
  // Loads `libraryName` (a path, or a name the system's search finds). With
  // `bindNow` true every symbol is bound at load, so a library with a missing
  // dependency fails here rather than at its first call (Windows always
  // binds at load). A null name loads nothing.
  DllDesc(const char* libraryName, bool bindNow);
  virtual ~DllDesc();

  // The descriptor owns a system handle: a copy would release it twice.
  DllDesc(const DllDesc&) = delete;
  DllDesc& operator=(const DllDesc&) = delete;

  LibraryDesc* library;  // first data member; null when loading failed

  // Whether the library was loaded.
  bool isLoaded() const { return library != nullptr; }
};

#endif
