#include "emit.h"

#include <synlib.h>

#include <chrono>
#include <cstdint>
#include <random>

#include "digest.h"
#include "file_methods.h"

namespace synlib {

namespace {

constexpr const char* kTemporaryMark = ".new-";
constexpr std::size_t kTemporaryLetters = 6;
constexpr const char* kLibraryMark = ".tmp-";  // what writeRules adds for its own file
constexpr int kNameAttempts = 100;

// The length of the folder part of `path`, its last separator included.
std::size_t folderLength(const std::string& path) {
  std::size_t slash = path.find_last_of(kPathSeparators);
  return slash == std::string::npos ? 0 : slash + 1;
}

bool isNameLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Whether `name` at `at` holds `mark` and then kTemporaryLetters letters.
bool hasMarkAt(const std::string& name, std::size_t at, const char* mark) {
  std::size_t length = std::char_traits<char>::length(mark);
  if (name.compare(at, length, mark) != 0) return false;
  if (name.size() < at + length + kTemporaryLetters) return false;
  for (std::size_t i = at + length; i < at + length + kTemporaryLetters; ++i)
    if (!isNameLetter(name[i])) return false;
  return true;
}

// Whether `name` is one of the temporary files that writing `base` makes:
// base.new-XXXXXX, base.new-XXXXXX.tokens, or the library's own file for
// the former, base.new-XXXXXX.tmp-XXXXXX.
bool isTemporaryOf(const std::string& name, const std::string& base) {
  if (name.compare(0, base.size(), base) != 0 || !hasMarkAt(name, base.size(), kTemporaryMark))
    return false;
  std::size_t rest =
      base.size() + std::char_traits<char>::length(kTemporaryMark) + kTemporaryLetters;
  std::string tail = name.substr(rest);
  return tail.empty() || tail == ".tokens" ||
         (tail.size() == std::char_traits<char>::length(kLibraryMark) + kTemporaryLetters &&
          hasMarkAt(tail, 0, kLibraryMark));
}

std::string temporaryName(const std::string& path) {
  static std::mt19937_64 random([] {
    std::random_device device;
    auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    static int here;
    return (static_cast<std::uint64_t>(device()) << 32) ^ static_cast<std::uint64_t>(now) ^
           reinterpret_cast<std::uintptr_t>(&here);
  }());
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = path + kTemporaryMark;
  for (std::size_t i = 0; i < kTemporaryLetters; ++i) name += kLetters[random() % 36];
  return name;
}

// Writes FILE and FILE.tokens as one unit. Both go to new files beside
// FILE first, are synced, and replace the old ones by renames, FILE.tokens
// first: since FILE.tokens carries the digest of FILE's bytes, a stop at
// any point leaves the old pair, the new pair, or a new FILE.tokens beside
// the old FILE, which every reader refuses; never a pair that is read as
// whole but isn't. The lock FILE.lock keeps two compiles to one FILE from
// mixing their files.
class PairWriter {
 public:
  PairWriter(const std::string& path, std::string* error)
      : path(path), tokens(tokensPath(path)), error(error) {}

  ~PairWriter() {
    // On every way out before the renames: no temporary file stays.
    std::string why;
    if (tokensMade) fileMethods.remove(tokensTemp.c_str(), &why);
    if (compiledMade) fileMethods.remove(compiledTemp.c_str(), &why);
    if (lock != kNoFile) fileMethods.close(lock, &why);
  }

  bool write(ScannerSpec scanner) {
    unsigned mode = kDefaultMode, tokensMode = kDefaultMode;
    if (!inspect(path, &mode) || !inspect(tokens, &tokensMode)) return false;
    if (tokensMode == kDefaultMode) tokensMode = mode;
    std::string why;
    lock = fileMethods.lock((path + ".lock").c_str(), &why);
    if (lock == kNoFile) return fail("cannot lock " + path + ".lock", why);
    removeStaleTemporaries();

    std::string image;
    if (!writeCompiled(mode, &image)) return false;
    scanner.grammarDigest = digestOf(image.data(), image.size());
    if (!writeTokens(writeTokensText(scanner), tokensMode)) return false;

    if (!fileMethods.rename(tokensTemp.c_str(), tokens.c_str(), &why))
      return fail("cannot replace " + tokens, why);
    tokensMade = false;
    if (!fileMethods.rename(compiledTemp.c_str(), path.c_str(), &why))
      return fail("cannot replace it (" + tokens +
                      " is the new one already, so the two are refused until the grammar is "
                      "compiled again)",
                  why);
    compiledMade = false;
    if (!fileMethods.syncFolder(path.c_str(), &why))
      return fail("written, but its folder could not be synced", why);
    return true;
  }

 private:
  bool fail(const std::string& what, const std::string& why) {
    *error = what + ": " + why;
    return false;
  }

