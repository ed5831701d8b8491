/*
 * Walks the objects loaded in this process and returns the path of the first whose file name
 * starts with libsynlib.so.
 */
#include "library_module.h"

#include <link.h>

#include <cstring>

namespace synlib {

namespace {

int visit(struct dl_phdr_info* info, size_t, void* data) {
  const char* name = info->dlpi_name;
  if (name == nullptr) return 0;
  const char* base = std::strrchr(name, '/');
  base = base ? base + 1 : name;
  // Comparing only the prefix also accepts versioned names such as libsynlib.so.1.
  if (std::strncmp(base, "libsynlib.so", 12) != 0) return 0;
  *static_cast<std::string*>(data) = name;
  // A nonzero answer ends the walk.
  return 1;
}

}  // namespace

std::string findLibraryFile() {
  std::string path;
  dl_iterate_phdr(visit, &path);
  return path;
}

}  // namespace synlib
