// Version blocks on POSIX systems, read directly from the file: an ELF
// file (this library among them) carries its block in the section
// ".rsrc_version", a PE file in its version resource (type 16, name 1, its
// first language), found by the one walker of PE resources. The file is
// read through a view of its own length, so every offset it gives is
// checked before it is followed.
//
// The block is handed out in a buffer of twice its length: queryVersionText
// writes a text's single-byte form at the text's own offset in the second
// half, where UTF-16 texts of the first half never overlap, nor run past.
#include <cstdint>
#include <cstring>

#include "platform/image_view.h"
#include "platform/pe_resources.h"
#include "platform/system.h"
#include "platform/version_format.h"

namespace {

const char kVersionSection[] = ".rsrc_version";

// ELF: the section named ".rsrc_version", found through the section header
// table and its string table (little-endian files of either class).
bool findElfBlock(const ImageView& file, ImageView* block) {
  if (!file.matches(0,
                    "\x7f"
                    "ELF",
                    4) ||
      !file.contains(0, 6))
    return false;
  const unsigned char* ident = file.at(0);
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
    if (section.type == kNoBits || section.name > names.size ||
        names.size - section.name < sizeof kVersionSection ||
        !file.matches(names.offset + section.name, kVersionSection, sizeof kVersionSection)) {
      continue;
    }
    if (section.offset > file.size() || section.size > file.size() - section.offset) return false;
    *block = file.part(section.offset, section.size);
    return true;
  }
  return false;
}

// The block in `file`, cut to its wLength, which must hold at least a
// node header and fit the place it was found in.
bool findBlock(const ImageView& file, ImageView* block) {
  ImageView place(nullptr, 0);
  if (!findElfBlock(file, &place) && !findVersionResource(file, &place)) return false;
  std::uint32_t length = 0;
  if (!place.readWord(0, &length)) return false;
  if (length < kNodeHeaderSize || length > place.size()) return false;
  *block = place.part(0, length);
  return true;
}

// The file `fileName`, viewed for as long as it lives.
class MappedFile {
 public:
  explicit MappedFile(const char* fileName) { mapView(fileName, &view); }
  ~MappedFile() { unmapView(&view); }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  ImageView bytes() const { return ImageView(view.base, view.size); }

 private:
  FileView view;
};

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

// Walks `path`, one child per part, from the root node of the block at
// `block`; false when a part names no child.
bool findNode(const void* block, const char* path, Node* node) {
  std::uint32_t blockLength = 0;
  ImageView(block, 2).readWord(0, &blockLength);
  const ImageView bytes(block, blockLength);
  if (!readNode(bytes, 0, blockLength, node)) return false;
  const char* part = path;
  for (;;) {
    while (*part == '\\') ++part;
    if (*part == '\0') return true;
    std::uint64_t partLength = 0;
    while (part[partLength] != '\0' && part[partLength] != '\\') ++partLength;
    Node child;
    bool found = false;
    for (std::uint64_t at = node->children; at < node->end; at = alignUp(child.end)) {
      if (!readNode(bytes, at, node->end, &child)) return false;
      if (keyIs(bytes, child, part, partLength)) {
        found = true;
        break;
      }
    }
    if (!found) return false;
    *node = child;
    part += partLength;
  }
}

}  // namespace

std::uint32_t getVersionBlockSize(const char* fileName) {
  MappedFile file(fileName);
  ImageView block(nullptr, 0);
  if (!findBlock(file.bytes(), &block)) return 0;
  return static_cast<std::uint32_t>(2 * block.size());
}

bool readVersionBlock(const char* fileName, std::uint32_t size, void* block) {
  if (block == nullptr) return false;
  MappedFile file(fileName);
  ImageView found(nullptr, 0);
  if (!findBlock(file.bytes(), &found) || size < 2 * found.size()) return false;
  unsigned char* bytes = static_cast<unsigned char*>(block);
  std::memcpy(bytes, found.at(0), found.size());
  std::memset(bytes + found.size(), 0, size - found.size());
  return true;
}

bool queryFixedVersion(const void* block, FixedVersion* fixed) {
  if (block == nullptr) return false;
  Node root;
  if (!findNode(block, "", &root) || root.type == kTextNode || root.valueLength < kFixedInfoSize ||
      root.value + root.valueLength > root.end) {
    return false;
  }
  const ImageView value(static_cast<const unsigned char*>(block) + root.value, kFixedInfoSize);
  value.readDoubleWord(0, &fixed->signature);
  value.readDoubleWord(8, &fixed->fileVersionMS);
  value.readDoubleWord(12, &fixed->fileVersionLS);
  return true;
}

const char* queryVersionText(void* block, const char* path) {
  if (block == nullptr || path == nullptr) return nullptr;
  Node node;
  if (!findNode(block, path, &node) || node.type != kTextNode) return nullptr;
  std::uint32_t blockLength = 0;
  ImageView(block, 2).readWord(0, &blockLength);
  const ImageView bytes(block, blockLength);
  static const char kEmpty[] = "";
  if (node.value + 2 > node.end) return kEmpty;  // a text node without a value
  char* text = static_cast<char*>(block) + blockLength + node.value;
  // Units beyond one byte become '?'.
  std::uint64_t count = 0;
  for (std::uint64_t at = node.value; at + 2 <= node.end; at += 2) {
    std::uint32_t unit = 0;
    bytes.readWord(at, &unit);
    if (unit == 0) break;
    text[count++] = unit < 0x100 ? static_cast<char>(unit) : '?';
  }
  text[count] = '\0';
  return text;
}