  // Refuses what only a file may be replaced by; the mode of a file there.
  bool inspect(const std::string& file, unsigned* mode) {
    PathKind kind = PathKind::kMissing;
    std::string why;
    std::string what = file == path ? std::string("it") : file;
    if (!fileMethods.inspect(file.c_str(), &kind, mode, &why))
      return fail("cannot write " + what, why);
    if (kind == PathKind::kFolder) return fail("cannot replace " + what, "it is a folder");
    if (kind == PathKind::kOther) return fail("cannot replace " + what, "it is not a regular file");
    return true;
  }

  // Temporary files of earlier compiles that were stopped: under the lock
  // no other compile of FILE is writing them.
  void removeStaleTemporaries() {
    std::vector<std::string> names;
    std::string why;
    if (!fileMethods.list(path.c_str(), &names, &why)) return;
    std::string folder = path.substr(0, folderLength(path));
    std::string base = path.substr(folder.size());
    for (const std::string& name : names)
      if (isTemporaryOf(name, base)) fileMethods.remove((folder + name).c_str(), &why);
  }

  // FILE's new bytes, through writeRules, in a new file of FILE's mode;
  // read back for their digest and synced.
  bool writeCompiled(unsigned mode, std::string* image) {
    std::string why;
    FileHandle file = kNoFile;
    for (int attempt = 0; file == kNoFile && attempt < kNameAttempts; ++attempt) {
      compiledTemp = temporaryName(path);
      bool taken = false;
      file = fileMethods.create(compiledTemp.c_str(), mode, &taken, &why);
      if (file == kNoFile && !taken) return fail("cannot create a file beside it", why);
    }
    if (file == kNoFile) return fail("cannot create a file beside it", why);
    compiledMade = true;
    if (!fileMethods.close(file, &why)) return fail("cannot write it", why);
    if (!fileMethods.writeImage(compiledTemp.c_str(), &why)) return fail("cannot write it", why);
    file = fileMethods.open(compiledTemp.c_str(), &why);
    if (file == kNoFile) return fail("cannot read back what was written", why);
    bool done =
        fileMethods.read(file, image, &why) || fail("cannot read back what was written", why);
    done = done && (fileMethods.sync(file, &why) || fail("cannot write it", why));
    std::string closing;
    if (!fileMethods.close(file, &closing) && done) return fail("cannot write it", closing);
    return done;
  }

  bool writeTokens(const std::string& text, unsigned mode) {
    tokensTemp = compiledTemp + ".tokens";
    std::string why;
    bool taken = false;
    FileHandle file = fileMethods.create(tokensTemp.c_str(), mode, &taken, &why);
    if (file == kNoFile) return fail("cannot write " + tokens, why);
    tokensMade = true;
    bool done =
        fileMethods.write(file, text.data(), text.size(), &why) && fileMethods.sync(file, &why);
    std::string closing;
    bool closed = fileMethods.close(file, &closing);
    if (!done) return fail("cannot write " + tokens, why);
    if (!closed) return fail("cannot write " + tokens, closing);
    return true;
  }

  const std::string& path;
  const std::string tokens;
  std::string* error;
  std::string compiledTemp, tokensTemp;
  bool compiledMade = false, tokensMade = false;
  FileHandle lock = kNoFile;
};

}  // namespace

bool emitGrammar(const Grammar& g, const Analysis& a, const ScannerSpec& scanner,
                 const std::string& path, std::string* error) {
  auto refused = [&](const std::string& what) {
    *error = "the library refused " + what;
    return false;
  };
  if (initTables() != 0) return refused("initTables (out of memory)");
  for (int n = 1; n < kSlots; ++n) {
    if (!g.has(n)) continue;
    const GrammarSymbol& s = g.at(n);
    if (addSymbol(n, s.name.c_str(), s.keyword) != 0)
      return refused("symbol " + std::to_string(n) + " (" + s.name + ")");
  }
  for (int n : g.nonTerminals()) {
    const auto& rules = g.at(n).rules;
    for (std::size_t k = 0; k < rules.size(); ++k)
      for (const Element& e : rules[k].elements)
        if (addRuleFactor(n, static_cast<int>(k) + 1, e.symbol, e.expansion.c_str()) != 0)
          return refused("an element of rule " + std::to_string(k + 1) + " of " + g.at(n).name);
  }
  for (const auto& [n, cells] : a.table)
    for (const TableCell& cell : cells)
      for (int rule : cell.rules)
        if (addParsingTableEntry(n, cell.terminal, rule) != 0)
          return refused("a table cell of " + g.at(n).name);
  if (path.empty()) {
    *error = "no file name";
    return false;
  }
  return PairWriter(path, error).write(scanner);
}

}  // namespace synlib
