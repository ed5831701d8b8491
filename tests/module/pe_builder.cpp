/*
 * Builds PE images in memory for the version tests and handles the files that carry them. A build
 * runs in two passes: buildPe first has buildTree lay out each section, which fixes its size, file
 * offset and load address, then allocates the zeroed image once and writes headers and contents at
 * those places. Offsets inside a tree count from the section's start, and buildPe turns them into
 * file offsets for the returned PeFile. versionBlock and versionFile sit on top and produce a
 * ready DLL image with version resources, which TempFile puts on disk for as long as the object
 * lives.
 */
#include "pe_builder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace {

constexpr std::size_t kPeHeader = 0x80;
constexpr std::size_t kFileHeaderSize = 20;
// 96 bytes of fixed fields plus 16 directories of 8 bytes: 96 + 128 = 224 = 0xE0.
constexpr std::size_t kOptionalHeaderSize = 0xE0;  // PE32 with 16 data directories
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kFileAlignment = 0x200;
constexpr std::uint32_t kSectionAlignment = 0x1000;
constexpr std::uint32_t kImageBase = 0x10000000;
// The top bit of an entry's second field says that the offset leads to another directory; without
// it the offset leads to a data entry. In the first field the same bit marks a name instead of a
// numeric ID.
constexpr std::uint32_t kSubdirectory = 0x80000000;

