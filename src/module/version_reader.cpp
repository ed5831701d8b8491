// VersionReader.
#include "module/version_reader.h"

#include <kerna.h>

#include "module/version_block.h"
#include "platform/image_view.h"
#include "platform/pe_resources.h"
#include "platform/system.h"
#include "synlib/version.h"
#include "tables/heap.h"

namespace {

const char kFileVersionQuery[] = "\\StringFileInfo\\040904E4\\FileVersion";

constexpr std::uint32_t kFixedInfoSignatureHigh = kFixedInfoSignature >> 16;
constexpr std::uint32_t kLengthUnset = 0xFFFF;

enum class BlockScan { found, noValue, broken };

// The version block that data entry `dataEntry` (an offset into the
// section) describes: its fixed info's two file-version words, when it has
// a value of four bytes or more. The block must lie inside the section,
// and its wLength inside the data entry's size.
BlockScan scanVersionBlock(const ResourceSection& section, std::uint32_t dataEntry,
                           std::uint32_t* versionMS, std::uint32_t* versionLS) {
  ImageView block(nullptr, 0);
  if (!readResourceData(section, dataEntry, &block)) return BlockScan::broken;
  const std::uint64_t size = block.size();

  std::uint32_t length = 0;
  std::uint32_t valueLength = 0;
  if (!block.readWord(0, &length) || !block.readWord(2, &valueLength)) return BlockScan::broken;
  if (length == kLengthUnset || valueLength == kLengthUnset || length > size) {
    return BlockScan::broken;
  }
  if (valueLength < 4) return BlockScan::noValue;
  const ImageView node = block.part(0, length);
  for (std::uint64_t word = kNodeHeaderSize;; word += 2) {
    std::uint32_t value = 0;
    if (!node.readWord(word, &value)) return BlockScan::broken;
    if (value != kFixedInfoSignatureHigh) continue;
    const std::uint64_t fixedInfo = word - 2;
    if (!node.readDoubleWord(fixedInfo + 8, versionMS) ||
        !node.readDoubleWord(fixedInfo + 12, versionLS)) {
      return BlockScan::broken;
    }
    return BlockScan::found;
  }
}

}  // namespace

VersionReader::VersionReader()
    : revision(0),
      major(0),
      minor(0),
      build(0),
      versionData(nullptr),
      view(nullptr),
      fileHandle(nullptr),
      mappingHandle(nullptr),
      viewSize(0) {}

VersionReader::~VersionReader() { gramFree(versionData); }

void* VersionReader::operator new(std::size_t size) noexcept {
  return gramAlloc(static_cast<unsigned int>(size));
}

void VersionReader::operator delete(void* memory) noexcept { gramFree(memory); }

void VersionReader::takeFileVersion(std::uint32_t versionMS, std::uint32_t versionLS) {
  major = static_cast<std::int32_t>(versionMS >> 16);
  minor = static_cast<std::int32_t>(versionMS & 0xFFFF);
  build = static_cast<std::int32_t>(versionLS >> 16);
  revision = static_cast<std::int32_t>(versionLS & 0xFFFF);
}

// Where it stops: a size of 0 leaves the numbers and holds no block; a
// block that can't be read leaves the numbers and keeps the block until
// the destructor; a fixed info with the right signature but major and
// minor 0 sets all four numbers even when no "FileVersion" text follows.
bool VersionReader::readFileVersion(const char* fileName) {
  const std::uint32_t size = getVersionBlockSize(fileName);
  if (size == 0) return false;
  gramFree(versionData);  // a reader reads once; a second call must not leak the first block
  versionData = gramAlloc(size);
  if (versionData == nullptr) return false;
  if (!readVersionBlock(fileName, size, versionData)) return false;

  FixedVersion fixed;
  if (queryFixedVersion(versionData, &fixed) && fixed.signature == kFixedInfoSignature) {
    takeFileVersion(fixed.fileVersionMS, fixed.fileVersionLS);
    if (major != 0 || minor != 0) return true;
  }
  const char* text = queryVersionText(versionData, kFileVersionQuery);
  if (text == nullptr) return false;
  intlSscanNumeric(text, "%d.%d.%d", &major, &minor, &build);
  return true;
}

