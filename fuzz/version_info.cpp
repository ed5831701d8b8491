// Fuzz target: the version-information layer of the POSIX build over
// arbitrary bytes: VerQueryValueA over the bytes taken as a version block,
// GetFileVersionInfoSizeA and GetFileVersionInfoA over a file holding them
// (an ELF file's ".rsrc_version" section or a PE file's version resource),
// VerQueryValueA over the block so read, and VersionReader::readFileVersion
// over the same file.
//
// Checks: every value a query answers lies inside the buffer it was given
// (and is read whole, so the sanitizers see any overrun), a text is as long
// as its answered length says, a successful size query is followed by a
// successful read, and nothing of the private heap stays behind.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "module/version_reader.h"
#include "support/check.h"
#include "support/temp_file.h"
#include "system.h"

namespace {

volatile unsigned char sink;

// Queries `buffer` (of `size` bytes, a block followed by as many bytes of
// room) for the fixed info, the usual texts, the translation, odd paths and
// one path taken from the input itself.
void queryBlock(const unsigned char* buffer, std::size_t size, const std::string& ownPath) {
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
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(buffer, path, &value, &length)) return;
    FUZZ_CHECK(value != nullptr);
    const unsigned char* bytes = static_cast<const unsigned char*>(value);
    if (bytes < buffer || bytes >= buffer + size) {
      // The one value outside the buffer: the empty text of a text node
      // without a value.
      FUZZ_CHECK(length == 1 && bytes[0] == 0);
      return;
    }
    FUZZ_CHECK(length <= size - static_cast<std::size_t>(bytes - buffer));
    unsigned char sum = 0;
    for (UINT i = 0; i < length; ++i) sum = static_cast<unsigned char>(sum + bytes[i]);
    sink = sum;
  };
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

// The bytes as a block in a buffer of the form GetFileVersionInfoA gives:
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
  DWORD handle = 7;
  const DWORD needed = GetFileVersionInfoSizeA(path, &handle);
  FUZZ_CHECK(handle == 0);
  if (needed != 0) {
    // The room asked for is twice the block, and the block came from the
    // file: it is no longer than the file.
    FUZZ_CHECK(needed % 2 == 0 && needed / 2 <= size);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[needed]);
    FUZZ_CHECK(GetFileVersionInfoA(path, 0, needed, buffer.get()));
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
