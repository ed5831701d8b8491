/*
 * Finds the core library's file, loads it to ask its DllGetVersion for the version numbers, then
 * reads the same file as raw bytes to pull out the identification text embedded in it. Each step
 * that fails ends the run through fail, with one message and result 1.
 */
#include "version_command.h"

#include <synlib.h>

#include <fstream>
#include <iterator>

#include "library_module.h"

namespace synlib {

namespace {

int fail(std::ostream& err, const std::string& file, const std::string& message) {
  err << file << ": " << message << "\n";
  return 1;
}

// Reads the whole file at `path`, as bytes.
bool readBytes(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int runVersion(std::ostream& out, std::ostream& err) {
  std::string path = findLibraryFile();
  if (path.empty()) return fail(err, "synlib", "cannot find the library's file");
  DllDesc library(path.c_str(), true);
  void* function = library.isLoaded() ? library.library->getMethod("DllGetVersion", true) : nullptr;
  if (function == nullptr) return fail(err, path, "the library exports no DllGetVersion");
  SynlibVersionInfo info = {};
  // Set before the call: by the DllGetVersion convention the caller states the structure's size
  // here, and the callee goes by it.
  info.cbSize = sizeof info;
  if (reinterpret_cast<SynlibGetVersionProc>(function)(&info) != 0)
    return fail(err, path, "DllGetVersion failed");
  out << "synlib " << info.dwMajorVersion << "." << info.dwMinorVersion << "." << info.dwBuildNumber
      << "." << info.dwPlatformID << "\n";
  std::string image;
  if (!readBytes(path, &image)) return fail(err, path, "cannot read the file");
  std::size_t at = image.find("@(#)");
  if (at == std::string::npos) return fail(err, path, "the library holds no identification text");
  // The text runs to a NUL, a newline, the image's end or 200 bytes, marker included: "@(#)abc"
  // and a NUL give 7 bytes.
  std::size_t end = at;
  while (end < image.size() && image[end] != '\0' && image[end] != '\n' && end - at < 200) ++end;
  out << image.substr(at, end - at) << "\n";
  out << "library: " << path << "\n";
  return 0;
}

}  // namespace synlib
