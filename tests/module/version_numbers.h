// The four numbers a VersionReader finds, as one comparable and printable
// value, shared by the reader's tests, with the numbers the library itself
// carries.
#ifndef SYNLIB_TESTS_MODULE_VERSION_NUMBERS_H
#define SYNLIB_TESTS_MODULE_VERSION_NUMBERS_H

#include <ostream>

#include "module/version_reader.h"
#include "module_version.h"

struct Numbers {
  int major, minor, build, revision;
  bool operator==(const Numbers& other) const {
    return major == other.major && minor == other.minor && build == other.build &&
           revision == other.revision;
  }
};

inline std::ostream& operator<<(std::ostream& out, const Numbers& n) {
  return out << n.major << '.' << n.minor << '.' << n.build << '.' << n.revision;
}

inline Numbers numbersOf(const VersionReader& reader) {
  return {reader.major, reader.minor, reader.build, reader.revision};
}

constexpr Numbers kNone = {0, 0, 0, 0};
constexpr Numbers kLibraryVersion = {SYNLIB_VERSION_MAJOR, SYNLIB_VERSION_MINOR,
                                     SYNLIB_VERSION_BUILD, SYNLIB_VERSION_REVISION};

#endif  // SYNLIB_TESTS_MODULE_VERSION_NUMBERS_H
