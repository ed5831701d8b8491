// The resource directory of a PE file.
#include "platform/pe_resources.h"

namespace {

// The file as stored on disk (PE/COFF).
constexpr std::uint64_t kPeOffsetField = 0x3C;   // e_lfanew
constexpr std::uint64_t kSectionCountField = 2;  // in the file header
constexpr std::uint64_t kOptionalSizeField = 16;
constexpr std::uint64_t kFileHeaderSize = 20;
constexpr std::uint64_t kSectionHeaderSize = 40;
constexpr std::uint64_t kVirtualAddressField = 12;  // in a section header
constexpr std::uint64_t kRawSizeField = 16;
constexpr std::uint64_t kRawPointerField = 20;

// A resource directory and a data entry.
constexpr std::uint64_t kDirectoryHeaderSize = 16;
constexpr std::uint64_t kNamedCountField = 12;
constexpr std::uint64_t kIdCountField = 14;
constexpr std::uint64_t kDataEntrySize = 16;

}  // namespace

// Checks each header field before using it to find the next. `section` may already hold a new
// virtualAddress when the raw data check fails, so callers use it only after true.
bool findResourceSection(const ImageView& file, ResourceSection* section) {
  std::uint32_t peOffset = 0;
  if (!file.matches(0, "MZ", 2) || !file.readDoubleWord(kPeOffsetField, &peOffset)) return false;
  if (!file.matches(peOffset, "PE\0\0", 4)) return false;
  // Widened to 64 bits before adding, so a peOffset near 0xFFFFFFFF can't wrap round to the start
  // of the file.
  const std::uint64_t fileHeader = std::uint64_t{peOffset} + 4;
  std::uint32_t sectionCount = 0;
  std::uint32_t optionalSize = 0;
  if (!file.readWord(fileHeader + kSectionCountField, &sectionCount) ||
      !file.readWord(fileHeader + kOptionalSizeField, &optionalSize)) {
    return false;
  }
  // The optional header's length comes from the file, as it varies. With peOffset 0x80 and
  // optionalSize 0xE0, the table starts at 0x84 + 0x14 + 0xE0 = 0x178.
  const std::uint64_t table = fileHeader + kFileHeaderSize + optionalSize;
  for (std::uint32_t i = 0; i < sectionCount; ++i) {
    const std::uint64_t header = table + i * kSectionHeaderSize;
    // Covers the three field reads below, which is why their results are ignored.
    if (!file.contains(header, kSectionHeaderSize)) return false;
    // The counts 6 and 5 take in the terminating NUL, so a name such as ".rsrc1" doesn't match.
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

bool ResourceWalk::open(std::uint64_t offset, ResourceDirectory* directory) {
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
  // Named entries count here too, since they lie before the ID entries and push them back.
  if (!resources.contains(entries, (std::uint64_t{namedCount} + idCount) * kEntrySize)) {
    return false;
  }
  // Recorded only once every check has passed, so a failed open takes no slot.
  opened[openedCount++] = offset;
  // With offset 0 and two named entries, the ID entries start at 16 + 2 * 8 = 32.
  directory->firstIdEntry = entries + namedCount * kEntrySize;
  directory->idCount = idCount;
  return true;
}

bool ResourceWalk::readEntry(const ResourceDirectory& directory, std::uint32_t index,
                             std::uint32_t* id, std::uint32_t* target) {
  // One allowance serves all directories of the walk: a section of 4096 bytes permits 512 reads,
  // however often directories overlap.
  if (entriesLeft == 0) return false;
  --entriesLeft;
  // `index` isn't compared with idCount, so callers keep below it.
  const std::uint64_t entry = directory.firstIdEntry + index * kEntrySize;
  return resources.readDoubleWord(entry, id) && resources.readDoubleWord(entry + 4, target);
}

bool readResourceData(const ResourceSection& section, std::uint32_t dataEntry, ImageView* data) {
  std::uint32_t address = 0;
  std::uint32_t size = 0;
  if (!section.data.contains(dataEntry, kDataEntrySize)) return false;
  section.data.readDoubleWord(dataEntry, &address);
  section.data.readDoubleWord(dataEntry + 4, &size);
  // The subtraction is unsigned and would wrap for a lower address. Address 0x5060 in a section at
  // 0x5000 gives offset 0x60.
  if (address < section.virtualAddress) return false;
  const std::uint64_t start = address - section.virtualAddress;
  if (!section.data.contains(start, size)) return false;
  *data = section.data.part(start, size);
  return true;
}

// `data` becomes a window on the bytes of `file`, not a copy, so those bytes must outlive it.
bool findVersionResource(const ImageView& file, ImageView* data) {
  ResourceSection section;
  if (!findResourceSection(file, &section)) return false;
  ResourceWalk walk(section.data);
  // The entry of ID `id` (any ID for 0) of `directory`: its OffsetToData.
  auto find = [&walk](const ResourceDirectory& directory, std::uint32_t id, std::uint32_t* target) {
    // Scans without relying on sorted IDs. `target` is overwritten by entries that don't match, so
    // it means something only after true.
    for (std::uint32_t i = 0; i < directory.idCount; ++i) {
      std::uint32_t entryId = 0;
      if (!walk.readEntry(directory, i, &entryId, target)) return false;
      if (id == 0 || entryId == id) return true;
    }
    return false;
  };
  ResourceDirectory types, names, languages;
  std::uint32_t namesTarget = 0, languagesTarget = 0, dataEntry = 0;
  // The order matters: each step uses what the one before it filled in, and && stops at the first
  // failure.
  return walk.open(0, &types) && find(types, kResourceTypeVersion, &namesTarget) &&
         walk.openSubdirectory(namesTarget, &names) &&
         find(names, kResourceVersionName, &languagesTarget) &&
         walk.openSubdirectory(languagesTarget, &languages) && find(languages, 0, &dataEntry) &&
         (dataEntry & kResourceSubdirectory) == 0 && readResourceData(section, dataEntry, data);
}
