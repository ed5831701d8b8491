// synlib test: runs a corpus of inputs against a grammar, compares each
// outcome (the tree, or the messages) with the case's expectation, and
// with --update writes the outcomes as the new expectations.
#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>

#include "commands.h"
#include "corpus.h"
#include "coverage.h"
#include "file_methods.h"
#include "parser_driver.h"
#include "workbench.h"

namespace synlib {

namespace {

// Replaces the file at `path` (through a final link) by `text`, whole or
// not at all: the text goes to a new file beside it, with its permission
// bits, and is synced; that file is then renamed over it. A failure leaves
// the file as it was and no new one, with the system's reason in `*why`.
bool replaceWhole(std::string path, const std::string& text, std::string* why) {
  PathKind kind = PathKind::kMissing;
  unsigned mode = kDefaultMode;
  if (!fileMethods.inspect(path.c_str(), &kind, &mode, why)) return false;
  if (kind == PathKind::kLink) {
    std::error_code error;
    path = std::filesystem::canonical(path, error).string();
    if (error) {
      *why = error.message();
      return false;
    }
    if (!fileMethods.inspect(path.c_str(), &kind, &mode, why)) return false;
  }
  if (kind != PathKind::kFile) mode = kDefaultMode;
  std::mt19937_64 random(std::random_device{}());
  constexpr int kNameAttempts = 100;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string fresh = path + ".new-" + std::to_string(random() % 1000000);
    bool taken = false;
    const FileHandle file = fileMethods.create(fresh.c_str(), mode, &taken, why);
    if (file == kNoFile) {
      if (taken) continue;
      return false;
    }
    const bool written =
        fileMethods.write(file, text.data(), text.size(), why) && fileMethods.sync(file, why);
    std::string closing;
    const bool closed = fileMethods.close(file, &closing);
    if (written && !closed) *why = closing;
    if (written && closed && fileMethods.rename(fresh.c_str(), path.c_str(), why)) return true;
    fileMethods.remove(fresh.c_str(), &closing);
    return false;
  }
  *why = "no free name for a new file beside it";
  return false;
}

// The corpus files that `path` names: the file itself, or every *.corpus
// file under the folder, in the order of their paths.
bool corpusFiles(const std::string& path, std::vector<std::string>* files, std::ostream& err) {
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) {
    files->push_back(path);
    return true;
  }
  for (auto it = std::filesystem::recursive_directory_iterator(path, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    if (it->is_regular_file(error) && it->path().extension() == ".corpus")
      files->push_back(it->path().generic_string());
  if (error) {
    err << path << ": cannot read the folder\n";
    return false;
  }
  std::sort(files->begin(), files->end());
  if (files->empty()) err << path << ": no *.corpus files in the folder\n";
  return !files->empty();
}

const char* severityWord(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return "error";
    case Severity::kWarning:
      return "warning";
    case Severity::kNote:
      return "note";
  }
  return "";
}

// What parsing `input` gives, as a case's expectation writes it.
std::vector<std::string> outcomeLines(const Workbench& w, const ParseDriver& driver,
                                      const std::string& input, Coverage* coverage) {
  ParseOptions options;
  options.buildTree = true;
  Diagnostics d;
  ParseOutcome outcome = driver.parse(input, options, d);
  if (outcome.accepted) {
    if (coverage != nullptr) coverage->add(outcome.tokens);
    std::ostringstream tree;
    writeTree(outcome.tree, w.loaded.getModel(), outcome.tokens, input, tree);
    return splitLines(tree.str());
  }
  d.sortByLocation();
  std::vector<std::string> lines;
  for (const Diagnostic& m : d.all()) {
    std::string line = severityWord(m.severity) + std::string(": ");
    if (m.where.line > 0)
      line += std::to_string(m.where.line) + ":" + std::to_string(m.where.column) + ": ";
    lines.push_back(line + m.message);
  }
  return lines;
}

}  // namespace

int runTest(const TestOptions& options, std::ostream& out, std::ostream& err) {
  std::unique_ptr<Workbench> w = loadWorkbench(options.grammar, err);
  if (!w) return 1;
  std::vector<std::string> files;
  if (!corpusFiles(options.corpus, &files, err)) return 1;
  ParseDriver driver(w->loaded, w->scanner);
  std::unique_ptr<Coverage> coverage;
  if (options.coverage) coverage = std::make_unique<Coverage>(*w);
  std::size_t passed = 0, failed = 0, updated = 0, cases = 0;
  bool broken = false;
  for (const std::string& file : files) {
    std::string text, why;
    if (!readFileBytes(file, &text, &why)) {
      err << file << ": " << why << "\n";
      broken = true;
      continue;
    }
    Diagnostics d(file);
    CorpusFile corpus = readCorpus(text, d);
    d.print(err);
    if (d.hasErrors()) {
      broken = true;
      continue;
    }
    bool changed = false;
    for (CorpusCase& c : corpus.cases) {
      ++cases;
      std::string input = c.input;
      if (!c.inputFile.empty()) {
        std::string named =
            (std::filesystem::path(file).parent_path() / c.inputFile).generic_string();
        if (!readFileBytes(named, &input, &why)) {
          err << file << ":" << c.line << ": the input file " << named << ": " << why << "\n";
          broken = true;
          continue;
        }
      }
      std::vector<std::string> actual = outcomeLines(*w, driver, input, coverage.get());
      if (!c.expected.empty() && actual == c.expected) {
        ++passed;
        continue;
      }
      if (options.update) {
        c.expected = actual;
        changed = true;
        ++updated;
        ++passed;
        out << "UPDATED " << file << ":" << c.line << ": " << c.name << "\n";
        continue;
      }
      ++failed;
      out << "FAIL " << file << ":" << c.line << ": " << c.name << "\n";
      if (c.expected.empty()) {
        out << "  (no expectation yet: --update writes it)\n";
        for (const std::string& line : actual) out << "  +" << line << "\n";
        continue;
      }
      for (const std::string& line : diffLines(c.expected, actual)) out << "  " << line << "\n";
    }
    if (changed && !replaceWhole(file, writeCorpus(corpus), &why)) {
      err << file << ": cannot write the file: " << why << "\n";
      broken = true;
    }
  }
  if (cases == 0 && !broken) {
    err << options.corpus << ": no cases\n";
    broken = true;
  }
  if (coverage) coverage->write(out);
  if (updated > 0) out << updated << " updated\n";
  out << passed << " passed, " << failed << " failed\n";
  return failed == 0 && !broken ? 0 : 1;
}

}  // namespace synlib
