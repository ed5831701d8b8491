/*
 * Reads a regular file whole into a string, or maps it and falls back to that same read when
 * mapping gives null. Both ways start at openRegularFile, and after a successful open the handle
 * is closed once: by readAndClose after the read, or by open as soon as the view exists, since the
 * view outlives the handle.
 */
#include "file_reading.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>

#include "file_access.h"

namespace synlib {

namespace {

bool readOpen(OpenFile file, std::uint64_t size, std::string* bytes, std::string* why) {
  // Compared in 64 bits before the cast below, so that a size too big for std::size_t is refused,
  // not cut.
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
    // After the 100 bytes of a file found 100 bytes long, one more read goes into `more`; its 0
    // ends the loop.
    std::int64_t got = inside ? readSome(file, &(*bytes)[at], bytes->size() - at, why)
                              : readSome(file, more, sizeof more, why);
    if (got < 0) return false;
    if (got == 0) break;
    if (!inside) bytes->append(more, static_cast<std::size_t>(got));
    at += static_cast<std::size_t>(got);
  }
  // A file that ended before its found size leaves unread zero bytes at the tail, which are cut
  // off here.
  bytes->resize(at);
  return true;
}

// Reads the open `file`, found `size` bytes long, into `bytes` and closes
// it; false with `*why` (`bytes` then empty).
bool readAndClose(OpenFile file, std::uint64_t size, std::string* bytes, std::string* why) {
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

}  // namespace

bool readWholeFile(const std::string& path, std::string* bytes, std::string* why, bool* missing) {
  bytes->clear();
  bool absent = false;
  OpenFile file;
  std::uint64_t size = 0;
  bool opened = openRegularFile(path, &file, &size, why, &absent);
  if (missing != nullptr) *missing = absent;
  if (!opened) return false;
  return readAndClose(file, size, bytes, why);
}

InputFile::~InputFile() {
  if (view != nullptr) unmapView(view, size);
}

bool InputFile::open(const std::string& path, std::string* why) {
  if (view != nullptr) unmapView(view, size);
  // Cleared before the new open, so that a failure leaves no ended view for the destructor to
  // unmap again.
  view = nullptr;
  size = released = 0;
  std::string().swap(read);
  bool missing = false;
  OpenFile file;
  std::uint64_t found = 0;
  if (!openRegularFile(path, &file, &found, why, &missing)) return false;
  view = mapView(file, found);
  if (view == nullptr) return readAndClose(file, found, &read, why);
  closeFile(file);
  size = static_cast<std::size_t>(found);
  page = pageSize();
  return true;
}

std::string_view InputFile::bytes() const {
  return view != nullptr ? std::string_view(view, size) : std::string_view(read);
}

void InputFile::release(std::size_t offset) {
  if (view == nullptr || offset < released + kReleaseStep) return;
  // With pages of 4096 bytes, offset 300000 rounds down to 299008, which keeps the page still
  // being read; the next release then waits for offset 561152.
  const std::size_t end = std::min(offset, size) / page * page;
  releaseView(view + released, end - released);
  released = end;
}

}  // namespace synlib
