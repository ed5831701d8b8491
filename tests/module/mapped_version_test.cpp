// readMappedVersion's walk of a file's resource directory: which section,
// type, name and language it takes, and files whose offsets, counts and
// lengths lie. Each image is read twice: from an exactly sized heap copy,
// where AddressSanitizer sees any read past its end, and through mapFile.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "module/version_reader.h"
#include "pe_builder.h"
#include "support/exact_copy.h"
#include "version_numbers.h"

namespace {

// Builds small PE images, has VersionReader read each one, and compares the result flag and the
// four numbers with what the case expects. expectOutcome drives both ways of reading: readInMemory
// passes a heap copy and its size to readImageVersion, and readThroughMapping writes a temporary
// file and goes through mapFile, readMappedVersion and unmapFile. An Outcome keeps the flag apart
// from the numbers because a failed read may still leave numbers behind. The sound images come
// from versionFile and buildPe, whose PeFile records the offsets that later tests use to break
// single fields.
struct Outcome {
  bool result;
  Numbers numbers;
};

// The size passed is exactly that of the allocation, so a read even one byte past the image leaves
// the heap block. The copy has to live until readImageVersion returns.
Outcome readInMemory(const Bytes& image) {
  std::unique_ptr<unsigned char[]> copy = test_support::exactCopy(image);
  VersionReader reader;
  const bool result = reader.readImageVersion(copy.get(), image.size());
  return {result, numbersOf(reader)};
}

// A file that can't be mapped counts as a failed read with no numbers. Otherwise the order is
// fixed: the version is read while the view exists, and the numbers are taken from the reader
// after unmapping, so they must not depend on the view.
Outcome readThroughMapping(const Bytes& image) {
  TempFile file(image);
  VersionReader reader;
  if (!reader.mapFile(file.path())) return {false, kNone};
  const bool result = reader.readMappedVersion();
  EXPECT_TRUE(reader.unmapFile());
  return {result, numbersOf(reader)};
}

// Both ways of reading must agree with the expectation; the mapped failures carry their own label.
void expectOutcome(const Bytes& image, bool result, Numbers numbers, const std::string& what) {
  const Outcome inMemory = readInMemory(image);
  EXPECT_EQ(inMemory.result, result) << what;
  EXPECT_EQ(inMemory.numbers, numbers) << what;
  if (image.empty()) return;  // an empty file can't be mapped
  const Outcome mapped = readThroughMapping(image);
  EXPECT_EQ(mapped.result, result) << what << " (mapped)";
  EXPECT_EQ(mapped.numbers, numbers) << what << " (mapped)";
}

// All four numbers are the same and there is no version text, so the numbers read tell which block
// they came from: 5, 5, 5, 5 can only be block(5).
Bytes block(unsigned n) { return versionBlock(n, n, n, n, nullptr); }
Numbers all(int n) { return {n, n, n, n}; }

// Language 0x1409 wins; 0x0409 stands when 0x1409 is missing; an ID above
// 0x1409 ends the level; others are skipped. Entries are taken in stored
// order, sorted or not.
TEST(ReadMappedVersion, ChoosesTheLanguage) {
  struct Case {
    const char* what;
    std::vector<LanguageBlock> languages;
    bool result;
    Numbers numbers;
  };
  // With 0x0409 and 0x1809, the first gives the ones and the second, being above 0x1409, ends the
  // level, so the ones stand. With 0x1809 stored first the level ends before 0x0409 is seen, and
  // nothing is read.
  const Case cases[] = {
      {"0x0409 and 0x0C09", {{0x0409, block(1)}, {0x0C09, block(3)}}, true, all(1)},
      {"0x0409 and 0x1409", {{0x0409, block(1)}, {0x1409, block(5)}}, true, all(5)},
      {"0x0407 alone", {{0x0407, block(7)}}, false, kNone},
      {"0x0409 and 0x1809", {{0x0409, block(1)}, {0x1809, block(6)}}, true, all(1)},
      {"0x1409 alone", {{0x1409, block(5)}}, true, all(5)},
      {"0x0407 skipped before 0x0409", {{0x0407, block(7)}, {0x0409, block(1)}}, true, all(1)},
      {"0x1409 stored first returns at once",
       {{0x1409, block(5)}, {0x0409, block(1)}},
       true,
       all(5)},
      {"0x1809 stored first ends the level",
       {{0x1809, block(6)}, {0x0409, block(1)}},
       false,
       kNone},
  };
  for (const Case& c : cases)
    expectOutcome(versionFile(c.languages).bytes, c.result, c.numbers, c.what);
}

TEST(ReadMappedVersion, WalksTypesAndNamesInStoredOrder) {
  // The language is fixed at 0x1409, the preferred one, so only type and name decide whether a
  // leaf is taken.
  auto leaf = [](std::uint32_t type, std::uint32_t name, unsigned n) {
    return ResourceLeaf{type, name, 0x1409, block(n)};
  };
  struct Case {
    const char* what;
    // The last member of a SectionLayout is the number of named type entries put into the root
    // directory.
    SectionLayout resources;
    bool result;
    Numbers numbers;
  };
  // In the last case, type 16 holds name 2 first, which ends its name level before name 1 is
  // reached. Type 17 then ends the walk, so its own name 1 with the fours is not taken either.
  const Case cases[] = {
      {"types below 16 skipped", {".rsrc", {leaf(3, 1, 3), leaf(16, 1, 2)}, 0}, true, all(2)},
      {"a type above 16 ends the walk",
       {".rsrc", {leaf(24, 1, 3), leaf(16, 1, 2)}, 0},
       false,
       kNone},
      {"named type entries skipped", {".rsrc", {leaf(16, 1, 2)}, 3}, true, all(2)},
      {"a name other than 1 ends its level",
       {".rsrc", {leaf(16, 2, 3), leaf(16, 1, 2)}, 0},
       false,
       kNone},
      {"name 1 after its level ended",
       {".rsrc", {leaf(16, 2, 3), leaf(16, 1, 2), leaf(17, 1, 4)}, 0},
       false,
       kNone},
  };
  for (const Case& c : cases) {
    // An empty .text section comes first, so the reader has to search the section table and can't
    // just take its first entry.
    expectOutcome(buildPe({SectionLayout{".text", {}, 0}, c.resources}).bytes, c.result, c.numbers,
                  c.what);
  }
}

// The resource section is the first named ".rsrc" or "rsrc", the name
// ending there: ".rsrc1" is another section.
TEST(ReadMappedVersion, TakesTheFirstSectionNamedRsrc) {
  // Each section gets a complete version resource, so a section that is passed over is rejected
  // for its name and not for its content.
  auto resources = [](const char* name, unsigned n) {
    return SectionLayout{name, {{16, 1, 0x1409, block(n)}}, 0};
  };
  struct Case {
    const char* what;
    std::vector<SectionLayout> sections;
    bool result;
    Numbers numbers;
  };
  // The nines mark a section that must not be read when another one qualifies.
  const Case cases[] = {
      {".rsrc", {{".text", {}, 0}, resources(".rsrc", 2)}, true, all(2)},
      {"rsrc", {{".text", {}, 0}, resources("rsrc", 2)}, true, all(2)},
      {".rsrc1 alone", {{".text", {}, 0}, resources(".rsrc1", 2)}, false, kNone},
      {"rsrc_ alone", {resources("rsrc_", 2)}, false, kNone},
      {".rsrc1 before .rsrc", {resources(".rsrc1", 9), resources(".rsrc", 2)}, true, all(2)},
      {"the first of two", {resources(".rsrc", 2), resources(".rsrc", 9)}, true, all(2)},
  };
  for (const Case& c : cases) expectOutcome(buildPe(c.sections).bytes, c.result, c.numbers, c.what);
}

TEST(ReadMappedVersion, NeedsTheMzAndPeSignatures) {
  PeFile noMz = versionFile({{0x1409, block(5)}});
  // Swaps the two letters, which catches a check that accepts them in either order.
  noMz.bytes[0] = 'Z';
  noMz.bytes[1] = 'M';
  expectOutcome(noMz.bytes, false, kNone, "ZM");
  PeFile noPe = versionFile({{0x1409, block(5)}});
  // Changes the third of the signature's four bytes; a check of the letters P and E alone would
  // still accept this file.
  noPe.bytes[noPe.peHeader + 2] = 1;  // "PE\1\0"
  expectOutcome(noPe.bytes, false, kNone, "PE\\1\\0");
}

// A block without a value of four bytes passes over its language; numbers
// that 0x0409 gave stay when 0x1409 then turns out broken.
TEST(ReadMappedVersion, KeepsWhatEarlierLanguagesGave) {
  Bytes noValue = block(1);
  // A value length of 2 is too short for the signature, so the block counts as having no value and
  // the walk goes on to the next language.
  putWord(noValue, 2, 2);  // wValueLength below 4
  expectOutcome(versionFile({{0x0409, noValue}}).bytes, false, kNone, "no value");
  expectOutcome(versionFile({{0x0409, noValue}, {0x1409, block(5)}}).bytes, true, all(5),
                "no value, then 0x1409");

  PeFile broken = versionFile({{0x0409, block(1)}, {0x1409, block(5)}});
  // The second data entry belongs to 0x1409, and its size field lies 4 bytes in. The block itself
  // stays sound; only the size stated for it is wrong.
  putDoubleWord(broken.bytes, broken.dataEntries[1] + 4, 0xFFFFFF00);  // size past the section
  // The flag is false although the numbers are ones: 0x0409 had been read by then, and the failure
  // doesn't clear it. Callers can't infer success from nonzero numbers.
  expectOutcome(broken.bytes, false, all(1), "0x0409, then a broken 0x1409");
}

// Files that lie: each one is a sound image with one field broken, read
// without a read outside the image, and answered false.
TEST(ReadMappedVersion, RejectsImagesThatPointOutsideThemselves) {
  using Break = std::function<void(PeFile&)>;
  struct Case {
    const char* what;
    Break breakIt;
  };
  // The top bit of an entry's offset field says that it leads to a subdirectory; without it the
  // offset leads to a data entry.
  const std::uint32_t kSub = 0x80000000;
  // Offsets into the resource section, and its raw data's header fields.
  auto rsrc = [](const PeFile& f) { return f.sectionRaw[f.resourceSection]; };
  // File offset of the resource section's header, where the raw size is at 16 and the raw data
  // pointer at 20.
  auto header = [](const PeFile& f) { return f.sectionHeaders[f.resourceSection]; };
  // Offsets stored in the resource tree count from the start of the section, while PeFile records
  // offsets into the file, so one has to be turned into the other before it is written.
  auto relative = [&](const PeFile& f, std::size_t offset) {
    return static_cast<std::uint32_t>(offset - rsrc(f));
  };

  // A directory has a 16-byte head, with the counts of named and ID entries at 12 and 14; its
  // first entry follows, with the ID at 16 and the offset at 20. In a version block the fixed info
  // starts at 40 and takes 52 bytes, to 92. A block length of 44 therefore ends right after the
  // signature, and one of 52 keeps only 12 bytes of the fixed info.
  const Case cases[] = {
      {"empty file", [](PeFile& f) { f.bytes.clear(); }},
      {"MZ alone", [](PeFile& f) { f.bytes.resize(2); }},
      {"no room for e_lfanew", [](PeFile& f) { f.bytes.resize(0x3E); }},
      {"e_lfanew past the end", [](PeFile& f) { putDoubleWord(f.bytes, 0x3C, 0xFFFFFFF0); }},
      {"e_lfanew at the last two bytes",
       [](PeFile& f) {
         // Only two bytes remain at this offset, so the four-byte PE signature would run past the
         // end.
         putDoubleWord(f.bytes, 0x3C, static_cast<std::uint32_t>(f.bytes.size() - 2));
       }},
      {"file header cut short", [](PeFile& f) { f.bytes.resize(f.peHeader + 4 + 10); }},
      {"section table cut in the resource header",
       [&](PeFile& f) { f.bytes.resize(header(f) + 20); }},
      {"section count past the end",
       [&](PeFile& f) {
         putWord(f.bytes, f.peHeader + 6, 0xFFFF);
         // The name becomes .Xsrc. Otherwise the search would stop at this section and never
         // follow the false count past the end.
         f.bytes[header(f) + 1] = 'X';  // no section is the resource section
       }},
      {"optional header size past the end",
       [](PeFile& f) { putWord(f.bytes, f.peHeader + 20, 0xFFFF); }},
      {"raw data past the end",
       [&](PeFile& f) {
         // The raw data now starts exactly at the end of the file, where not a single byte of it
         // is left.
         putDoubleWord(f.bytes, header(f) + 20, static_cast<std::uint32_t>(f.bytes.size()));
       }},
      {"raw size past the end",
       [&](PeFile& f) { putDoubleWord(f.bytes, header(f) + 16, 0x7FFFFFFF); }},
      {"raw pointer plus size wrapping",
       [&](PeFile& f) { putDoubleWord(f.bytes, header(f) + 16, 0xFFFFFFFF - 0x100); }},
      {"root ID entries past the section",
       [](PeFile& f) { putWord(f.bytes, f.directories[0] + 14, 0xFFFF); }},
      {"root named entries past the section",
       [](PeFile& f) { putWord(f.bytes, f.directories[0] + 12, 0xFFFF); }},
      {"type 16 pointing at data",
       [&](PeFile& f) {
         // The top bit is clear, so the type entry claims to lead to data where a directory is
         // required.
         putDoubleWord(f.bytes, f.directories[0] + 20, relative(f, f.dataEntries[0]));
       }},
      {"type directory outside the section",
       [&](PeFile& f) { putDoubleWord(f.bytes, f.directories[0] + 20, kSub | 0x7FFFFFF0); }},
      {"name directory is the root",
       [&](PeFile& f) { putDoubleWord(f.bytes, f.directories[0] + 20, kSub); }},
      {"language directory is the root",
       [&](PeFile& f) { putDoubleWord(f.bytes, f.directories[1] + 20, kSub); }},
      {"language directory is the name directory",
       [&](PeFile& f) {
         // The name directory's entry leads back to the directory itself, a loop that must end the
         // read.
         putDoubleWord(f.bytes, f.directories[1] + 20, kSub | relative(f, f.directories[1]));
       }},
      {"name 1 pointing at data",
       [&](PeFile& f) {
         putDoubleWord(f.bytes, f.directories[1] + 20, relative(f, f.dataEntries[0]));
       }},
      {"language entries past the section",
       [](PeFile& f) { putWord(f.bytes, f.directories[2] + 14, 0x2000); }},
      {"language pointing at a directory",
       [&](PeFile& f) {
         // The reverse mix-up: a language entry has to lead to data but claims to lead to a
         // directory.
         putDoubleWord(f.bytes, f.directories[2] + 20, kSub | relative(f, f.directories[2]));
       }},
      {"data entry outside the section",
       [](PeFile& f) { putDoubleWord(f.bytes, f.directories[2] + 20, 0x7FFFFFF0); }},
      {"data entry cut by the section's end",
       [&](PeFile& f) {
         const std::uint32_t rawSize = getDoubleWord(f.bytes, header(f) + 16);
         // A data entry takes 16 bytes and only 8 are left, so its start lies inside the section
         // and its end doesn't.
         putDoubleWord(f.bytes, f.directories[2] + 20, rawSize - 8);
       }},
      {"data address below the section",
       [&](PeFile& f) {
         // Taking the section's address from this one gives -4, which wraps to a huge offset in
         // unsigned arithmetic; the read must fail and not land just ahead of the section.
         putDoubleWord(f.bytes, f.dataEntries[0], f.sectionAddress[f.resourceSection] - 4);
       }},
      {"data address past the section",
       [&](PeFile& f) {
         // Nearly 2 GB past the section's start, far beyond its data, though the sum itself may
         // not wrap.
         putDoubleWord(f.bytes, f.dataEntries[0], f.sectionAddress[f.resourceSection] + 0x7FFF0000);
       }},
      {"data size past the section",
       [](PeFile& f) { putDoubleWord(f.bytes, f.dataEntries[0] + 4, 0xFFFFFFFF); }},
      {"data address plus size wrapping",
       [](PeFile& f) { putDoubleWord(f.bytes, f.dataEntries[0], 0xFFFFFFF0); }},
      {"block longer than its data", [](PeFile& f) { putWord(f.bytes, f.leafData[0], 0xFFFE); }},
      {"block length unset", [](PeFile& f) { putWord(f.bytes, f.leafData[0], 0xFFFF); }},
      {"value length unset", [](PeFile& f) { putWord(f.bytes, f.leafData[0] + 2, 0xFFFF); }},
      {"data shorter than a block head",
       [](PeFile& f) { putDoubleWord(f.bytes, f.dataEntries[0] + 4, 3); }},
      {"block shorter than its head", [](PeFile& f) { putWord(f.bytes, f.leafData[0], 4); }},
      {"no signature in the block",
       [](PeFile& f) { putWord(f.bytes, f.leafData[0] + 42, 0x1234); }},
      {"signature in the block's last word",
       [](PeFile& f) { putWord(f.bytes, f.leafData[0], 44); }},
      {"fixed info cut by the block's end", [](PeFile& f) { putWord(f.bytes, f.leafData[0], 52); }},
  };

  // There is one type, one name and one language, so directories 0, 1 and 2 are the root, name and
  // language levels, and data entry 0 is the only leaf. The breaking functions above rely on this
  // layout.
  const PeFile sound = versionFile({{0x1409, versionBlock(5, 2, 8, 2, "5.2.8.2")}});
  // Must succeed first: only then does a failure below come from the one field that was broken.
  expectOutcome(sound.bytes, true, {5, 2, 8, 2}, "the sound image");
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so the damage doesn't add up. The offsets recorded in
    // the copy still describe the sound image.
    PeFile image = sound;
    c.breakIt(image);
    const Outcome inMemory = readInMemory(image.bytes);
    // Only the flag is checked here, since numbers may remain from before the failure.
    EXPECT_FALSE(inMemory.result) << c.what;
    if (!image.bytes.empty()) {
      EXPECT_FALSE(readThroughMapping(image.bytes).result) << c.what << " (mapped)";
    }
  }
}

