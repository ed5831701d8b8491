// VersionReader.
#include "module/version_reader.h"

#include <kerna.h>

#include "module/image_view.h"
#include "module/version_block.h"
#include "synlib/version.h"
#include "tables/frame.h"

namespace {

const char kRootQuery[] = "\\";
const char kFileVersionQuery[] = "\\StringFileInfo\\040904E4\\FileVersion";

// The file as stored on disk (PE/COFF).
constexpr std::uint64_t kPeOffsetField = 0x3C;   // e_lfanew
constexpr std::uint64_t kSectionCountField = 2;  // in the file header
constexpr std::uint64_t kOptionalSizeField = 16;
constexpr std::uint64_t kFileHeaderSize = 20;
constexpr std::uint64_t kSectionHeaderSize = 40;
constexpr std::uint64_t kVirtualAddressField = 12;  // in a section header
constexpr std::uint64_t kRawSizeField = 16;
constexpr std::uint64_t kRawPointerField = 20;

// The resource directory.
constexpr std::uint64_t kDirectoryHeaderSize = 16;
constexpr std::uint64_t kNamedCountField = 12;
constexpr std::uint64_t kIdCountField = 14;
constexpr std::uint64_t kDirectoryEntrySize = 8;
constexpr std::uint64_t kDataEntrySize = 16;
constexpr std::uint32_t kSubdirectory = 0x80000000;
constexpr std::uint32_t kTypeVersion = 16;  // RT_VERSION
constexpr std::uint32_t kVersionName = 1;
constexpr std::uint32_t kFixedInfoSignatureHigh = kFixedInfoSignature >> 16;
constexpr std::uint32_t kLengthUnset = 0xFFFF;
// A sound file makes the walk open three directories (types, names of
// type 16, languages of name 1); this leaves room for repeated entries.
constexpr unsigned kMaxDirectories = 16;

// The resource section: its raw data, cut to the file, and where it is
// loaded, for turning the data entries' addresses into offsets.
struct ResourceSection {
  ImageView data{nullptr, 0};
  std::uint32_t virtualAddress = 0;
};

// Finds the first section named ".rsrc" or "rsrc" (NUL-terminated within
// the eight bytes of the name) behind valid "MZ" and "PE" headers.
bool findResourceSection(const ImageView& file, ResourceSection* section) {
  std::uint32_t peOffset = 0;
  if (!file.matches(0, "MZ", 2) || !file.readDoubleWord(kPeOffsetField, &peOffset)) return false;
  if (!file.matches(peOffset, "PE\0\0", 4)) return false;
  const std::uint64_t fileHeader = std::uint64_t{peOffset} + 4;
  std::uint32_t sectionCount = 0;
  std::uint32_t optionalSize = 0;
  if (!file.readWord(fileHeader + kSectionCountField, &sectionCount) ||
      !file.readWord(fileHeader + kOptionalSizeField, &optionalSize)) {
    return false;
  }
  const std::uint64_t table = fileHeader + kFileHeaderSize + optionalSize;
  for (std::uint32_t i = 0; i < sectionCount; ++i) {
    const std::uint64_t header = table + i * kSectionHeaderSize;
    if (!file.contains(header, kSectionHeaderSize)) return false;
    if (!file.matches(header, ".rsrc", 6) && !file.matches(header, "rsrc", 5)) continue;
    std::uint32_t rawSize = 0;
    std::uint32_t rawPointer = 0;
    file.readDoubleWord(header + kVirtualAddressField, &section->virtualAddress);
    file.readDoubleWord(header + kRawSizeField, &rawSize);
    file.readDoubleWord(header + kRawPointerField, &rawPointer);
    // Raw data that the file doesn't hold whole is no resource section.
    if (!file.contains(rawPointer, rawSize)) return false;
    section->data = file.part(rawPointer, rawSize);
    return true;
  }
  return false;
}

// The ID entries of one resource directory.
struct Directory {
  std::uint64_t firstIdEntry = 0;
  std::uint32_t idCount = 0;
};

// Walks resource directories inside the section's data only. Each
// directory is opened at most once, and the entries read in all add up to
// no more than the section has room for, so directories that point back
// at themselves or at each other end the walk.
class DirectoryWalk {
 public:
  explicit DirectoryWalk(const ImageView& resources)
      : resources(resources), entriesLeft(resources.size() / kDirectoryEntrySize) {}

  // The directory at `offset`: false when it was opened before, or its
  // header or any of its entries lie outside the section.
  bool open(std::uint64_t offset, Directory* directory) {
    for (unsigned i = 0; i < openedCount; ++i) {
      if (opened[i] == offset) return false;
    }
    if (openedCount == kMaxDirectories) return false;
    std::uint32_t namedCount = 0;
    std::uint32_t idCount = 0;
    if (!resources.readWord(offset + kNamedCountField, &namedCount) ||
        !resources.readWord(offset + kIdCountField, &idCount)) {
      return false;
    }
    const std::uint64_t entries = offset + kDirectoryHeaderSize;
    if (!resources.contains(entries, (std::uint64_t{namedCount} + idCount) * kDirectoryEntrySize)) {
      return false;
    }
    opened[openedCount++] = offset;
    directory->firstIdEntry = entries + namedCount * kDirectoryEntrySize;
    directory->idCount = idCount;
    return true;
  }

  // The directory that an entry's OffsetToData `target` names, as open
  // gives it; false also when `target` names a data entry instead.
  bool openSubdirectory(std::uint32_t target, Directory* directory) {
    return (target & kSubdirectory) != 0 && open(target & ~kSubdirectory, directory);
  }

