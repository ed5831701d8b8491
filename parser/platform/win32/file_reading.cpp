/*
 * Loads a whole disk file into a string, or leaves the string empty with a reason in `why`.
 * Folders are turned away by path before the open, other non-disk handles after it. Reading goes
 * on until a read succeeds with no bytes, so a size that changes meanwhile does no harm to the
 * result's length.
 */
#include "file_reading.h"

#include <windows.h>

#include <cstdint>
#include <new>
#include <stdexcept>

namespace synlib {

namespace {

// Takes the code as an argument, since the calls made here may replace the thread's last error.
bool cannotRead(DWORD code, std::string* why) {
  char* text = nullptr;
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason =
      length != 0 && text != nullptr ? std::string(text, length) : "error " + std::to_string(code);
  // The system allocated this buffer for the message, and the caller has to free it.
  if (text != nullptr) LocalFree(text);
  while (!reason.empty() &&
         (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
    reason.pop_back();
  *why = "cannot read the file: " + reason;
  return false;
}

bool readOpen(HANDLE file, std::string* bytes, std::string* why) {
  if (GetFileType(file) != FILE_TYPE_DISK) {
    *why = "is not a regular file";
    return false;
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) return cannotRead(GetLastError(), why);
  const std::uint64_t length = static_cast<std::uint64_t>(size.QuadPart);
  if (length >= bytes->max_size()) {
    *why = "too large for this machine (" + std::to_string(length) + " bytes)";
    return false;
  }
  bytes->resize(static_cast<std::size_t>(length));
  std::size_t at = 0;
  char more[4096];
  for (;;) {
    // Past the size found, a file that grows is read on to its new end.
    bool inside = at < bytes->size();
    std::size_t room = inside ? bytes->size() - at : sizeof more;
    // ReadFile counts in 32 bits, so a request stops at 1 GiB: 5 GiB take at least five reads,
    // plus the one that finds the end.
    DWORD chunk = room > (1u << 30) ? (1u << 30) : static_cast<DWORD>(room);
    DWORD got = 0;
    if (!ReadFile(file, inside ? &(*bytes)[at] : more, chunk, &got, nullptr))
      return cannotRead(GetLastError(), why);
    if (got == 0) break;
    if (!inside) bytes->append(more, got);
    at += got;
  }
  bytes->resize(at);
  return true;
}

}  // namespace

bool readWholeFile(const std::string& path, std::string* bytes, std::string* why, bool* missing) {
  bytes->clear();
  if (missing != nullptr) *missing = false;
  // CreateFileA, opened this way, refuses a folder with a mere access error; asking first gives
  // the clearer reason.
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *why = "is a folder, not a file";
    return false;
  }
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (missing != nullptr) *missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    return cannotRead(code, why);
  }
  bool done = false;
  try {
    done = readOpen(file, bytes, why);
  } catch (const std::bad_alloc&) {
    *why = "out of memory";
  } catch (const std::length_error&) {
    *why = "too large for this machine";
  }
  // Reached after a caught exception too, with `done` still false, so the handle never leaks.
  CloseHandle(file);
  if (!done) std::string().swap(*bytes);
  return done;
}

}  // namespace synlib
