// Bounds of the resource-directory walk (VersionReader::readImageVersion):
// directories that point back at themselves or at each other, repeated
// entries and counts larger than the section. Each walk must end, having
// opened each directory at most once, with false; none may read outside
// the image (the sanitizers watch the image's own block).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "module/version_reader.h"
#include "support/exact_copy.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::uint32_t kSubdirectory = 0x80000000;
constexpr std::size_t kRawAt = 0x200;       // the resource section's raw data
constexpr std::uint32_t kAddress = 0x1000;  // and where it is loaded

void put16(Bytes& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<unsigned char>(value & 0xFF);
  bytes[at + 1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}
void put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  put16(bytes, at, value & 0xFFFF);
  put16(bytes, at + 2, value >> 16);
}

// A PE file whose resource section (".rsrc", `sectionSize` bytes) starts
// at file offset 0x200 and whose directories the caller writes.
struct PeImage {
  explicit PeImage(std::size_t sectionSize) : bytes(kRawAt + sectionSize, 0) {
    bytes[0] = 'M';
    bytes[1] = 'Z';
    put32(bytes, 0x3C, 0x40);
    bytes[0x40] = 'P';
    bytes[0x41] = 'E';
    put16(bytes, 0x44 + 2, 1);   // one section
    put16(bytes, 0x44 + 16, 0);  // no optional header
    const std::size_t section = 0x44 + 20;
    const char name[] = ".rsrc";
    for (std::size_t i = 0; i < sizeof name; ++i)
      bytes[section + i] = static_cast<unsigned char>(name[i]);
    put32(bytes, section + 12, kAddress);
    put32(bytes, section + 16, static_cast<std::uint32_t>(sectionSize));
    put32(bytes, section + 20, kRawAt);
  }

  // A directory at section offset `at` with `ids` ID entries (and `named`
  // named ones before them).
  void directory(std::size_t at, std::uint32_t ids, std::uint32_t named = 0) {
    put16(bytes, kRawAt + at + 12, named);
    put16(bytes, kRawAt + at + 14, ids);
  }
  // Entry `index` (counting named entries) of the directory at `at`.
  void entry(std::size_t at, std::size_t index, std::uint32_t id, std::uint32_t target) {
    put32(bytes, kRawAt + at + 16 + 8 * index, id);
    put32(bytes, kRawAt + at + 16 + 8 * index + 4, target);
  }
  // A data entry at `at` for a block at section offset `block` of `size`
  // bytes holding a fixed info of version 5.2.8.2.
  void versionData(std::size_t at, std::size_t block) {
    put32(bytes, kRawAt + at, kAddress + static_cast<std::uint32_t>(block));
    put32(bytes, kRawAt + at + 4, 92);
    const std::size_t b = kRawAt + block;
    put16(bytes, b, 92);
    put16(bytes, b + 2, 52);
    put32(bytes, b + 40, 0xFEEF04BD);
    put32(bytes, b + 48, (5u << 16) | 2);
    put32(bytes, b + 52, (8u << 16) | 2);
  }

  // readImageVersion over a copy of exactly the image's size.
  bool walk(VersionReader& reader) const {
    return reader.readImageVersion(test_support::exactCopy(bytes).get(), bytes.size());
  }

  Bytes bytes;
};

// Types at 0, names at 0x18, languages at 0x30, the data entry at 0x48,
// the block at 0x60: a sound file, before the tests break it.
PeImage soundImage() {
  PeImage image(0x200);
  image.directory(0x00, 1);
  image.entry(0x00, 0, 16, kSubdirectory | 0x18);
  image.directory(0x18, 1);
  image.entry(0x18, 0, 1, kSubdirectory | 0x30);
  image.directory(0x30, 1);
  image.entry(0x30, 0, 0x1409, 0x48);
  image.versionData(0x48, 0x60);
  return image;
}

TEST(VersionWalkBounds, TheSoundImageReadsItsVersion) {
  VersionReader reader;
  EXPECT_TRUE(soundImage().walk(reader));
  EXPECT_EQ(reader.major, 5);
  EXPECT_EQ(reader.minor, 2);
  EXPECT_EQ(reader.build, 8);
  EXPECT_EQ(reader.revision, 2);
}

TEST(VersionWalkBounds, DirectoriesThatPointBackEndTheWalk) {
  struct Case {
    const char* what;
    std::size_t directory;
    std::uint32_t target;
  };
  const Case cases[] = {
      {"the type entry names the root", 0x00, kSubdirectory | 0x00},
      {"the name entry names its own directory", 0x18, kSubdirectory | 0x18},
      {"the name entry names the root", 0x18, kSubdirectory | 0x00},
      {"the language entry names the root", 0x30, kSubdirectory | 0x00},
      {"the language entry names its own directory", 0x30, kSubdirectory | 0x30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PeImage image = soundImage();
    std::uint32_t id = c.directory == 0x00 ? 16 : c.directory == 0x18 ? 1 : 0x1409;
    image.entry(c.directory, 0, id, c.target);
    VersionReader reader;
    EXPECT_FALSE(image.walk(reader));
    EXPECT_EQ(reader.major, 0);
  }
}

// Every type entry is RT_VERSION and names the one name directory: the
// second visit of that directory ends the walk, so the work stays one pass
// over the section, however many entries repeat it.
TEST(VersionWalkBounds, RepeatedEntriesOpenADirectoryOnce) {
  const std::uint32_t repeats = 4000;
  PeImage image(0x100 + 8 * repeats);
  const std::size_t names = 16 + 8 * repeats;
  image.directory(0x00, repeats);
  for (std::uint32_t i = 0; i < repeats; ++i) image.entry(0x00, i, 16, kSubdirectory | names);
  image.directory(names, 1);
  image.entry(names, 0, 1, kSubdirectory | (names + 0x18));
  image.directory(names + 0x18, 1);
  image.entry(names + 0x18, 0, 0x0409, static_cast<std::uint32_t>(names + 0x30));
  image.versionData(names + 0x30, names + 0x40);
  VersionReader reader;
  // The first visit found 0x0409's numbers; the second visit is refused.
  EXPECT_FALSE(image.walk(reader));
  EXPECT_EQ(reader.major, 5);
}

TEST(VersionWalkBounds, CountsBeyondTheSectionAreRefused) {
  struct Case {
    const char* what;
    std::uint32_t ids, named;
  };
  const Case cases[] = {
      {"ID entries past the section's end", 0xFFFF, 0},
      {"named entries past the section's end", 1, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PeImage image = soundImage();
    image.directory(0x30, c.ids, c.named);
    VersionReader reader;
    EXPECT_FALSE(image.walk(reader));
  }
  // A section that claims more raw data than the file holds points
  // outside the image: false, without a read past its end.
  PeImage image = soundImage();
  put32(image.bytes, 0x44 + 20 + 16, 0xFFFFFFF0);
  VersionReader reader;
  EXPECT_FALSE(image.walk(reader));
}

}  // namespace
