// KERNA: the platform library that synlib imports as a separate module.
// It provides a private heap, name comparison, number scanning and the
// lookup of functions in other libraries. Callers rely only on the results
// stated here; how the heap manages its memory is the library's own affair.
#ifndef KERNA_H
#define KERNA_H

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

// A private heap. Memory from alloc goes back with free on the same heap;
// kerDestroyHeap returns everything the heap still holds at once.
class KERNA_API XHeap {
 public:
  // Fresh memory of at least `size` bytes, aligned for any object, or null
  // when none can be had. With `zero` true the memory is cleared.
  void* alloc(unsigned int size, bool zero);
  // Takes back memory from alloc on this heap; null is accepted and ignored.
  void free(void* memory);

  // Heaps are made by kerCreateHeap only; copying one would hand out the
  // same blocks twice, so it is withheld.
  XHeap(const XHeap&) = delete;
  XHeap& operator=(const XHeap&) = delete;

 private:
  friend XHeap* kerCreateHeap(unsigned int, unsigned int, const char*, unsigned int);
  friend void kerDestroyHeap(XHeap*);
  XHeap() = default;
  ~XHeap() = default;
  struct State;
  State* state = nullptr;
};

// A new private heap, or null when the system can't supply one. `flags`,
// `initialSize` and `maximumSize` are hints (0 means none); `name` names the
// heap for diagnostics and may be null.
KERNA_API XHeap* kerCreateHeap(unsigned int flags, unsigned int initialSize, const char* name,
                               unsigned int maximumSize);
// Releases the heap and every block still allocated from it; null is ignored.
KERNA_API void kerDestroyHeap(XHeap* heap);

// 0 when the two NUL-terminated texts are equal byte for byte, else the
// difference of the first differing bytes taken as unsigned (like strcmp).
KERNA_API int intlStrcmpFixed(const char* left, const char* right);

// Scans `text` against `format`, which holds literal characters and "%d"
// conversions only; each converted decimal number (optional sign) is stored
// through the next int pointer. Stops at the first mismatch or at a number
// that does not fit 32 bits. Answers the count of numbers stored.
KERNA_API int intlSscanNumeric(const char* text, const char* format, ...);

// One loaded library. getMethod answers the address of an exported function.
class KERNA_API LibraryDesc {
 public:
  // The address of the library's function called `name`, or null when the
  // library exports none. With `ownExportsOnly` true, a function that the
  // system finds in one of the library's dependencies instead of in the
  // library itself is not taken.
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
  // dependency fails here rather than at its first call.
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
