// Small, exact PE files for the version tests: a DOS header, the PE
// headers of a 32-bit DLL, a section table and, in chosen sections,
// resource trees built from a list of leaves. The builder reports where
// each structure landed, so a test can break one field and know which.
#ifndef SYNLIB_TESTS_MODULE_PE_BUILDER_H
#define SYNLIB_TESTS_MODULE_PE_BUILDER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "module/version_block.h"

using Bytes = std::vector<unsigned char>;

// One resource: type, name and language IDs and the bytes it holds.
struct ResourceLeaf {
  std::uint32_t type;
  std::uint32_t name;
  std::uint32_t language;
  Bytes data;
};

// One section: its name (up to eight bytes, NUL-padded) and the resources
// in it, in stored order (the builder never sorts). A section without
// resources holds 0x200 zero bytes. `namedTypes` named entries with a
// nonsense target come first in the root directory, to be skipped.
struct SectionLayout {
  std::string name;
  std::vector<ResourceLeaf> resources;
  unsigned namedTypes = 0;
};

// Where things are, as file offsets.
struct PeFile {
  Bytes bytes;
  std::size_t peHeader = 0;  // "PE\0\0"
  std::size_t sectionTable = 0;
  std::vector<std::size_t> sectionHeaders;
  std::vector<std::size_t> sectionRaw;        // PointerToRawData of each
  std::vector<std::uint32_t> sectionAddress;  // VirtualAddress of each
  // Of the resource section (the last one with resources): its
  // directories in the order made (root, then per type its name
  // directory followed by that name's language directories, ...), and per
  // leaf, the offset of the data entry and of the data.
  std::vector<std::size_t> directories;
  std::vector<std::size_t> dataEntries;
  std::vector<std::size_t> leafData;
  std::size_t resourceSection = 0;  // index into the section lists
};

void putWord(Bytes& bytes, std::size_t at, std::uint32_t value);
void putDoubleWord(Bytes& bytes, std::size_t at, std::uint32_t value);
std::uint32_t getWord(const Bytes& bytes, std::size_t at);
std::uint32_t getDoubleWord(const Bytes& bytes, std::size_t at);

// A file of the given sections. The data directory's resource entry names
// the last section that holds resources.
PeFile buildPe(const std::vector<SectionLayout>& sections);

// A version block whose fixed info holds `major`.`minor`.`build`.`revision`
// as file (and product) version, with a "040904E4" table holding
// `fileVersionText` as "FileVersion" unless it is null.
Bytes versionBlock(unsigned major, unsigned minor, unsigned build, unsigned revision,
                   const char* fileVersionText);

// A file with one section ".rsrc" holding one version resource (type 16,
// name 1) per language, in the order given.
struct LanguageBlock {
  std::uint32_t language;
  Bytes block;
};
PeFile versionFile(const std::vector<LanguageBlock>& languages);

// A file that exists while the object lives, in the system's temporary
// folder, with a name no other test run shares.
class TempFile {
 public:
  explicit TempFile(const Bytes& contents);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const char* path() const { return name.c_str(); }

 private:
  std::string name;
};

// The whole of a file, or nothing when it can't be read.
Bytes readWholeFile(const char* path);

#endif
