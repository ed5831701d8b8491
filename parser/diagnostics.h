// Source positions and the messages of the synlib tool. Every message names
// a file, a line and a column: "FILE:LINE:COL: message" for an error,
// "FILE:LINE:COL: warning: message" and "FILE:LINE:COL: note: message"
// for the others. The tool's parts collect messages in a Diagnostics and
// the command prints them.
#ifndef SYNLIB_PARSER_DIAGNOSTICS_H
#define SYNLIB_PARSER_DIAGNOSTICS_H

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace synlib {

// A 1-based line and column; columns count characters (UTF-8 sequences),
// not bytes. Line 0 means "no position" (a message about a whole file).
struct Location {
  int line = 0;
  int column = 0;
};

enum class Severity { kError, kWarning, kNote };

// What a message about an input is about, for programs that read the
// messages as data (the parser library's ParseDiagnostic).
enum class MessageKind { kOther, kLexical, kSyntax, kLimit, kExpansion };

struct Diagnostic {
  Severity severity = Severity::kError;
  Location where;
  std::string message;
  // Messages about an input: the kind, the bytes concerned [begin, end),
  // and for a syntax error the terminals expected there (ascending) and
  // the terminal of the token found.
  MessageKind kind = MessageKind::kOther;
  std::size_t begin = 0;
  std::size_t end = 0;
  std::vector<int> expected;
  int found = 0;
};

// The messages about one file, in the order they were added.
class Diagnostics {
 public:
  explicit Diagnostics(std::string fileName = {}) : fileName(std::move(fileName)) {}

  void error(Location where, std::string message) {
    add(Severity::kError, where, std::move(message));
  }
  void warning(Location where, std::string message) {
    add(Severity::kWarning, where, std::move(message));
  }
  void note(Location where, std::string message) {
    add(Severity::kNote, where, std::move(message));
  }
  void add(Severity severity, Location where, std::string message);
  void add(Diagnostic diagnostic);
  // Keeps at most `shown` errors and `shown` warnings, each with its notes;
  // later ones are only counted (errorCount still counts every error), and
  // print ends with a line that tells how many were not shown.
  void setShownLimit(std::size_t shown) { limit = shown; }

  const std::vector<Diagnostic>& all() const { return items; }
  std::size_t errorCount() const { return errors; }
  bool hasErrors() const { return errors != 0; }
  const std::string& getFileName() const { return fileName; }
  // Reorders the messages by position (stable, notes stay after their message).
  void sortByLocation();
  // Writes every message as described above, one a line.
  void print(std::ostream& out) const;
  // One message as print writes it, without the newline.
  std::string format(const Diagnostic& diagnostic) const;

 private:
  std::string fileName;
  std::vector<Diagnostic> items;
  std::size_t errors = 0;
  std::size_t limit = static_cast<std::size_t>(-1);
  std::size_t keptErrors = 0, keptWarnings = 0;
  std::size_t hiddenErrors = 0, hiddenWarnings = 0;
  bool hidingNotes = false;  // the message before the next notes was not kept
};

// How many errors, and warnings, the tool shows of one file.
constexpr std::size_t kShownMessages = 100;

// Advances `where` over `text` (a newline starts the next line; a UTF-8
// continuation byte adds no column).
void advance(Location& where, std::string_view text);
// `text` between double quotes, with \\ \" \n \t \r, and \xHH for every
// other control byte (C0, DEL, the bytes of a C1 control) and every byte
// that is not well-formed UTF-8; printable characters stay as they are, so
// the result is always valid UTF-8. The form the .tokens file and the
// messages use.
std::string quote(std::string_view text);
// quote of the first 30 bytes of `text` (cut before a character, not
// inside one), followed by "..." when it is longer: how messages show a
// piece of the input.
std::string quoteExcerpt(std::string_view text);
// Reads a double-quoted text as quote writes it, starting at `text[*at]`
// (which must be the opening quote). Answers false on a malformed text;
// on success `*at` stands after the closing quote.
bool unquote(std::string_view text, std::size_t* at, std::string* out);
// true for the shape of an identifier and a keyword: [A-Za-z_][A-Za-z0-9_]*.
bool isWord(std::string_view text);
inline bool isWordStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline bool isWordChar(char c) { return isWordStart(c) || (c >= '0' && c <= '9'); }
// The value of a hexadecimal digit (either case), or -1.
inline int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace synlib

#endif
