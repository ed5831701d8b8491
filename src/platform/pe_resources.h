// The resource directory of a PE file as stored on disk, walked inside the
// file's bytes only. The one walker of PE resources in synlib: the version
// reader's walk of a mapped file and the POSIX build's version blocks of
// PE files both go through it. Internal to synlib.
#ifndef SYNLIB_SRC_PLATFORM_PE_RESOURCES_H
#define SYNLIB_SRC_PLATFORM_PE_RESOURCES_H

#include <cstdint>

#include "platform/image_view.h"

// An entry's OffsetToData with this bit set names a subdirectory.
constexpr std::uint32_t kResourceSubdirectory = 0x80000000;
constexpr std::uint32_t kResourceTypeVersion = 16;  // RT_VERSION
constexpr std::uint32_t kResourceVersionName = 1;

// The resource section: its raw data, and where it is loaded, for turning
// the data entries' addresses into offsets.
struct ResourceSection {
  ImageView data{nullptr, 0};
  std::uint32_t virtualAddress = 0;
};

// Finds the first section named ".rsrc" or "rsrc" (NUL-terminated within
// the eight bytes of the name) behind valid "MZ" and "PE" headers. false
// also when its raw data doesn't lie in the file whole.
bool findResourceSection(const ImageView& file, ResourceSection* section);

// The ID entries of one resource directory.
struct ResourceDirectory {
  std::uint64_t firstIdEntry = 0;
  std::uint32_t idCount = 0;
};

// Walks resource directories inside the section's data only. Each
// directory is opened at most once, and the entries read in all add up to
// no more than the section has room for, so directories that point back
// at themselves or at each other end the walk.
class ResourceWalk {
 public:
  explicit ResourceWalk(const ImageView& resources)
      : resources(resources), entriesLeft(resources.size() / kEntrySize) {}

  // The directory at `offset` (from the section's start): false when it
  // was opened before, or its header or any of its entries lie outside
  // the section. Named entries, which come first, are passed over.
  bool open(std::uint64_t offset, ResourceDirectory* directory);
  // The directory that an entry's OffsetToData `target` names, as open
  // gives it; false also when `target` names a data entry instead.
  bool openSubdirectory(std::uint32_t target, ResourceDirectory* directory) {
    return (target & kResourceSubdirectory) != 0 &&
           open(target & ~kResourceSubdirectory, directory);
  }
  // ID entry `index` of `directory`: its ID and its OffsetToData. false
  // when the walk has read as many entries as the section can hold.
  bool readEntry(const ResourceDirectory& directory, std::uint32_t index, std::uint32_t* id,
                 std::uint32_t* target);

 private:
  static constexpr std::uint64_t kEntrySize = 8;
  // A sound file makes a walk open three directories (types, names,
  // languages); this leaves room for repeated entries.
  static constexpr unsigned kMaxDirectories = 16;

  ImageView resources;
  std::uint64_t entriesLeft;
  std::uint64_t opened[kMaxDirectories] = {};
  unsigned openedCount = 0;
};

// The bytes that the data entry at `dataEntry` (an offset into the
// section) describes: its address relative to the loaded image, less the
// section's, and its size. false when the entry or the bytes lie outside
// the section.
bool readResourceData(const ResourceSection& section, std::uint32_t dataEntry, ImageView* data);

// The data of the version resource (type 16, name 1) in its first
// language; false when the file has none, or its directory is broken.
bool findVersionResource(const ImageView& file, ImageView* data);

#endif
