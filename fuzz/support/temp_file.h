// A file in the system's temporary folder that holds one input at a time,
// for targets whose code under test reads files by name. The name is
// chosen once per process; each fill truncates and rewrites the file, and
// the file is removed when the object goes.
#ifndef SYNLIB_FUZZ_SUPPORT_TEMP_FILE_H
#define SYNLIB_FUZZ_SUPPORT_TEMP_FILE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "support/check.h"

namespace fuzz {

class TempFile {
 public:
  TempFile() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    path = (std::filesystem::temp_directory_path() / ("synlib-fuzz-" + std::to_string(random())))
               .string();
  }
  ~TempFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Makes the file hold exactly `size` bytes of `data`; answers its name.
  const char* fill(const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    FUZZ_CHECK(out.good());
    return path.c_str();
  }

 private:
  std::string path;
};

}  // namespace fuzz

#endif
