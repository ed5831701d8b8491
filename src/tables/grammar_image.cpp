// The checker of compiled grammar images: walks the three sections as the
// loader does, without allocating, and names the first record that the
// loader could not take as it stands.
#include "tables/grammar_image.h"

#include <bitset>
#include <cstddef>

#include "synlib/grammar_file.h"
#include "synlib/symbol.h"

namespace {

// The walk of one check; `at` is the offset of the record under test and,
// once a fault is found, that of the bad record.
class ImageChecker {
 public:
  ImageChecker(const unsigned char* image, std::size_t length, Symbol* const* symbols)
      : image(image), length(length), symbols(symbols) {}

  int check() {
    int status = checkSymbols();
    if (status == kGrammarLoaded) status = checkRules();
    if (status == kGrammarLoaded) status = checkTables();
    if (status == kGrammarLoaded && at != length) status = kGrammarTrailingBytes;
    return status;
  }

  std::size_t offset() const { return at; }

 private:
  // Walks one section of `size`-byte records up to its terminator, the
  // record whose 16-bit field at `keyAt` is 0, and steps past it. Each
  // other record goes to `checkRecord` with that field; the first status
  // other than loaded stops the walk with `at` on the record. The count of
  // whole records left is worked out once, so the walk is one pointer
  // stepping through them.
  template <typename CheckRecord>
  int checkSection(std::size_t size, std::size_t keyAt, CheckRecord checkRecord) {
    const unsigned char* first = image + at;
    const unsigned char* end = first + (length - at) / size * size;
    for (const unsigned char* r = first; r != end; r += size) {
      unsigned key = getU16(r + keyAt);
      int status = key == 0 ? kGrammarLoaded : checkRecord(r, key);
      if (key == 0 || status != kGrammarLoaded) {
        at += static_cast<std::size_t>(r - first) + (key == 0 ? size : 0);
        return status;
      }
    }
    at += static_cast<std::size_t>(end - first);
    return kGrammarTruncated;
  }

  int checkSymbols() {
    return checkSection(kSymbolRecordSize, kSymbolNumberAt,
                        [this](const unsigned char* r, unsigned number) {
                          if (number >= static_cast<unsigned>(kSymbolSlots)) {
                            return kGrammarBadSymbolNumber;
                          }
                          if (!isFieldTerminated(r + kSymbolNameAt)) {
                            return kGrammarUnterminatedName;
                          }
                          if (seen[number]) return kGrammarDuplicateSymbol;
                          if (symbols != nullptr && symbols[number] != nullptr) {
                            return kGrammarSlotTaken;
                          }
                          seen.set(number);
                          return kGrammarLoaded;
                        });
  }

  // What a rule record and a table record share: a non-terminal number
  // first, and an element or lookahead number at `numberAt`.
  static int checkNumbers(const unsigned char* r, unsigned nonTerminal, std::size_t numberAt) {
    if (!isNonTerminalNumber(nonTerminal)) return kGrammarBadNonTerminal;
    if (getU16(r + numberAt) >= static_cast<unsigned>(kSymbolSlots)) return kGrammarBadElement;
    return kGrammarLoaded;
  }

  int checkRules() {
    return checkSection(kRuleRecordSize, kRuleNonTerminalAt,
                        [](const unsigned char* r, unsigned nonTerminal) -> int {
                          int status = checkNumbers(r, nonTerminal, kRuleElementAt);
                          if (status != kGrammarLoaded) return status;
                          if (!isFieldTerminated(r + kRuleExpansionAt)) {
                            return kGrammarUnterminatedName;
                          }
                          return kGrammarLoaded;
                        });
  }

  int checkTables() {
    skipPlainTableRecords();
    return checkSection(kTableRecordSize, kTableNonTerminalAt,
                        [](const unsigned char* r, unsigned nonTerminal) {
                          return checkNumbers(r, nonTerminal, kTableTerminalAt);
                        });
  }

  // Steps `at` over the table records that the walk would pass without a
  // word, those with both numbers in range, four at a time with one test
  // for the four: the walk then starts at the first four that hold the
  // terminator, a bad record or the image's end. Most of an image is table
  // records, so this is most of the check.
  void skipPlainTableRecords() {
    constexpr std::size_t kGroup = 4 * kTableRecordSize;
    const unsigned char* r = image + at;
    for (std::size_t groups = (length - at) / kGroup; groups > 0; --groups, r += kGroup) {
      bool outside = false;
      for (std::size_t i = 0; i < kGroup; i += kTableRecordSize) {
        unsigned nonTerminal = getU16(r + i + kTableNonTerminalAt);
        unsigned terminal = getU16(r + i + kTableTerminalAt);
        outside |= (nonTerminal - kFirstNonTerminal >= kSymbolSlots - kFirstNonTerminal) |
                   (terminal >= static_cast<unsigned>(kSymbolSlots));
      }
      if (outside) break;
    }
    at = static_cast<std::size_t>(r - image);
  }

  const unsigned char* image;
  std::size_t length;
  Symbol* const* symbols;
  std::size_t at = 0;
  std::bitset<kSymbolSlots> seen;  // symbol numbers met so far
};

}  // namespace

int checkGrammar(const unsigned char* image, std::size_t length, Symbol* const* symbols,
                 std::size_t* badOffset) {
  int status = kGrammarBadArgument;
  std::size_t offset = 0;
  if (image != nullptr || length == 0) {
    ImageChecker checker(image, length, symbols);
    status = checker.check();
    offset = checker.offset();
  }
  if (status != kGrammarLoaded && badOffset != nullptr) *badOffset = offset;
  return status;
}

const char* describeGrammarStatus(int status) {
  switch (status) {
    case kGrammarLoaded:
      return "grammar loaded";
    case kGrammarTruncated:
      return "image ends before its third terminator record";
    case kGrammarBadSymbolNumber:
      return "symbol number 2000 or more";
    case kGrammarDuplicateSymbol:
      return "symbol number given twice";
    case kGrammarBadNonTerminal:
      return "non-terminal number outside 400 to 1999";
    case kGrammarBadElement:
      return "element or lookahead number 2000 or more";
    case kGrammarUnterminatedName:
      return "name field without its NUL";
    case kGrammarTrailingBytes:
      return "bytes after the third terminator record";
    case kGrammarSlotTaken:
      return "symbol slot already taken";
    case kGrammarNoMemory:
      return "private heap exhausted";
    case kGrammarBadArgument:
      return "null image, symbol array or keyword table";
    default:
      return "unknown grammar status";
  }
}
