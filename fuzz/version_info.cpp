// Fuzz target: the version blocks of the POSIX build over arbitrary bytes:
// queryFixedVersion and queryVersionText over the bytes taken as a version
// block, getVersionBlockSize and readVersionBlock over a file holding them
// (an ELF file's ".rsrc_version" section or a PE file's version resource),
// the queries over the block so read, and VersionReader::readFileVersion
// over the same file.
//
// Checks: every text a query answers lies inside the buffer it was given
// and ends there (it is read whole, so the sanitizers see any overrun), a
// successful size query is followed by a successful read, and nothing of
// the private heap stays behind.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "module/version_reader.h"
#include "platform/system.h"
#include "support/check.h"
#include "support/temp_file.h"

namespace {

volatile unsigned char sink;

// Queries `buffer` (of `size` bytes, a block followed by as many bytes of
// room) for the fixed info, the usual texts, the translation, odd paths and
// one path taken from the input itself.
void queryBlock(unsigned char* buffer, std::size_t size, const std::string& ownPath) {
  static const char* const paths[] = {
      "\\",
      "",
      "\\\\",
      "\\StringFileInfo\\040904E4\\FileVersion",
      "\\stringfileinfo\\040904e4\\PRODUCTNAME",
      "\\StringFileInfo\\040904E4",
      "\\StringFileInfo\\040904E4\\FileVersion\\deeper",
      "\\VarFileInfo\\Translation",
      "\\StringFileInfo\\\\040904E4\\\\CompanyName\\",
  };
  auto check = [&](const char* path) {
    const char* text = queryVersionText(buffer, path);
    if (text == nullptr) return;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    if (bytes < buffer || bytes >= buffer + size) {
      // The one text outside the buffer: the empty text of a text node
      // without a value.
      FUZZ_CHECK(bytes[0] == 0);
      return;
    }
    unsigned char sum = 0;
    std::size_t at = static_cast<std::size_t>(bytes - buffer);
    for (; at < size && buffer[at] != 0; ++at) sum = static_cast<unsigned char>(sum + buffer[at]);
    FUZZ_CHECK(at < size);  // the text ends inside the buffer
    sink = sum;
  };
  FixedVersion fixed;
  if (queryFixedVersion(buffer, &fixed)) {
    sink = static_cast<unsigned char>(fixed.signature ^ fixed.fileVersionMS ^ fixed.fileVersionLS);
  }
  for (const char* path : paths) check(path);
  check(ownPath.c_str());
}

// A path of the input's own: its last bytes, up to 24, without NULs.
std::string ownPathOf(const std::uint8_t* data, std::size_t size) {
  std::string path;
  for (std::size_t i = size > 24 ? size - 24 : 0; i < size; ++i) {
    if (data[i] != 0) path += static_cast<char>(data[i]);
  }
  return path;
}

// The bytes as a block in a buffer of the form readVersionBlock gives:
// the block (its wLength cut to the input) and as many bytes of room.
void queryRawBlock(const std::uint8_t* data, std::size_t size, const std::string& ownPath) {
  if (size < 2) return;
  std::size_t length = data[0] | (data[1] << 8);
  if (length > size) length = size;
  if (length < 2) return;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[2 * length]());
  std::memcpy(buffer.get(), data, length);
  buffer[0] = static_cast<unsigned char>(length & 0xFF);
  buffer[1] = static_cast<unsigned char>(length >> 8);
  queryBlock(buffer.get(), 2 * length, ownPath);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::TempFile file;
  HeapLeakGuard leaks;
  const std::string ownPath = ownPathOf(data, size);
  queryRawBlock(data, size, ownPath);

  const char* path = file.fill(data, size);
  const std::uint32_t needed = getVersionBlockSize(path);
  if (needed != 0) {
    // The room asked for is twice the block, and the block came from the
    // file: it is no longer than the file.
    FUZZ_CHECK(needed % 2 == 0 && needed / 2 <= size);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[needed]);
    FUZZ_CHECK(readVersionBlock(path, needed, buffer.get()));
    queryBlock(buffer.get(), needed, ownPath);
  }
  {
    VersionReader reader;
    const bool read = reader.readFileVersion(path);
    FUZZ_CHECK(!read || needed != 0);
    FUZZ_CHECK((reader.versionData != nullptr) == (needed != 0));
  }
  leaks.verify();
  return 0;
}