// Rounds up by integer division, so the alignment must not be zero but need not be a power of two.
// 456 with 0x200 gives 512, and 512 stays 512.
std::size_t alignUp(std::size_t value, std::size_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// The leaves are indexes into the section's resources, not copies, so a leaf keeps its
// caller-given number however it is grouped.
struct NameGroup {
  std::uint32_t name;
  std::vector<std::size_t> leaves;
};
struct TypeGroup {
  std::uint32_t type;
  std::vector<NameGroup> names;
};

// The resource tree of `section`, laid out from offset 0 of a section loaded
// at `address`: directories, then data entries, then the data.
struct Tree {
  // Offsets in the lists below count from the start of these bytes. Data entries and leaf data are
  // indexed like the section's resources, while directories follow the order of creation.
  Bytes bytes;
  std::vector<std::size_t> directories;
  std::vector<std::size_t> dataEntries;
  std::vector<std::size_t> leafData;
};

// Groups the leaves, assigns an offset to every structure, then writes them. One leaf without
// named types gives the root at 0, its name directory at 24, the language directory at 48, the
// data entry at 72 and the data at 88.
Tree buildTree(const SectionLayout& section, std::uint32_t address) {
  std::vector<TypeGroup> types;
  for (std::size_t i = 0; i < section.resources.size(); ++i) {
    const ResourceLeaf& leaf = section.resources[i];
    // Looked up afresh for each leaf, because a push_back may move the groups and leave an older
    // pointer dangling. Groups keep the order of first appearance: types 16, 3, 16 become 16 with
    // leaves 0 and 2, then 3 with leaf 1.
    TypeGroup* type = nullptr;
    for (TypeGroup& t : types) {
      if (t.type == leaf.type) type = &t;
    }
    if (type == nullptr) {
      types.push_back({leaf.type, {}});
      type = &types.back();
    }
    NameGroup* name = nullptr;
    for (NameGroup& n : type->names) {
      if (n.name == leaf.name) name = &n;
    }
    if (name == nullptr) {
      type->names.push_back({leaf.name, {}});
      name = &type->names.back();
    }
    name->leaves.push_back(i);
  }

  Tree tree;
  // A directory is a 16-byte head followed by 8 bytes per entry. The counts are already known
  // here, so each offset can be fixed before anything is written and parents can point forward to
  // their children.
  std::size_t at = 16 + 8 * (section.namedTypes + types.size());
  std::vector<std::size_t> nameDirectories;
  std::vector<std::vector<std::size_t>> languageDirectories;
  tree.directories.push_back(0);
  for (const TypeGroup& type : types) {
    nameDirectories.push_back(at);
    tree.directories.push_back(at);
    at += 16 + 8 * type.names.size();
    languageDirectories.emplace_back();
    for (const NameGroup& name : type.names) {
      languageDirectories.back().push_back(at);
      tree.directories.push_back(at);
      at += 16 + 8 * name.leaves.size();
    }
  }
  tree.dataEntries.resize(section.resources.size());
  for (std::size_t i = 0; i < section.resources.size(); ++i) {
    tree.dataEntries[i] = at;
    at += 16;
  }
  tree.leafData.resize(section.resources.size());
  for (std::size_t i = 0; i < section.resources.size(); ++i) {
    // Each leaf's data starts on an 8-byte boundary; the gap before it stays zero and is not part
    // of the size recorded for the leaf.
    at = alignUp(at, 8);
    tree.leafData[i] = at;
    at += section.resources[i].data.size();
  }
  // The size must be final here, since the put functions overwrite bytes and never extend the
  // vector. Fields not written later, such as a directory's time stamp or a data entry's code
  // page, stay zero.
  tree.bytes.assign(at, 0);
  Bytes& b = tree.bytes;

  auto directory = [&](std::size_t offset, unsigned named, std::size_t ids) {
    putWord(b, offset + 12, named);
    putWord(b, offset + 14, static_cast<std::uint32_t>(ids));
  };
  directory(0, section.namedTypes, types.size());
  // Named entries have to precede the ID entries in a directory, so the ID entries of the root
  // start after them. Both fields get 0xFFFFFFF0, far beyond the section.
  for (unsigned i = 0; i < section.namedTypes; ++i) {
    putDoubleWord(b, 16 + 8 * i, kSubdirectory | 0x7FFFFFF0);
    putDoubleWord(b, 16 + 8 * i + 4, kSubdirectory | 0x7FFFFFF0);
  }
  for (std::size_t t = 0; t < types.size(); ++t) {
    const std::size_t rootEntry = 16 + 8 * (section.namedTypes + t);
    putDoubleWord(b, rootEntry, types[t].type);
    putDoubleWord(b, rootEntry + 4, kSubdirectory | static_cast<std::uint32_t>(nameDirectories[t]));
    directory(nameDirectories[t], 0, types[t].names.size());
    for (std::size_t n = 0; n < types[t].names.size(); ++n) {
      const NameGroup& name = types[t].names[n];
      const std::size_t nameEntry = nameDirectories[t] + 16 + 8 * n;
      const std::size_t languages = languageDirectories[t][n];
      putDoubleWord(b, nameEntry, name.name);
      putDoubleWord(b, nameEntry + 4, kSubdirectory | static_cast<std::uint32_t>(languages));
      directory(languages, 0, name.leaves.size());
      for (std::size_t l = 0; l < name.leaves.size(); ++l) {
        const std::size_t leaf = name.leaves[l];
        putDoubleWord(b, languages + 16 + 8 * l, section.resources[leaf].language);
        putDoubleWord(b, languages + 16 + 8 * l + 4,
                      static_cast<std::uint32_t>(tree.dataEntries[leaf]));
      }
    }
  }
  for (std::size_t i = 0; i < section.resources.size(); ++i) {
    // Unlike the directory offsets, which are relative to the section, a data entry holds an
    // address relative to the image base. Hence the section's load address is added: data at 88 in
    // a section at 0x2000 is stored as 0x2058.
    putDoubleWord(b, tree.dataEntries[i], address + static_cast<std::uint32_t>(tree.leafData[i]));
    putDoubleWord(b, tree.dataEntries[i] + 4,
                  static_cast<std::uint32_t>(section.resources[i].data.size()));
    std::copy(section.resources[i].data.begin(), section.resources[i].data.end(),
              b.begin() + static_cast<std::ptrdiff_t>(tree.leafData[i]));
  }
  return tree;
}

}  // namespace

// Stores the low 16 bits, low byte first, and drops the rest. Access goes through at(), so a
// position past the end throws std::out_of_range.
void putWord(Bytes& bytes, std::size_t at, std::uint32_t value) {
  bytes.at(at) = static_cast<unsigned char>(value & 0xFF);
  bytes.at(at + 1) = static_cast<unsigned char>((value >> 8) & 0xFF);
}

void putDoubleWord(Bytes& bytes, std::size_t at, std::uint32_t value) {
  putWord(bytes, at, value & 0xFFFF);
  putWord(bytes, at + 2, value >> 16);
}