bool VersionReader::readDllVersion(const char* libraryName) {
  DllDesc library(libraryName, true);  // released on every path
  if (library.library == nullptr) return false;
  void* function = library.library->getMethod("DllGetVersion", true);
  if (function == nullptr) return false;
  SynlibVersionInfo info = {};
  info.cbSize = sizeof info;  // the part of DLLVERSIONINFO that is used
  if (reinterpret_cast<SynlibGetVersionProc>(function)(&info) < 0) return false;
  major = static_cast<std::int32_t>(info.dwMajorVersion);
  minor = static_cast<std::int32_t>(info.dwMinorVersion);
  build = static_cast<std::int32_t>(info.dwBuildNumber);
  revision = static_cast<std::int32_t>(info.dwPlatformID);
  return true;
}

bool VersionReader::readVersion(const char* name) {
  return readDllVersion(name) || readFileVersion(name);
}

bool VersionReader::mapFile(const char* fileName) {
  if (view != nullptr) return false;  // one mapping at a time
  FileView mapped;
  if (!mapView(fileName, &mapped)) return false;
  view = const_cast<void*>(mapped.base);
  viewSize = mapped.size;
  fileHandle = mapped.file;
  mappingHandle = mapped.mapping;
  return true;
}

bool VersionReader::unmapFile() {
  if (view == nullptr) return false;
  FileView mapped;
  mapped.base = view;
  mapped.size = viewSize;
  mapped.file = fileHandle;
  mapped.mapping = mappingHandle;
  unmapView(&mapped);
  view = nullptr;
  viewSize = 0;
  mappingHandle = nullptr;
  fileHandle = nullptr;
  return true;
}

bool VersionReader::readMappedVersion() {
  if (view == nullptr) return false;
  return readImageVersion(view, viewSize);
}

// Numbers set from a 0x0409 entry stay set when a later 0x1409 entry
// turns out broken.
bool VersionReader::readImageVersion(const void* image, std::uint64_t size) {
  const ImageView file(image, size);
  ResourceSection section;
  if (!findResourceSection(file, &section)) return false;
  ResourceWalk walk(section.data);
  ResourceDirectory types;
  if (!walk.open(0, &types)) return false;

  bool result = false;
  for (std::uint32_t t = 0; t < types.idCount; ++t) {
    std::uint32_t type = 0;
    std::uint32_t typeTarget = 0;
    if (!walk.readEntry(types, t, &type, &typeTarget)) return false;
    if (type < kResourceTypeVersion) continue;
    if (type > kResourceTypeVersion) break;
    ResourceDirectory names;
    if (!walk.openSubdirectory(typeTarget, &names)) return false;
    for (std::uint32_t n = 0; n < names.idCount; ++n) {
      std::uint32_t name = 0;
      std::uint32_t nameTarget = 0;
      if (!walk.readEntry(names, n, &name, &nameTarget)) return false;
      if (name != kResourceVersionName) break;
      ResourceDirectory languages;
      if (!walk.openSubdirectory(nameTarget, &languages)) return false;
      for (std::uint32_t l = 0; l < languages.idCount; ++l) {
        std::uint32_t language = 0;
        std::uint32_t dataEntry = 0;
        if (!walk.readEntry(languages, l, &language, &dataEntry)) return false;
        if (language > kLanguageEnglishNz) break;
        if (language != kLanguageEnglishUs && language != kLanguageEnglishNz) continue;
        if ((dataEntry & kResourceSubdirectory) != 0) return false;
        std::uint32_t versionMS = 0;
        std::uint32_t versionLS = 0;
        switch (scanVersionBlock(section, dataEntry, &versionMS, &versionLS)) {
          case BlockScan::broken:
            return false;
          case BlockScan::found:
            takeFileVersion(versionMS, versionLS);
            result = true;
            break;
          case BlockScan::noValue:
            break;
        }
        if (language == kLanguageEnglishNz) return result;
      }
    }
  }
  return result;
}
