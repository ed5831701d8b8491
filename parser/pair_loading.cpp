/*
 * Reads each file whole before anything is built from it, and reports a failure through the stream
 * rather than by an exception of its own. loadCompiled needs the grammar loaded first, because the
 * tokens file is checked against its digest.
 */
#include "pair_loading.h"

#include "diagnostics.h"
#include "file_reading.h"
#include "library_file.h"

namespace synlib {

int fail(std::ostream& err, const std::string& file, const std::string& message) {
  err << file << ": " << message << "\n";
  return 1;
}

bool readFile(const std::string& path, std::string* text, std::ostream& err) {
  std::string why;
  if (readWholeFile(path, text, &why)) return true;
  fail(err, path, why);
  return false;
}

bool loadCompiled(const std::string& file, LoadedGrammar& grammar, ScannerSpec* scanner,
                  bool* tokensFound, std::ostream& err) {
  std::string error;
  if (!grammar.loadFile(file, &error)) {
    fail(err, file, error);
    return false;
  }
  std::string tokensFile = tokensPath(file);
  std::string text;
  bool missing = false;
  *tokensFound = readWholeFile(tokensFile, &text, &error, &missing);
  if (!*tokensFound) {
    // A tokens file that doesn't exist is no fault here: the caller gets true and must look at
    // `*tokensFound`. One that exists but can't be read fails.
    if (missing) return true;
    fail(err, tokensFile, error);
    return false;
  }
  Diagnostics d(tokensFile);
  d.setShownLimit(kShownMessages);
  bool ok = readTokensText(text, scanner, d);
  // Printed before the result is looked at, so messages of a successful reading are shown too.
  d.print(err);
  if (!ok) return false;
  std::string mismatch = describeTokensMismatch(grammar, *scanner, file, tokensFile);
  if (mismatch.empty()) return true;
  err << mismatch << "\n";
  return false;
}

std::unique_ptr<DllDesc> loadActions(const std::string& path, std::ostream& err) {
  std::string bytes, why;
  bool missing = false;
  if (readWholeFile(path, &bytes, &why, &missing)) {
    std::string damage = describeLibraryDamage(bytes);
    if (!damage.empty()) {
      fail(err, path, "a damaged library: " + damage);
      return nullptr;
    }
  } else if (!missing) {
    fail(err, path, why);
    return nullptr;
  }
  // Gives the file's bytes back before the library is loaded; clear() could keep the memory.
  std::string().swap(bytes);
  auto library = std::make_unique<DllDesc>(path.c_str(), true);
  if (library->isLoaded()) return library;
  // Asked for at once, since it tells only of the last load.
  std::string reason = describeLoadFailure();
  fail(err, path, "cannot load the library" + (reason.empty() ? std::string() : ": " + reason));
  return nullptr;
}

}  // namespace synlib
