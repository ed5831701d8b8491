/*
 * Collects the messages about one file, caps how many are kept, sorts and prints them, and
 * converts text to and from its quoted form. Both ways of adding end in add(Diagnostic), which
 * does all the counting that print reports. A note is tied to its message just by coming after it,
 * and the cap and the sort both rest on that order. The free functions keep no state; an escape
 * added to quote must be one that unquote reads.
 */
#include "diagnostics.h"

#include <algorithm>
#include <cstdio>

#include "unicode/utf8.h"

namespace synlib {

void Diagnostics::add(Severity severity, Location where, std::string message) {
  Diagnostic d;
  d.severity = severity;
  d.where = where;
  d.message = std::move(message);
  add(std::move(d));
}

// With a limit of 1, the sequence error, note, error, note keeps the first pair; the second error
// raises errors to 2 and hiddenErrors to 1, and its note is dropped uncounted. Errors and warnings
// fill separate quotas.
void Diagnostics::add(Diagnostic diagnostic) {
  if (diagnostic.severity == Severity::kError) ++errors;
  if (diagnostic.severity != Severity::kNote) {
    bool error = diagnostic.severity == Severity::kError;
    std::size_t& kept = error ? keptErrors : keptWarnings;
    hidingNotes = kept >= limit;
    if (hidingNotes) {
      ++(error ? hiddenErrors : hiddenWarnings);
      return;
    }
    ++kept;
  } else if (hidingNotes) {
    return;
  }
  items.push_back(std::move(diagnostic));
}

void Diagnostics::sortByLocation() {
  // Notes travel with the message before them: sort groups, not items.
  std::vector<std::vector<Diagnostic>> groups;
  for (Diagnostic& d : items) {
    // A note with nothing before it opens a group of its own, so no group is empty when front() is
    // called.
    if (d.severity != Severity::kNote || groups.empty()) groups.emplace_back();
    groups.back().push_back(std::move(d));
  }
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
    const Location& l = a.front().where;
    const Location& r = b.front().where;
    return l.line != r.line ? l.line < r.line : l.column < r.column;
  });
  items.clear();
  for (auto& group : groups)
    for (Diagnostic& d : group) items.push_back(std::move(d));
}

std::string Diagnostics::format(const Diagnostic& d) const {
  std::string text = fileName;
  if (d.where.line > 0) {
    text += ':' + std::to_string(d.where.line) + ':' + std::to_string(d.where.column);
  }
  switch (d.severity) {
    case Severity::kError:
      text += ": ";
      break;
    case Severity::kWarning:
      text += ": warning: ";
      break;
    case Severity::kNote:
      text += ": note: ";
      break;
  }
  return text + d.message;
}

void Diagnostics::print(std::ostream& out) const {
  for (const Diagnostic& d : items) out << format(d) << '\n';
  if (hiddenErrors == 0 && hiddenWarnings == 0) return;
  auto count = [](std::size_t n, const char* what) {
    return std::to_string(n) + " more " + what + (n == 1 ? "" : "s");
  };
  out << fileName << ": ";
  if (hiddenErrors != 0) out << count(hiddenErrors, "error");
  if (hiddenErrors != 0 && hiddenWarnings != 0) out << " and ";
  if (hiddenWarnings != 0) out << count(hiddenWarnings, "warning");
  out << " not shown\n";
}

void advance(Location& where, std::string_view text) {
  for (char c : text) {
    if (c == '\n') {
      ++where.line;
      where.column = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      // From column 1, the three bytes of "aé" lead to column 3: the last one is a continuation
      // byte.
      ++where.column;
    }
  }
}

std::string quote(std::string_view text) {
  std::string out = "\"";
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char u = bytes[i];
    switch (u) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default: {
        // Printable characters stay as they are, in valid UTF-8; control
        // characters (C0, DEL, C1) and ill-formed bytes show as escapes.
        char32_t codePoint = 0;
        const std::size_t length =
            u < 0x80 ? 1 : decodeUtf8(bytes + i, text.size() - i, &codePoint);
        // C1 needs the decoded value. U+0085 is the bytes C2 85: the first is written as \xC2,
        // then 85 stands alone, is ill-formed and becomes \x85.
        const bool control = u < 0x20 || u == 0x7F || (codePoint >= 0x80 && codePoint < 0xA0);
        if (length == 0 || control) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\x%02X", u);
          out += buffer;
          ++i;
          // i has already moved, so this must pass over the ++i after the switch.
          continue;
        }
        out.append(text.substr(i, length));
        i += length;
        continue;
      }
    }
    ++i;
  }
  return out + '"';
}

std::string quoteExcerpt(std::string_view text) {
  constexpr std::size_t kShown = 30;
  if (text.size() <= kShown) return quote(text);
  // Cut before a character, not inside one.
  std::size_t cut = kShown;
  while (cut > kShown - 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  // Three steps back cover the longest UTF-8 sequence; a continuation byte even there means
  // ill-formed text, which is cut at byte 30.
  if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) cut = kShown;
  return quote(text.substr(0, cut)) + "...";
}

// *at moves on success alone, but out may hold a partial text after a failure. \f and \v are read
// too, though quote writes them as \x0C and \x0B.
bool unquote(std::string_view text, std::size_t* at, std::string* out) {
  std::size_t i = *at;
  if (i >= text.size() || text[i] != '"') return false;
  out->clear();
  for (++i; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      *at = i + 1;
      return true;
    }
    if (c == '\n') return false;
    if (c != '\\') {
      *out += c;
      continue;
    }
    if (++i >= text.size()) return false;
    switch (text[i]) {
      case '\\':
        *out += '\\';
        break;
      case '"':
        *out += '"';
        break;
      case 'n':
        *out += '\n';
        break;
      case 't':
        *out += '\t';
        break;
      case 'r':
        *out += '\r';
        break;
      case 'f':
        *out += '\f';
        break;
      case 'v':
        *out += '\v';
        break;
      case 'x': {
        if (i + 2 >= text.size()) return false;
        int high = hexValue(text[i + 1]);
        int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return false;
        *out += static_cast<char>(high * 16 + low);
        // Stops on the second digit, and the loop's ++i steps past it. \x41 gives 4 * 16 + 1 = 65,
        // the letter A.
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return false;
}

bool isWord(std::string_view text) {
  if (text.empty() || !isWordStart(text[0])) return false;
  return std::all_of(text.begin(), text.end(), isWordChar);
}

}  // namespace synlib
