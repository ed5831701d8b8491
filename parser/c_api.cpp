// The parser runtime's C interface (include/synlib/parser_c.h): thin
// wrappers over the C++ interface that catch everything at the border.
#include <kerna.h>
#include <synlib/parser.h>
#include <synlib/parser_c.h>

#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#include "api_impl.h"
#include "pair_loading.h"

// Carries calls from C programs to the C++ parser and hands the answers back through opaque
// handles that the caller frees. A grammar handle shares ownership of an immutable parser; the
// parse entry points all go through `run`, which builds a request, passes events to C callbacks
// and returns a result handle. Expansions are filled first, with callbacks or a loaded library,
// and then lent to a parse or checked against a grammar. The accessors copy plain fields out of a
// result, while texts and arrays stay borrowed from it.
struct synlib_grammar {
  std::shared_ptr<const synlib::Parser> parser;
};

// Owns the library that `functions` only points to, so both travel in one handle. A parse borrows
// `functions`, so the handle has to outlive the calls it is passed to.
struct synlib_expansions {
  synlib::Expansions functions;
  std::unique_ptr<DllDesc> library;  // the one `functions` searches
};

// Holds its own share of the parser, so node names stay readable after the caller has freed the
// grammar handle.
struct synlib_result {
  synlib::ParseResult result;
  std::shared_ptr<const synlib::Parser> parser;  // the tree's names live in it
};

// synlib_result_status casts the C++ status straight to int, so a reordered or renumbered enum has
// to stop the build here instead of giving C callers wrong codes.
static_assert(SYNLIB_ACCEPTED == static_cast<int>(synlib::ParseStatus::kAccepted) &&
                  SYNLIB_REJECTED == static_cast<int>(synlib::ParseStatus::kRejected) &&
                  SYNLIB_ABANDONED == static_cast<int>(synlib::ParseStatus::kAbandoned) &&
                  SYNLIB_EXPANSION_FAILED ==
                      static_cast<int>(synlib::ParseStatus::kExpansionFailed) &&
                  SYNLIB_MISSING_EXPANSIONS ==
                      static_cast<int>(synlib::ParseStatus::kMissingExpansions) &&
                  SYNLIB_STOPPED == static_cast<int>(synlib::ParseStatus::kStopped) &&
                  SYNLIB_INPUT_ERROR == static_cast<int>(synlib::ParseStatus::kInputError),
              "the C statuses are the C++ ones");
// Guards the same kind of plain cast, made for `kind` in synlib_result_diagnostic.
static_assert(SYNLIB_DIAGNOSTIC_LEXICAL == static_cast<int>(synlib::DiagnosticKind::kLexical) &&
                  SYNLIB_DIAGNOSTIC_SYNTAX == static_cast<int>(synlib::DiagnosticKind::kSyntax) &&
                  SYNLIB_DIAGNOSTIC_LIMIT == static_cast<int>(synlib::DiagnosticKind::kLimit) &&
                  SYNLIB_DIAGNOSTIC_EXPANSION ==
                      static_cast<int>(synlib::DiagnosticKind::kExpansion),
              "the C diagnostic kinds are the C++ ones");

