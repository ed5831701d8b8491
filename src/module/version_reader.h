// VersionReader: reads a four-part version number from a file's version
// resource, from another library's DllGetVersion, or from the resource
// directory of a file mapped into memory. Internal to synlib.
#ifndef SYNLIB_SRC_MODULE_VERSION_READER_H
#define SYNLIB_SRC_MODULE_VERSION_READER_H

#include <cstddef>
#include <cstdint>

// Language IDs of the version resource that the mapped walk takes: US
// English, then New Zealand English, whose numbers win.
constexpr std::uint32_t kLanguageEnglishUs = 0x0409;
constexpr std::uint32_t kLanguageEnglishNz = 0x1409;

// A reader holds at most one version block (from readFileVersion, released
// by the destructor) and at most one mapped file (from mapFile, released by
// unmapFile, which the owner calls before the reader goes). From a fixed
// file info the numbers are always taken the same way: major and minor are
// the high and low halves of dwFileVersionMS, build and revision those of
// dwFileVersionLS. One reader is used by one thread at a time.
class VersionReader {
 public:
  // All numbers 0, nothing held.
  VersionReader();
  // Releases the version block when one is held; does not unmap.
  virtual ~VersionReader();

  // The version resource of the file `fileName`, as the system reads
  // version blocks (platform/system.h): the fixed file info when its major or minor
  // is set, else the "FileVersion" text of the "040904E4" table scanned as
  // "%d.%d.%d" (revision then keeps the fixed info's, or 0). true when
  // numbers were read; on false the numbers are as the walk left them (see
  // the notes in the source).
  bool readFileVersion(const char* fileName);
  // The numbers that library `libraryName`'s own DllGetVersion answers (the
  // revision in dwPlatformID). false, numbers unchanged, when the library
  // can't be loaded, has no such function or answers a negative result.
  bool readDllVersion(const char* libraryName);
  // readDllVersion, and readFileVersion when that gives false.
  bool readVersion(const char* name);

  // Maps the whole file `fileName` read-only into `view`. false, holding
  // nothing, when it can't be opened or mapped (an empty file can't), or
  // when a file is mapped already.
  bool mapFile(const char* fileName);
  // Releases the mapping; false when nothing was mapped.
  bool unmapFile();
  // Walks the resource directory of the mapped file, as stored on disk, for
  // the fixed file info of the version resource (type 16, name 1) in
  // language 0x1409, else 0x0409. true when one was found. Every read stays
  // inside the view: an image whose offsets, counts or lengths point outside
  // it, or back into a directory already walked, answers false.
  bool readMappedVersion();
  // The same walk over `size` bytes of a file image at `image`.
  bool readImageVersion(const void* image, std::uint64_t size);

  // Readers live on the private heap; new answers null when it is
  // exhausted.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* memory) noexcept;

  // The owner of a block or a mapping is the one reader: copying is
  // withheld.
  VersionReader(const VersionReader&) = delete;
  VersionReader& operator=(const VersionReader&) = delete;

  std::int32_t revision;
  std::int32_t major;
  std::int32_t minor;
  std::int32_t build;
  void* versionData;       // from gramAlloc, owned; filled by readFileVersion
  void* view;              // base of the mapped file; null when nothing is mapped
  void* fileHandle;        // the file that mapFile opened, where the system has one
  void* mappingHandle;     // the mapping object that mapFile created, likewise
  std::uint64_t viewSize;  // the length of `view`, which every read stays below

 private:
  void takeFileVersion(std::uint32_t versionMS, std::uint32_t versionLS);
};

#endif
