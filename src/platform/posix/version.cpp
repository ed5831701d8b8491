// The version-information calls with the Windows names and meaning.
//
// A file's version block is found in one of two places: an ELF file (this
// library among them) carries it in its section ".rsrc_version"; a PE file
// in its version resource, reached through the resource entry of its data
// directories. Files are read with pread, piece by piece, and every offset
// the file gives is checked against its length before it is followed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "module/image_view.h"
#include "module/version_block.h"
#include "system.h"

namespace {

const char kVersionSection[] = ".rsrc_version";

// A file opened for reading ranges of it; closes itself.
class FileBytes {
 public:
  explicit FileBytes(const char* fileName) {
    if (fileName == nullptr) return;
    descriptor = open(fileName, O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (descriptor >= 0 && fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
      length = static_cast<std::uint64_t>(status.st_size);
    }
  }
  ~FileBytes() {
    if (descriptor >= 0) close(descriptor);
  }
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  std::uint64_t size() const { return length; }

  // The `count` bytes at `offset`; false when any lies past the end.
  bool read(std::uint64_t offset, void* target, std::uint64_t count) const {
    if (offset > length || count > length - offset) return false;
    unsigned char* bytes = static_cast<unsigned char*>(target);
    std::uint64_t done = 0;
    while (done < count) {
      const ssize_t got =
          pread(descriptor, bytes + done, count - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += static_cast<std::uint64_t>(got);
    }
    return true;
  }
  bool readWord(std::uint64_t offset, std::uint32_t* value) const {
    return readNumber<2>(offset, value);
  }
  bool readDoubleWord(std::uint64_t offset, std::uint32_t* value) const {
    return readNumber<4>(offset, value);
  }
  bool readQuadWord(std::uint64_t offset, std::uint64_t* value) const {
    return readNumber<8>(offset, value);
  }

 private:
  // The little-endian number of `Count` bytes at `offset`.
  template <unsigned Count, typename Number>
  bool readNumber(std::uint64_t offset, Number* value) const {
    static_assert(Count <= sizeof(Number), "the number fits its variable");
    unsigned char bytes[Count];
    if (!read(offset, bytes, Count)) return false;
    Number result = 0;
    for (unsigned i = Count; i-- > 0;) result = static_cast<Number>((result << 8) | bytes[i]);
    *value = result;
    return true;
  }

  int descriptor = -1;
  std::uint64_t length = 0;
};

// Where a file's version block lies.
struct BlockPlace {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// ELF: the section named ".rsrc_version", found through the section header
// table and its string table (little-endian files of either class).
bool findElfBlock(const FileBytes& file, BlockPlace* place) {
  unsigned char ident[6];
  if (!file.read(0, ident, sizeof ident) || std::memcmp(ident,
                                                        "\x7f"
                                                        "ELF",
                                                        4) != 0)
    return false;
  const bool wide = ident[4] == 2;
  if ((ident[4] != 1 && !wide) || ident[5] != 1) return false;

  std::uint64_t tableOffset = 0;
  std::uint32_t entrySize = 0;
  std::uint32_t count = 0;
  std::uint32_t namesIndex = 0;
  std::uint32_t narrow = 0;
  const bool headerRead =
      wide ? file.readQuadWord(0x28, &tableOffset) && file.readWord(0x3A, &entrySize) &&
                 file.readWord(0x3C, &count) && file.readWord(0x3E, &namesIndex)
           : file.readDoubleWord(0x20, &narrow) && file.readWord(0x2E, &entrySize) &&
                 file.readWord(0x30, &count) && file.readWord(0x32, &namesIndex);
  if (!headerRead) return false;
  if (!wide) tableOffset = narrow;
  const std::uint32_t minimumEntry = wide ? 64 : 40;
  if (tableOffset == 0 || entrySize < minimumEntry) return false;

  // Reads the name offset, type, file offset, size and link of section i.
  struct Section {
    std::uint32_t name, type, link;
    std::uint64_t offset, size;
  };
  auto readSection = [&](std::uint64_t index, Section* section) {
    const std::uint64_t at = tableOffset + index * entrySize;
    if (wide) {
      return file.readDoubleWord(at, &section->name) &&
             file.readDoubleWord(at + 4, &section->type) &&
             file.readQuadWord(at + 0x18, &section->offset) &&
             file.readQuadWord(at + 0x20, &section->size) &&
             file.readDoubleWord(at + 0x28, &section->link);
    }
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    if (!file.readDoubleWord(at, &section->name) || !file.readDoubleWord(at + 4, &section->type) ||
        !file.readDoubleWord(at + 0x10, &offset) || !file.readDoubleWord(at + 0x14, &size) ||
        !file.readDoubleWord(at + 0x18, &section->link)) {
      return false;
    }
    section->offset = offset;
    section->size = size;
    return true;
  };

  // Counts and indexes too large for the header stand in section 0.
  constexpr std::uint32_t kExtendedIndex = 0xFFFF;
  constexpr std::uint32_t kNoBits = 8;
  Section first = {};
  if (!readSection(0, &first)) return false;
  std::uint64_t sections = count != 0 ? count : first.size;
  if (namesIndex == kExtendedIndex) namesIndex = first.link;
  if (sections > file.size() / entrySize) return false;  // a table longer than the file
  Section names = {};
  if (namesIndex >= sections || !readSection(namesIndex, &names)) return false;

  for (std::uint64_t i = 0; i < sections; ++i) {
    Section section = {};
    if (!readSection(i, &section)) return false;
    char name[sizeof kVersionSection];
    if (section.type == kNoBits || section.name > names.size ||
        names.size - section.name < sizeof name ||
        !file.read(names.offset + section.name, name, sizeof name) ||
        std::memcmp(name, kVersionSection, sizeof name) != 0) {
      continue;
    }
    if (section.offset > file.size() || section.size > file.size() - section.offset) return false;
    place->offset = section.offset;
    place->size = section.size;
    return true;
  }
  return false;
}

// PE: the resource of type 16, name 1 and its first language, through the
// resource entry of the data directories and the section table.
bool findPeBlock(const FileBytes& file, BlockPlace* place) {
  constexpr std::uint32_t kPe32 = 0x10B;
  constexpr std::uint32_t kPe32Plus = 0x20B;
  constexpr std::uint32_t kResourceDirectory = 2;
  constexpr std::uint32_t kSubdirectory = 0x80000000;

  char magic[4];
  std::uint32_t peOffset = 0;
  if (!file.read(0, magic, 2) || std::memcmp(magic, "MZ", 2) != 0 ||
      !file.readDoubleWord(0x3C, &peOffset) || !file.read(peOffset, magic, 4) ||
      std::memcmp(magic, "PE\0\0", 4) != 0) {
    return false;
  }
  const std::uint64_t fileHeader = std::uint64_t{peOffset} + 4;
  const std::uint64_t optional = fileHeader + 20;
  std::uint32_t sectionCount = 0;
  std::uint32_t optionalSize = 0;
  std::uint32_t optionalMagic = 0;
  if (!file.readWord(fileHeader + 2, &sectionCount) ||
      !file.readWord(fileHeader + 16, &optionalSize) || !file.readWord(optional, &optionalMagic)) {
    return false;
  }
  if (optionalMagic != kPe32 && optionalMagic != kPe32Plus) return false;
  const std::uint64_t countField = optionalMagic == kPe32 ? 92 : 108;
  std::uint32_t directoryCount = 0;
  if (!file.readDoubleWord(optional + countField, &directoryCount) ||
      directoryCount <= kResourceDirectory) {
    return false;
  }
  const std::uint64_t resourceEntry = optional + countField + 4 + kResourceDirectory * 8;
  if (resourceEntry + 8 > optional + optionalSize) return false;
  std::uint32_t resourceAddress = 0;
  if (!file.readDoubleWord(resourceEntry, &resourceAddress) || resourceAddress == 0) return false;

  // The file offset of the loaded address `address`, and how many bytes
  // of its section's raw data follow it there.
  const std::uint64_t sectionTable = optional + optionalSize;
  auto locate = [&](std::uint32_t address, std::uint64_t* offset, std::uint64_t* room) {
    for (std::uint32_t i = 0; i < sectionCount; ++i) {
      const std::uint64_t header = sectionTable + std::uint64_t{i} * 40;
      std::uint32_t virtualSize = 0, virtualAddress = 0, rawSize = 0, rawPointer = 0;
      if (!file.readDoubleWord(header + 8, &virtualSize) ||
          !file.readDoubleWord(header + 12, &virtualAddress) ||
          !file.readDoubleWord(header + 16, &rawSize) ||
          !file.readDoubleWord(header + 20, &rawPointer)) {
        return false;
      }
      if (address < virtualAddress || address - virtualAddress >= rawSize) continue;
      const std::uint64_t end = std::uint64_t{rawPointer} + rawSize;
      *offset = std::uint64_t{rawPointer} + (address - virtualAddress);
      *room = (end < file.size() ? end : file.size()) - (*offset < end ? *offset : end);
      return *offset <= file.size();
    }
    return false;
  };

  std::uint64_t root = 0;
  std::uint64_t rootRoom = 0;
  if (!locate(resourceAddress, &root, &rootRoom)) return false;
  // The entry with ID `id` (or the first ID entry, for id 0) of the
  // directory at `directory` (an offset from the root): its OffsetToData.
  auto findEntry = [&](std::uint32_t directory, std::uint32_t id, std::uint32_t* target) {
    std::uint32_t named = 0, ids = 0;
    if (std::uint64_t{directory} + 16 > rootRoom || !file.readWord(root + directory + 12, &named) ||
        !file.readWord(root + directory + 14, &ids)) {
      return false;
    }
    const std::uint64_t first = std::uint64_t{directory} + 16 + std::uint64_t{named} * 8;
    for (std::uint32_t i = 0; i < ids; ++i) {
      const std::uint64_t entry = first + std::uint64_t{i} * 8;
      std::uint32_t entryId = 0;
      if (entry + 8 > rootRoom || !file.readDoubleWord(root + entry, &entryId) ||
          !file.readDoubleWord(root + entry + 4, target)) {
        return false;
      }
      if (id == 0 || entryId == id) return true;
    }
    return false;
  };

  std::uint32_t names = 0, languages = 0, dataEntry = 0;
  if (!findEntry(0, 16, &names) || (names & kSubdirectory) == 0 ||
      !findEntry(names & ~kSubdirectory, 1, &languages) || (languages & kSubdirectory) == 0 ||
      !findEntry(languages & ~kSubdirectory, 0, &dataEntry) || (dataEntry & kSubdirectory) != 0 ||
      std::uint64_t{dataEntry} + 16 > rootRoom) {
    return false;
  }
  std::uint32_t dataAddress = 0, dataSize = 0;
  std::uint64_t data = 0, dataRoom = 0;
  if (!file.readDoubleWord(root + dataEntry, &dataAddress) ||
      !file.readDoubleWord(root + dataEntry + 4, &dataSize) ||
      !locate(dataAddress, &data, &dataRoom) || dataSize > dataRoom) {
    return false;
  }
  place->offset = data;
  place->size = dataSize;
  return true;
}

// The block of `fileName` and its length: its wLength, which must hold at
// least a node header and fit the place it was found in.
bool findBlock(const FileBytes& file, BlockPlace* place, std::uint32_t* blockLength) {
  if (!findElfBlock(file, place) && !findPeBlock(file, place)) return false;
  std::uint32_t length = 0;
  if (!file.readWord(place->offset, &length)) return false;
  if (length < kNodeHeaderSize || length > place->size) return false;
  *blockLength = length;
  return true;
}

// One node of a block that lies inside `block`.
struct Node {
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // start + wLength
  std::uint32_t valueLength = 0;
  std::uint32_t type = 0;
  std::uint64_t keyStart = 0;
  std::uint64_t keyUnits = 0;  // without the NUL
  std::uint64_t value = 0;     // offset of the value
  std::uint64_t children = 0;  // offset of the first child
};

std::uint64_t alignUp(std::uint64_t offset) { return (offset + 3) & ~std::uint64_t{3}; }

// Reads the node at `start`, which must end at or before `limit`.
bool readNode(const ImageView& block, std::uint64_t start, std::uint64_t limit, Node* node) {
  std::uint32_t length = 0;
  if (!block.readWord(start, &length) || !block.readWord(start + 2, &node->valueLength) ||
      !block.readWord(start + 4, &node->type) || length < kNodeHeaderSize ||
      start + length > limit) {
    return false;
  }
  node->start = start;
  node->end = start + length;
  node->keyStart = start + kNodeHeaderSize;
  std::uint64_t at = node->keyStart;
  for (;; at += 2) {
    std::uint32_t unit = 0;
    if (at + 2 > node->end || !block.readWord(at, &unit)) return false;
    if (unit == 0) break;
  }
  node->keyUnits = (at - node->keyStart) / 2;
  node->value = alignUp(at + 2);
  const std::uint64_t valueBytes =
      node->type == kTextNode ? std::uint64_t{node->valueLength} * 2 : node->valueLength;
  node->children = alignUp(node->value + valueBytes);
  return true;
}

// Whether the key of `node` equals the `count` characters at `name`,
// ignoring ASCII case.
bool keyIs(const ImageView& block, const Node& node, const char* name, std::uint64_t count) {
  if (node.keyUnits != count) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint32_t unit = 0;
    block.readWord(node.keyStart + 2 * i, &unit);
    unsigned char wanted = static_cast<unsigned char>(name[i]);
    if (unit >= 'A' && unit <= 'Z') unit += 'a' - 'A';
    if (wanted >= 'A' && wanted <= 'Z') wanted += 'a' - 'A';
    if (unit != wanted) return false;
  }
  return true;
}

}  // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle) {
  if (handle != nullptr) *handle = 0;
  FileBytes file(fileName);
  BlockPlace place;
  std::uint32_t length = 0;
  if (!findBlock(file, &place, &length)) return 0;
  return 2 * length;
}

BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD, DWORD size, LPVOID data) {
  if (data == nullptr) return FALSE;
  FileBytes file(fileName);
  BlockPlace place;
  std::uint32_t length = 0;
  if (!findBlock(file, &place, &length) || size < 2 * length) return FALSE;
  unsigned char* bytes = static_cast<unsigned char*>(data);
  if (!file.read(place.offset, bytes, length)) return FALSE;
  std::memset(bytes + length, 0, size - length);
  return TRUE;
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* value, PUINT length) {
  if (block == nullptr || subBlock == nullptr || value == nullptr) return FALSE;
  std::uint32_t blockLength = 0;
  ImageView(block, 2).readWord(0, &blockLength);
  const ImageView bytes(block, blockLength);
  Node node;
  if (!readNode(bytes, 0, blockLength, &node)) return FALSE;

  // Each part of the path names a child of the node reached so far.
  const char* part = subBlock;
  for (;;) {
    while (*part == '\\') ++part;
    if (*part == '\0') break;
    std::uint64_t partLength = 0;
    while (part[partLength] != '\0' && part[partLength] != '\\') ++partLength;
    Node child;
    bool found = false;
    for (std::uint64_t at = node.children; at < node.end; at = alignUp(child.end)) {
      if (!readNode(bytes, at, node.end, &child)) return FALSE;
      if (keyIs(bytes, child, part, partLength)) {
        found = true;
        break;
      }
    }
    if (!found) return FALSE;
    node = child;
    part += partLength;
  }

  if (node.type != kTextNode) {
    if (node.valueLength == 0 || !bytes.contains(node.value, node.valueLength) ||
        node.value + node.valueLength > node.end) {
      return FALSE;
    }
    *value = const_cast<unsigned char*>(bytes.at(node.value));
    if (length != nullptr) *length = node.valueLength;
    return TRUE;
  }
  static const char kEmpty[] = "";
  if (node.value + 2 > node.end) {
    *value = const_cast<char*>(kEmpty);
    if (length != nullptr) *length = 1;
    return TRUE;
  }
  // A text becomes single-byte at the same offset in the second half of
  // the buffer (its UTF-16 form needs twice the room, so texts never
  // overlap there, nor run past it); units beyond one byte become '?'.
  char* text = static_cast<char*>(const_cast<void*>(block)) + blockLength + node.value;
  std::uint64_t count = 0;
  for (std::uint64_t at = node.value; at + 2 <= node.end; at += 2) {
    std::uint32_t unit = 0;
    bytes.readWord(at, &unit);
    if (unit == 0) break;
    text[count++] = unit < 0x100 ? static_cast<char>(unit) : '?';
  }
  text[count] = '\0';
  *value = text;
  if (length != nullptr) *length = static_cast<UINT>(count + 1);
  return TRUE;
}
