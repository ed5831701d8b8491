/*
 * Turns a grammar path into a ready-to-parse workbench, or into messages on the error stream and a
 * null result. The file's bytes choose between two loaders, and both must fill the loaded grammar,
 * the scanner spec and the analysis. Only then can the shared last steps run: the scanner is
 * compiled from the spec, and the parseability check reads all three.
 */
#include "workbench.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "emit.h"
#include "file_reading.h"
#include "grammar_reader.h"
#include "parser_driver.h"
#include "report.h"

namespace synlib {

bool readFileBytes(const std::string& path, std::string* text, std::string* why, bool* missing) {
  // Checked before it is read: a folder or a device is refused, not read.
  return readWholeFile(path, text, why, missing);
}

namespace {

// A fresh name in the system's folder for temporary files.
std::string temporaryPath() {
  // With the error-code overload a failed lookup doesn't throw; the name then falls in the current
  // directory.
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) folder = ".";
  std::random_device device;
  // The clock is mixed in so that names still differ between runs where random_device yields a
  // fixed sequence.
  std::mt19937_64 random(
      device() ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  return (folder / ("synlib-" + std::to_string(random()) + ".syn")).string();
}

// Compiles the text to a temporary compiled file and loads that: the
// parser runs on what `synlib compile` would have written.
bool compileAndLoad(Workbench& w, const std::string& text, std::ostream& err) {
  Diagnostics d(w.path);
  AnalysedGrammar analysed = compileGrammarText(text, false, d);
  d.print(err);
  if (d.hasErrors()) return false;
  GrammarText& grammar = analysed.text;
  w.analysis = std::move(analysed.analysis);
  std::string compiled = temporaryPath();
  std::string error;
  // Emitting reads the grammar and scanner spec, so they are moved into the workbench only further
  // down. If it fails, the load is skipped and `error` keeps the reason.
  bool written = emitGrammar(grammar.grammar, w.analysis, grammar.scanner, compiled, &error);
  bool loaded = written && w.loaded.loadFile(compiled, &error);
  // Runs after a failure too, so a partial write leaves nothing behind; results are ignored
  // because some of these files may not exist.
  std::remove(compiled.c_str());
  std::remove(tokensPath(compiled).c_str());
  std::remove((compiled + ".lock").c_str());
  if (!loaded) {
    err << w.path << ": " << error << "\n";
    return false;
  }
  w.text = std::move(grammar.grammar);
  w.spec = std::move(grammar.scanner);
  return true;
}

bool loadCompiledFile(Workbench& w, std::ostream& err) {
  std::string error;
  if (!w.loaded.loadFile(w.path, &error)) {
    err << w.path << ": " << error << "\n";
    return false;
  }
  std::string tokensFile = tokensPath(w.path);
  std::string text;
  bool missing = false;
  if (!readFileBytes(tokensFile, &text, &error, &missing)) {
    if (missing)
      err << w.path << ": no scanner definitions (" << tokensFile << ")\n";
    else
      err << tokensFile << ": " << error << "\n";
    return false;
  }
  Diagnostics d(tokensFile);
  bool ok = readTokensText(text, &w.spec, d);
  d.print(err);
  if (!ok) return false;
  // Two files that each read well may still not belong together, so the pair is compared before
  // the analysis.
  std::string mismatch = describeTokensMismatch(w.loaded, w.spec, w.path, tokensFile);
  if (!mismatch.empty()) {
    err << mismatch << "\n";
    return false;
  }
  w.analysis = analyze(w.loaded.getModel());
  return true;
}

}  // namespace

std::unique_ptr<Workbench> loadWorkbench(const std::string& path, std::ostream& err) {
  auto w = std::make_unique<Workbench>();
  w->path = path;
  std::string bytes, why;
  if (!readFileBytes(path, &bytes, &why)) {
    err << path << ": " << why << "\n";
    return nullptr;
  }
  w->fromText = bytes.find('\0') == std::string::npos;
  if (!(w->fromText ? compileAndLoad(*w, bytes, err) : loadCompiledFile(*w, err))) return nullptr;
  if (!w->scanner.compile(w->spec, &why)) {
    err << tokensPath(path) << ": " << why << "\n";
    return nullptr;
  }
  // These diagnostics are printed only when the check fails; on success they are dropped.
  Diagnostics checks(path);
  if (!checkParseable(w->loaded, w->spec, w->analysis, checks)) {
    checks.print(err);
    return nullptr;
  }
  return w;
}

}  // namespace synlib