// Directories reached a second time end the walk: the repeated entry
// would otherwise walk them again (or forever, were they to loop).
TEST(ReadMappedVersion, WalksEachDirectoryOnce) {
  // Two type entries, the second made a copy of the first.
  PeFile types =
      buildPe({SectionLayout{".rsrc", {{16, 1, 0x0409, block(1)}, {17, 1, 0x0409, block(2)}}, 0}});
  // The leaves use 0x0409 because 0x1409 would return at once, and the second entry would never be
  // reached.
  const std::size_t root = types.directories[0];
  // The second entry begins at 24, after the 16-byte head and one 8-byte entry. Its ID must become
  // 16 as well, since 17 would end the walk for being above the version type.
  putDoubleWord(types.bytes, root + 24, 16);
  // Copying the offset makes both entries lead to the same name directory.
  putDoubleWord(types.bytes, root + 28, getDoubleWord(types.bytes, root + 20));
  // The first pass reads the ones, and the second entry then meets a directory already walked. The
  // read answers false, but the ones stay.
  expectOutcome(types.bytes, false, all(1), "type 16 twice");

  // Two name entries, the second made a copy of the first.
  PeFile names =
      buildPe({SectionLayout{".rsrc", {{16, 1, 0x0409, block(1)}, {16, 2, 0x0409, block(2)}}, 0}});
  const std::size_t nameDirectory = names.directories[1];
  // Its own name, 2, would end the level by itself; as name 1 the entry is followed and reaches
  // the repeated language directory.
  putDoubleWord(names.bytes, nameDirectory + 24, 1);
  putDoubleWord(names.bytes, nameDirectory + 28, getDoubleWord(names.bytes, nameDirectory + 20));
  // The same outcome one level further down: the check for repeated directories covers language
  // directories as well.
  expectOutcome(names.bytes, false, all(1), "name 1 twice");
}

}  // namespace
