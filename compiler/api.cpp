// The grammar compiler's public interface (include/synlib/compiler.h) over
// the grammar reader, the analysis and the emitter.
#include <synlib/compiler.h>
#include <synlib/parser.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#include "analysis.h"
#include "commands.h"
#include "emit.h"
#include "grammar_reader.h"
#include "report.h"

namespace synlib {

// Filled once by compile and only read afterwards: report needs the grammar and the analysis,
// writeFiles the scanner part of the text too, and both turn back first when `ok` is false.
struct CompiledGrammar::Impl {
  GrammarText grammar;
  Analysis analysis;
  bool ok = false;
  std::string messages;
};

// Leaves `state` without an Impl; compile supplies one before it hands the object out, which is
// why the other methods use `state` unchecked.
CompiledGrammar::CompiledGrammar() noexcept = default;

CompiledGrammar::~CompiledGrammar() = default;

// A grammar with errors still gives an object, with ok() false and the reasons in messages(). Null
// means that an exception was caught, so callers must test both.
std::unique_ptr<CompiledGrammar> CompiledGrammar::compile(
    std::string_view text, const CompileSettings& settings) noexcept {
  try {
    std::unique_ptr<CompiledGrammar> compiled(new CompiledGrammar);
    compiled->state = std::make_unique<Impl>();
    Impl& impl = *compiled->state;
    Diagnostics d(settings.fileName);
    d.setShownLimit(kShownMessages);
    AnalysedGrammar analysed = compileGrammarText(text, settings.strict, d);
    impl.grammar = std::move(analysed.text);
    impl.analysis = std::move(analysed.analysis);
    std::ostringstream printed;
    d.print(printed);
    impl.messages = printed.str();
    impl.ok = !d.hasErrors();
    return compiled;
  } catch (...) {
    return nullptr;
  }
}

bool CompiledGrammar::ok() const noexcept { return state->ok; }

// The reference points into this object's Impl: copy the string to keep it longer than the
// CompiledGrammar.
const std::string& CompiledGrammar::messages() const noexcept { return state->messages; }

// Empty for a grammar with errors. Unlike its neighbours it is not noexcept, so running out of
// memory reaches the caller as an exception.
std::string CompiledGrammar::report() const {
  if (!state->ok) return std::string();
  std::ostringstream out;
  writeReport(state->grammar.grammar, state->analysis, out);
  return out.str();
}

bool CompiledGrammar::writeFiles(const std::string& path, std::string* error) const noexcept {
  std::string ignored;
  // From here on `error` is never null, so the failure paths below can write to it unchecked.
  if (error == nullptr) error = &ignored;
  if (!state->ok) {
    *error = "the grammar has errors";
    return false;
  }
  try {
    // The builder's tables are the core library's module-wide state.
    CoreLibraryLock lock;
    return emitGrammar(state->grammar.grammar, state->analysis, state->grammar.scanner, path,
                       error);
  } catch (...) {
    *error = "out of memory";
    return false;
  }
}

namespace {

// An empty file counts as read: the answer is true and `*out` is empty.
bool readBytes(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

// Takes no lock itself: writeFiles holds it just while emitting, and the reading back goes on
// without it. Use the two strings only when the answer is true, since a failure on the tokens file
// comes after `*image` has been replaced.
bool CompiledGrammar::getBytes(std::string* image, std::string* tokens,
                               std::string* error) const noexcept {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  if (image == nullptr || tokens == nullptr) {
    *error = "no place for the bytes";
    return false;
  }
  try {
    // The builder writes only files: write them in the temporary folder,
    // read them back and remove them.
    std::random_device seed;
    // Two random numbers keep simultaneous calls off each other's files: draws of 12 and 7 give
    // synlib-compile-12-7.syn, and tokensPath derives the second file's name from that.
    const std::string path =
        (std::filesystem::temp_directory_path() /
         ("synlib-compile-" + std::to_string(seed()) + "-" + std::to_string(seed()) + ".syn"))
            .string();
    bool done = writeFiles(path, error);
    // After a failed write nothing is read, so the message from writeFiles stays in `*error`.
    if (done && !(readBytes(path, image) && readBytes(tokensPath(path), tokens))) {
      *error = "cannot read back the compiled grammar";
      done = false;
    }
    // Also reached when writing or reading back failed, as a failed write may leave one of the
    // files behind; removing a file that isn't there does no harm.
    std::remove(path.c_str());
    std::remove(tokensPath(path).c_str());
    return done;
  } catch (...) {
    *error = "out of memory";
    return false;
  }
}

namespace {

// Runs one of the grammar tools under the core library's lock (its builder
// and loaded symbols are module-wide state), memory running out a status.
template <typename Run>
ToolStatus runTool(Run run) noexcept {
  try {
    CoreLibraryLock lock;
    // The tool's result is cast as it is, so the numbers the run functions return must agree with
    // ToolStatus.
    return static_cast<ToolStatus>(run());
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  // Reached only from the two empty handlers; length_error counts as well because a string or
  // vector asked to grow past its maximum size throws it instead of bad_alloc.
  return ToolStatus::kOutOfMemory;
}

}  // namespace

ToolStatus compileGrammarFile(const CompileOptions& options, std::ostream& out,
                              std::ostream& err) noexcept {
  // Capturing by reference is fine because runTool calls the lambda before it returns.
  return runTool([&] { return runCompile(options, out, err); });
}

ToolStatus describeGrammarFile(const std::string& file, DumpFormat format, std::ostream& out,
                               std::ostream& err) noexcept {
  return runTool([&] { return runDump(file, format, out, err); });
}

ToolStatus checkGrammarFile(const std::string& file, const std::string& actions, std::ostream& out,
                            std::ostream& err) noexcept {
  return runTool([&] { return runCheck(file, actions, out, err); });
}

ToolStatus testCorpus(const TestOptions& options, std::ostream& out, std::ostream& err) noexcept {
  // The lock is held until the whole run ends, not taken anew for each test.
  return runTool([&] { return runTest(options, out, err); });
}

ToolStatus diffGrammars(const DiffOptions& options, std::ostream& out, std::ostream& err) noexcept {
  return runTool([&] { return runDiff(options, out, err); });
}

ToolStatus drawDiagrams(const DiagramOptions& options, std::ostream& err) noexcept {
  return runTool([&] { return runDiagram(options, err); });
}

}  // namespace synlib