  // ID entry `index` of `directory`: its ID and its OffsetToData. false
  // when the walk has read as many entries as the section can hold.
  bool readEntry(const Directory& directory, std::uint32_t index, std::uint32_t* id,
                 std::uint32_t* target) {
    if (entriesLeft == 0) return false;
    --entriesLeft;
    const std::uint64_t entry = directory.firstIdEntry + index * kDirectoryEntrySize;
    return resources.readDoubleWord(entry, id) && resources.readDoubleWord(entry + 4, target);
  }

 private:
  ImageView resources;
  std::uint64_t entriesLeft;
  std::uint64_t opened[kMaxDirectories] = {};
  unsigned openedCount = 0;
};

enum class BlockScan { found, noValue, broken };

// The version block that data entry `dataEntry` (an offset into the
// section) describes: its fixed info's two file-version words, when it has
// a value of four bytes or more. The block must lie inside the section,
// and its wLength inside the data entry's size.
BlockScan scanVersionBlock(const ResourceSection& section, std::uint32_t dataEntry,
                           std::uint32_t* versionMS, std::uint32_t* versionLS) {
  std::uint32_t address = 0;
  std::uint32_t size = 0;
  if (!section.data.contains(dataEntry, kDataEntrySize)) return BlockScan::broken;
  section.data.readDoubleWord(dataEntry, &address);
  section.data.readDoubleWord(dataEntry + 4, &size);
  if (address < section.virtualAddress) return BlockScan::broken;
  const std::uint64_t start = address - section.virtualAddress;
  if (!section.data.contains(start, size)) return BlockScan::broken;
  const ImageView block = section.data.part(start, size);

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
      mappingHandle(nullptr) {}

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
// failed GetFileVersionInfoA leaves the numbers and keeps the block until
// the destructor; a fixed info with the right signature but major and
// minor 0 sets all four numbers even when no "FileVersion" text follows.
bool VersionReader::readFileVersion(const char* fileName) {
  DWORD unused = 0;
  const DWORD size = GetFileVersionInfoSizeA(fileName, &unused);
  if (size == 0) return false;
  gramFree(versionData);  // a reader reads once; a second call must not leak the first block
  versionData = gramAlloc(size);
  if (versionData == nullptr) return false;
  if (GetFileVersionInfoA(fileName, 0, size, versionData) == 0) return false;

  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueA(versionData, kRootQuery, &value, &length) != 0 && value != nullptr &&
      length >= sizeof(VS_FIXEDFILEINFO)) {
    const VS_FIXEDFILEINFO* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    if (fixed->dwSignature == kFixedInfoSignature) {
      takeFileVersion(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
      if (major != 0 || minor != 0) return true;
    }
  }
  value = nullptr;
  if (VerQueryValueA(versionData, kFileVersionQuery, &value, &length) == 0 || value == nullptr) {
    return false;
  }
  intlSscanNumeric(static_cast<const char*>(value), "%d.%d.%d", &major, &minor, &build);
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
  HANDLE file = CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) {
    CloseHandle(file);
    return false;
  }
  void* base = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  if (base == nullptr) {
    CloseHandle(mapping);
    CloseHandle(file);
    return false;
  }
  fileHandle = file;
  mappingHandle = mapping;
  view = base;
  return true;
}

bool VersionReader::unmapFile() {
  if (view == nullptr) return false;
  UnmapViewOfFile(view);
  CloseHandle(mappingHandle);
  CloseHandle(fileHandle);
  view = nullptr;
  mappingHandle = nullptr;
  fileHandle = nullptr;
  return true;
}

bool VersionReader::readMappedVersion() {
  if (view == nullptr) return false;
  return readImageVersion(view, queryViewSize(fileHandle, mappingHandle, view));
}

// Numbers set from a 0x0409 entry stay set when a later 0x1409 entry
// turns out broken.
bool VersionReader::readImageVersion(const void* image, std::uint64_t size) {
  const ImageView file(image, size);
  ResourceSection section;
  if (!findResourceSection(file, &section)) return false;
  DirectoryWalk walk(section.data);
  Directory types;
  if (!walk.open(0, &types)) return false;

  bool result = false;
  for (std::uint32_t t = 0; t < types.idCount; ++t) {
    std::uint32_t type = 0;
    std::uint32_t typeTarget = 0;
    if (!walk.readEntry(types, t, &type, &typeTarget)) return false;
    if (type < kTypeVersion) continue;
    if (type > kTypeVersion) break;
    Directory names;
    if (!walk.openSubdirectory(typeTarget, &names)) return false;
    for (std::uint32_t n = 0; n < names.idCount; ++n) {
      std::uint32_t name = 0;
      std::uint32_t nameTarget = 0;
      if (!walk.readEntry(names, n, &name, &nameTarget)) return false;
      if (name != kVersionName) break;
      Directory languages;
      if (!walk.openSubdirectory(nameTarget, &languages)) return false;
      for (std::uint32_t l = 0; l < languages.idCount; ++l) {
        std::uint32_t language = 0;
        std::uint32_t dataEntry = 0;
        if (!walk.readEntry(languages, l, &language, &dataEntry)) return false;
        if (language > kLanguageEnglishNz) break;
        if (language != kLanguageEnglishUs && language != kLanguageEnglishNz) continue;
        if ((dataEntry & kSubdirectory) != 0) return false;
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