namespace {

// Cuts the text to fit and always terminates it when there is a buffer; a null buffer or size 0
// means the caller wants no message.
void copyError(const std::string& text, char* error, size_t size) {
  if (error == nullptr || size == 0) return;
  // One byte is kept for the terminator: with size 5, "no path" has 7 bytes, so 4 are copied and
  // the buffer reads "no p". Testing size == 0 beforehand keeps `size - 1` from wrapping around.
  const size_t length = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(error, text.data(), length);
  error[length] = '\0';
}

// Turns a parser into a handle, or a null parser into a null handle plus the text in `why`. `why`
// is a reference on purpose: callers fill that string in the same argument list, and a reference
// sees the final text whichever argument is evaluated first.
synlib_grammar* wrap(std::shared_ptr<const synlib::Parser> parser, const std::string& why,
                     char* error, size_t size) {
  if (parser == nullptr) {
    copyError(why, error, size);
    return nullptr;
  }
  synlib_grammar* grammar = new (std::nothrow) synlib_grammar;
  if (grammar == nullptr) {
    copyError("out of memory", error, size);
    return nullptr;
  }
  grammar->parser = std::move(parser);
  return grammar;
}

// Hands the C++ events to the C callbacks.
class CEvents : public synlib::ParseEvents {
 public:
  // Keeps a reference to the caller's struct and copies nothing, so the struct must live as long
  // as the adapter, which `run` destroys when it returns.
  explicit CEvents(const synlib_events& events) : events(events) {}
  bool enter(int symbol, const synlib::Span& where) override {
    // C callbacks answer 0 to go on, whereas the C++ interface expects true, hence the comparison.
    // A callback left null counts as "go on", so callers may set just the ones they need.
    return events.enter == nullptr ||
           events.enter(events.user, symbol, where.begin, where.line, where.column) == 0;
  }
  bool token(int terminal, const synlib::Span& where) override {
    return events.token == nullptr || events.token(events.user, terminal, where.begin, where.end,
                                                   where.line, where.column) == 0;
  }
  bool leave(int symbol, const synlib::Span& where) override {
    return events.leave == nullptr ||
           events.leave(events.user, symbol, where.begin, where.end) == 0;
  }

 private:
  const synlib_events& events;
};

// Shared body of the four parse functions. A non-null `path` selects the file and `input` and
// `size` are then ignored; otherwise the bytes in memory are parsed.
synlib_result* run(const synlib_grammar* grammar, const char* input, size_t size, const char* path,
                   int options, const synlib_events* events,
                   const synlib_expansions* expansions = nullptr) {
  // Allocated before the arguments are checked, so that bad arguments can be reported inside a
  // result. A null return here means there was no memory for one.
  synlib_result* result = new (std::nothrow) synlib_result;
  if (result == nullptr) return nullptr;
  // Null input with size 0 is accepted as an empty text; null input with any other size is an
  // input error.
  if (grammar == nullptr || (path == nullptr && input == nullptr && size != 0)) {
    result->result.status = synlib::ParseStatus::kInputError;
    result->result.error = "no grammar or no input";
    return result;
  }
  // Copies the shared pointer, which is what lets the result outlive the grammar handle.
  result->parser = grammar->parser;
  std::unique_ptr<CEvents> adapter;
  synlib::ParseRequest request;
  // Tests a single bit, so other bits set in `options` do not affect the tree.
  request.tree = (options & SYNLIB_PARSE_TREE) != 0;
  if (expansions != nullptr) request.expansions = &expansions->functions;
  try {
    if (events != nullptr) {
      // `adapter` is declared outside the try block because the request holds just a raw pointer
      // to it and the parse below still uses it.
      adapter = std::make_unique<CEvents>(*events);
      request.events = adapter.get();
    }
  } catch (...) {
    result->result.error = "out of memory";
    return result;
  }
  if (path != nullptr)
    result->result = grammar->parser->parseFile(path, request);
  else
    result->result =
        grammar->parser->parse(std::string_view(input == nullptr ? "" : input, size), request);
  return result;
}

}  // namespace

