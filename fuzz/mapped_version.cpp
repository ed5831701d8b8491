// Fuzz target: the walk of a file's resource directory for its version
// (VersionReader::readImageVersion) over arbitrary bytes, and the same
// walk through mapFile and readMappedVersion over a file holding them.
//
// Checks: no read outside the bytes (the sanitizers see each input in a
// block of its own size), both ways give the same answer and numbers, a
// found version has four 16-bit numbers, mapping and unmapping pair up,
// and nothing of the private heap stays behind.
#include <cstddef>
#include <cstdint>

#include "module/version_reader.h"
#include "support/check.h"
#include "support/temp_file.h"

namespace {

bool numbersFit(const VersionReader& reader) {
  for (std::int32_t number : {reader.major, reader.minor, reader.build, reader.revision}) {
    if (number < 0 || number > 0xFFFF) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::TempFile file;
  HeapLeakGuard leaks;
  {
    VersionReader reader;
    const bool found = reader.readImageVersion(data, size);
    // Numbers come only from fixed infos; untouched they stay 0.
    FUZZ_CHECK(numbersFit(reader));
    FUZZ_CHECK(reader.view == nullptr && reader.versionData == nullptr);

    // An empty file can't be mapped.
    VersionReader mapped;
    const bool mappedFile = mapped.mapFile(file.fill(data, size));
    FUZZ_CHECK(mappedFile == (size != 0));
    if (mappedFile) {
      FUZZ_CHECK(!mapped.mapFile("a second mapping is refused"));
      FUZZ_CHECK(mapped.readMappedVersion() == found);
      FUZZ_CHECK(mapped.major == reader.major && mapped.minor == reader.minor &&
                 mapped.build == reader.build && mapped.revision == reader.revision);
      FUZZ_CHECK(mapped.unmapFile());
    }
    FUZZ_CHECK(!mapped.unmapFile());
    FUZZ_CHECK(!mapped.readMappedVersion());
  }
  leaks.verify();
  return 0;
}