std::uint32_t getWord(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes.at(at)) |
         (static_cast<std::uint32_t>(bytes.at(at + 1)) << 8);
}

std::uint32_t getDoubleWord(const Bytes& bytes, std::size_t at) {
  return getWord(bytes, at) | (getWord(bytes, at + 2) << 16);
}

PeFile buildPe(const std::vector<SectionLayout>& sections) {
  PeFile file;
  file.peHeader = kPeHeader;
  file.sectionTable = kPeHeader + 4 + kFileHeaderSize + kOptionalHeaderSize;
  // With one to three sections the table ends by 496, so the headers fill 0x200 bytes; a fourth
  // takes it to 536 and the headers to 0x400.
  const std::size_t headersEnd =
      alignUp(file.sectionTable + kSectionHeaderSize * sections.size(), kFileAlignment);

  std::vector<Tree> trees;
  std::vector<std::size_t> rawSizes;
  std::size_t raw = headersEnd;
  std::uint32_t address = kSectionAlignment;
  // One past the last index stands for no resource section; each section with resources overwrites
  // it, so the last one wins.
  std::size_t resourceSection = sections.size();
  for (std::size_t i = 0; i < sections.size(); ++i) {
    file.sectionRaw.push_back(raw);
    file.sectionAddress.push_back(address);
    trees.push_back(buildTree(sections[i], address));
    // Replaces the bare root directory that buildTree makes even without leaves, named entries
    // included.
    if (sections[i].resources.empty())
      trees.back().bytes.assign(kFileAlignment, 0);
    else
      resourceSection = i;
    const std::size_t size = trees.back().bytes.size();
    rawSizes.push_back(alignUp(size, kFileAlignment));
    raw += rawSizes.back();
    // File offset and load address advance by different alignments, so they drift apart. After a
    // first section of 0x200 bytes, the second lies at 0x400 in the file but at 0x2000 in memory.
    address += static_cast<std::uint32_t>(alignUp(size, kSectionAlignment));
  }

  Bytes& b = file.bytes;
  b.assign(raw, 0);
  b[0] = 'M';
  b[1] = 'Z';
  putDoubleWord(b, 0x3C, static_cast<std::uint32_t>(kPeHeader));
  b[kPeHeader] = 'P';
  b[kPeHeader + 1] = 'E';
  const std::size_t fileHeader = kPeHeader + 4;
  putWord(b, fileHeader, 0x14C);  // i386
  putWord(b, fileHeader + 2, static_cast<std::uint32_t>(sections.size()));
  putWord(b, fileHeader + 16, static_cast<std::uint32_t>(kOptionalHeaderSize));
  putWord(b, fileHeader + 18, 0x2102);  // executable image, 32-bit, DLL
  const std::size_t optional = fileHeader + kFileHeaderSize;
  putWord(b, optional, 0x10B);                         // PE32
  putDoubleWord(b, optional + 20, kSectionAlignment);  // BaseOfCode
  putDoubleWord(b, optional + 24, kSectionAlignment);  // BaseOfData
  putDoubleWord(b, optional + 28, kImageBase);
  putDoubleWord(b, optional + 32, kSectionAlignment);
  putDoubleWord(b, optional + 36, static_cast<std::uint32_t>(kFileAlignment));
  putWord(b, optional + 40, 4);              // operating system version
  putWord(b, optional + 48, 4);              // subsystem version
  // The address after the last section, already a multiple of the section alignment, is also the
  // size of the loaded image.
  putDoubleWord(b, optional + 56, address);  // SizeOfImage
  putDoubleWord(b, optional + 60, static_cast<std::uint32_t>(headersEnd));
  putWord(b, optional + 68, 2);  // Windows GUI
  putDoubleWord(b, optional + 72, 0x100000);
  putDoubleWord(b, optional + 76, 0x1000);
  putDoubleWord(b, optional + 80, 0x100000);
  putDoubleWord(b, optional + 84, 0x1000);
  putDoubleWord(b, optional + 92, 16);  // data directories

  for (std::size_t i = 0; i < sections.size(); ++i) {
    const std::size_t header = file.sectionTable + kSectionHeaderSize * i;
    file.sectionHeaders.push_back(header);
    // A name of eight characters fills the field and has no terminating NUL.
    for (std::size_t c = 0; c < 8 && c < sections[i].name.size(); ++c) {
      b[header + c] = static_cast<unsigned char>(sections[i].name[c]);
    }
    // The size in memory is the exact content size, while the size in the file is rounded up to
    // 0x200.
    putDoubleWord(b, header + 8, static_cast<std::uint32_t>(trees[i].bytes.size()));
    putDoubleWord(b, header + 12, file.sectionAddress[i]);
    putDoubleWord(b, header + 16, static_cast<std::uint32_t>(rawSizes[i]));
    putDoubleWord(b, header + 20, static_cast<std::uint32_t>(file.sectionRaw[i]));
    putDoubleWord(b, header + 36, 0x40000040);  // initialised data, readable
    std::copy(trees[i].bytes.begin(), trees[i].bytes.end(),
              b.begin() + static_cast<std::ptrdiff_t>(file.sectionRaw[i]));
  }

  if (resourceSection < sections.size()) {
    const Tree& tree = trees[resourceSection];
    const std::size_t base = file.sectionRaw[resourceSection];
    // Directory number 2, after the 96 fixed bytes, is the resource directory. Without resources
    // it stays zero, the offset lists stay empty and the section index keeps its default of 0.
    putDoubleWord(b, optional + 96 + 2 * 8, file.sectionAddress[resourceSection]);
    putDoubleWord(b, optional + 96 + 2 * 8 + 4, static_cast<std::uint32_t>(tree.bytes.size()));
    file.resourceSection = resourceSection;
    for (std::size_t d : tree.directories) file.directories.push_back(base + d);
    for (std::size_t d : tree.dataEntries) file.dataEntries.push_back(base + d);
    for (std::size_t d : tree.leafData) file.leafData.push_back(base + d);
  }
  return file;
}