extern "C" {

synlib_grammar* synlib_grammar_load(const char* path, char* error, size_t error_size) {
  if (path == nullptr) {
    copyError("no path", error, error_size);
    return nullptr;
  }
  std::string why;
  try {
    return wrap(synlib::Parser::loadFile(path, &why), why, error, error_size);
  } catch (...) {
    copyError("out of memory", error, error_size);
    return nullptr;
  }
}

synlib_grammar* synlib_grammar_load_bytes(const void* image, size_t image_size, const char* tokens,
                                          size_t tokens_size, char* error, size_t error_size) {
  // A null pointer is allowed only with size 0, for the image and for the tokens separately.
  if ((image == nullptr && image_size != 0) || (tokens == nullptr && tokens_size != 0)) {
    copyError("null bytes", error, error_size);
    return nullptr;
  }
  std::string why;
  try {
    return wrap(synlib::Parser::loadBytes(
                    image, image_size,
                    std::string_view(tokens == nullptr ? "" : tokens, tokens_size), &why),
                why, error, error_size);
  } catch (...) {
    copyError("out of memory", error, error_size);
    return nullptr;
  }
}

void synlib_grammar_free(synlib_grammar* grammar) { delete grammar; }

const char* synlib_grammar_symbol_name(const synlib_grammar* grammar, int number) {
  // Asks `has` first, so a number the parser does not know gives null and never reaches
  // symbolName.
  if (grammar == nullptr || !grammar->parser->has(number)) return nullptr;
  return grammar->parser->symbolName(number);
}

int synlib_grammar_find_symbol(const synlib_grammar* grammar, const char* name) {
  return grammar == nullptr || name == nullptr ? 0 : grammar->parser->findSymbol(name);
}

int synlib_grammar_start_symbol(const synlib_grammar* grammar) {
  return grammar == nullptr ? 0 : grammar->parser->startSymbol();
}

int synlib_grammar_end_terminal(const synlib_grammar* grammar) {
  return grammar == nullptr ? 0 : grammar->parser->endTerminal();
}

synlib_result* synlib_parse(const synlib_grammar* grammar, const char* input, size_t size,
                            int options, const synlib_events* events) {
  return run(grammar, input, size, nullptr, options, events);
}

synlib_result* synlib_parse_file(const synlib_grammar* grammar, const char* path, int options,
                                 const synlib_events* events) {
  // Size 1 with null input is deliberate: it trips the argument check in `run` and yields an input
  // error. With size 0 the call would quietly parse an empty text instead.
  if (path == nullptr) return run(grammar, nullptr, 1, nullptr, options, events);
  return run(grammar, nullptr, 0, path, options, events);
}

synlib_result* synlib_parse_with_expansions(const synlib_grammar* grammar, const char* input,
                                            size_t size, int options, const synlib_events* events,
                                            const synlib_expansions* expansions) {
  return run(grammar, input, size, nullptr, options, events, expansions);
}

synlib_result* synlib_parse_file_with_expansions(const synlib_grammar* grammar, const char* path,
                                                 int options, const synlib_events* events,
                                                 const synlib_expansions* expansions) {
  // Null path handled as in synlib_parse_file, through the size of 1.
  if (path == nullptr) return run(grammar, nullptr, 1, nullptr, options, events, expansions);
  return run(grammar, nullptr, 0, path, options, events, expansions);
}

synlib_expansions* synlib_expansions_new(void) { return new (std::nothrow) synlib_expansions; }

void synlib_expansions_free(synlib_expansions* expansions) { delete expansions; }

int synlib_expansions_add(synlib_expansions* expansions, const char* name,
                          SynlibExpandCallback callback, void* data) {
  if (expansions == nullptr || name == nullptr) return 1;
  // Turns true for success into the C convention of 0 for success.
  return expansions->functions.add(name, callback, data) ? 0 : 1;
}

// Replaces any library loaded earlier. When loading fails, the handle keeps the library it had,
// since nothing is assigned before the null check.
int synlib_expansions_load_library(synlib_expansions* expansions, const char* path, char* error,
                                   size_t error_size) {
  if (expansions == nullptr || path == nullptr) {
    copyError("no expansions or no path", error, error_size);
    return 1;
  }
  try {
    // Checked and loaded as the synlib tool loads its --actions library.
    std::ostringstream why;
    std::unique_ptr<DllDesc> library = synlib::loadActions(path, why);
    if (library == nullptr) {
      // The messages come as lines; trailing newlines are dropped so the caller gets bare text,
      // while newlines between messages stay.
      std::string text = why.str();
      while (!text.empty() && text.back() == '\n') text.pop_back();
      copyError(text, error, error_size);
      return 1;
    }
    // `functions` must be pointed at the new library first: the assignment below destroys the
    // previous one, which it would otherwise still refer to.
    expansions->functions.setLibrary(library.get());
    expansions->library = std::move(library);
    return 0;
  } catch (...) {
    copyError("out of memory", error, error_size);
    return 1;
  }
}

// The lambda captures `data` by value as a pointer, so what it points to must remain valid for as
// long as output may be printed. A null `print` removes the setting.
void synlib_expansions_set_output(synlib_expansions* expansions,
                                  void (*print)(void* data, const char* text), void* data) {
  if (expansions == nullptr) return;
  try {
    if (print == nullptr)
      expansions->functions.setOutput(nullptr);
    else
      expansions->functions.setOutput([print, data](const char* text) { print(data, text); });
  } catch (...) {
    expansions->functions.setOutput(nullptr);
  }
}

// Returns how many expansions are unresolved, so 0 means the grammar can use this set. Null
// arguments and exceptions return 1, which looks like one missing expansion; the text in `error`
// tells them apart.
size_t synlib_grammar_check_expansions(const synlib_grammar* grammar,
                                       const synlib_expansions* expansions, char* error,
                                       size_t error_size) {
  if (grammar == nullptr || expansions == nullptr) {
    copyError("no grammar or no expansions", error, error_size);
    return 1;
  }
  try {
    std::vector<synlib::UnresolvedExpansion> missing =
        grammar->parser->findMissing(expansions->functions);
    // With nothing missing, the caller's buffer is left untouched, not emptied.
    if (!missing.empty()) copyError(synlib::describeMissing(missing), error, error_size);
    return missing.size();
  } catch (...) {
    copyError("out of memory", error, error_size);
    return 1;
  }
}

void synlib_result_free(synlib_result* result) { delete result; }

int synlib_result_status(const synlib_result* result) {
  return result == nullptr ? SYNLIB_INPUT_ERROR : static_cast<int>(result->result.status);
}

// Answers an empty string for a null result, so the caller can print it unchecked; otherwise the
// pointer is valid until the result is freed.
const char* synlib_result_error(const synlib_result* result) {
  return result == nullptr ? "" : result->result.error.c_str();
}

size_t synlib_result_missing_count(const synlib_result* result) {
  return result == nullptr ? 0 : result->result.missing.size();
}

int synlib_result_missing(const synlib_result* result, size_t index, synlib_missing* out) {
  // Valid indexes run from 0 to the count minus 1; on failure `out` is not written.
  if (result == nullptr || out == nullptr || index >= result->result.missing.size()) return 1;
  const synlib::UnresolvedExpansion& m = result->result.missing[index];
  out->non_terminal = m.nonTerminal;
  out->rule = m.rule;
  out->position = m.position;
  // Borrowed from the result, so a caller that needs the name after synlib_result_free has to copy
  // it.
  out->name = m.name.c_str();
  return 0;
}

size_t synlib_result_diagnostic_count(const synlib_result* result) {
  return result == nullptr ? 0 : result->result.diagnostics.size();
}

int synlib_result_diagnostic(const synlib_result* result, size_t index, synlib_diagnostic* out) {
  if (result == nullptr || out == nullptr || index >= result->result.diagnostics.size()) return 1;
  const synlib::ParseDiagnostic& d = result->result.diagnostics[index];
  out->kind = static_cast<int>(d.kind);
  out->begin = d.where.begin;
  out->end = d.where.end;
  out->line = d.where.line;
  out->column = d.where.column;
  out->message = d.message.c_str();
  // An empty list is given as null with count 0, because data() of an empty vector need not be
  // null. The array itself belongs to the result.
  out->expected = d.expected.empty() ? nullptr : d.expected.data();
  out->expected_count = d.expected.size();
  out->found = d.found;
  return 0;
}

size_t synlib_result_node_count(const synlib_result* result) {
  return result == nullptr ? 0 : result->result.tree.size();
}

int synlib_result_node(const synlib_result* result, unsigned index, synlib_node* out) {
  if (result == nullptr || out == nullptr || index >= result->result.tree.size()) return 1;
  const synlib::SyntaxTree::Node& n = result->result.tree.node(index);
  out->symbol = n.symbol;
  // Points into the parser that the result keeps alive, not into the node.
  out->name = n.name;
  out->is_terminal = n.terminal ? 1 : 0;
  out->begin = n.where.begin;
  out->end = n.where.end;
  out->line = n.where.line;
  out->column = n.where.column;
  out->parent = n.parent;
  out->first_child = n.firstChild;
  out->next_sibling = n.nextSibling;
  out->child_count = n.childCount;
  return 0;
}

}  // extern "C"
