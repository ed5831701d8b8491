#include "file_reading.h"

#include <cstdint>
#include <new>
#include <stdexcept>

#include "file_access.h"

namespace synlib {

namespace {

bool readOpen(OpenFile file, std::uint64_t size, std::string* bytes, std::string* why) {
  if (size >= bytes->max_size()) {
    *why = "too large for this machine (" + std::to_string(size) + " bytes)";
    return false;
  }
  bytes->resize(static_cast<std::size_t>(size));
  std::size_t at = 0;
  char more[4096];
  for (;;) {
    // Past the size found, a file that grows is read on to its new end.
    bool inside = at < bytes->size();
    std::int64_t got = inside ? readSome(file, &(*bytes)[at], bytes->size() - at, why)
                              : readSome(file, more, sizeof more, why);
    if (got < 0) return false;
    if (got == 0) break;
    if (!inside) bytes->append(more, static_cast<std::size_t>(got));
    at += static_cast<std::size_t>(got);
  }
  bytes->resize(at);
  return true;
}

}  // namespace

bool readWholeFile(const std::string& path, std::string* bytes, std::string* why, bool* missing) {
  bytes->clear();
  bool absent = false;
  OpenFile file;
  std::uint64_t size = 0;
  bool opened = openRegularFile(path, &file, &size, why, &absent);
  if (missing != nullptr) *missing = absent;
  if (!opened) return false;
  bool done = false;
  try {
    done = readOpen(file, size, bytes, why);
  } catch (const std::bad_alloc&) {
    *why = "out of memory";
  } catch (const std::length_error&) {
    *why = "too large for this machine";
  }
  closeFile(file);
  if (!done) std::string().swap(*bytes);
  return done;
}

}  // namespace synlib