Bytes versionBlock(unsigned major, unsigned minor, unsigned build, unsigned revision,
                   const char* fileVersionText) {
  const std::uint32_t high = versionHigh(major, minor);
  const std::uint32_t low = versionLow(build, revision);
  VersionBlockWriter<4096> writer;
  // Nodes nest, so each openNode needs its closeNode, innermost first; the last one closes the
  // root.
  writer.openNode("VS_VERSION_INFO", kBinaryNode);
  writer.writeFixedInfo(
      {high, low, high, low, kFileFlagsMask, 0, kFileOsWindows32, kFileTypeDll, 0});
  if (fileVersionText != nullptr) {
    writer.openNode("StringFileInfo", kTextNode);
    writer.openNode("040904E4", kTextNode);
    writer.addText("FileVersion", fileVersionText);
    writer.closeNode();
    writer.closeNode();
  }
  writer.openNode("VarFileInfo", kTextNode);
  writer.openNode("Translation", kBinaryNode);
  writer.writeTranslation(kEnglishUs, kCodePageWindows1252);
  writer.closeNode();
  writer.closeNode();
  writer.closeNode();
  return Bytes(writer.bytes, writer.bytes + writer.size);
}

PeFile versionFile(const std::vector<LanguageBlock>& languages) {
  SectionLayout resources{".rsrc", {}, 0};
  for (const LanguageBlock& language : languages) {
    // All blocks share type 16 and name 1, so they land in a single language directory.
    resources.resources.push_back({16, 1, language.language, language.block});
  }
  return buildPe({SectionLayout{".text", {}, 0}, resources});
}

TempFile::TempFile(const Bytes& contents) {
  static std::mt19937_64 generator{std::random_device{}()};
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(generator()));
  name =
      (std::filesystem::temp_directory_path() / ("synlib-module-" + std::string(suffix) + ".dll"))
          .string();
  // The stream closes when the constructor ends, so the contents are flushed before a test opens
  // the path.
  std::ofstream out(name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(contents.data()),
            static_cast<std::streamsize>(contents.size()));
}

TempFile::~TempFile() { std::remove(name.c_str()); }

// An empty file and an unreadable one both give an empty result.
Bytes readWholeFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
