/*
 * Looks for a library file that was cut short, by checking that the headers, tables and contents
 * its own fields point to lie inside the bytes. The first bytes choose the ELF or the PE check,
 * and each reads its numbers through Fields. The answer is a text for the first range found to run
 * past the end, or an empty string when there is none or the format is neither of the two.
 */
#include "library_file.h"

#include <cstdint>

namespace synlib {

namespace {

// Little- or big-endian unsigned fields read inside `bytes`; a read past
// the end answers false.
class Fields {
 public:
  Fields(std::string_view bytes, bool bigEndian) : bytes(bytes), bigEndian(bigEndian) {}
  // Builds the value from its most significant byte down: the little-endian bytes 34 12 give
  // 0x1234. On failure `*value` keeps what it held, so callers set their variables to 0 first.
  bool get(std::uint64_t at, int size, std::uint64_t* value) const {
    if (at > bytes.size() || bytes.size() - at < static_cast<std::uint64_t>(size)) return false;
    std::uint64_t v = 0;
    for (int i = 0; i < size; ++i) {
      std::uint64_t byte = static_cast<unsigned char>(bytes[at + (bigEndian ? i : size - 1 - i)]);
      v = v << 8 | byte;
    }
    *value = v;
    return true;
  }
  // Whether [offset, offset + length) lies inside the bytes.
  bool holds(std::uint64_t offset, std::uint64_t length) const {
    // Subtracting after the first test, rather than adding offset and length, keeps huge values
    // from wrapping round to a small sum that would pass.
    return offset <= bytes.size() && length <= bytes.size() - offset;
  }
  std::uint64_t size() const { return bytes.size(); }

 private:
  std::string_view bytes;
  bool bigEndian;
};

// The second number in the message is the first byte after the range, not its last.
std::string beyond(const std::string& what, std::uint64_t offset, std::uint64_t length,
                   std::uint64_t size) {
  return what + " (bytes " + std::to_string(offset) + " to " + std::to_string(offset + length) +
         ") lies past the end of the file (" + std::to_string(size) + " bytes)";
}

std::string checkElf(std::string_view bytes) {
  if (bytes.size() < 16) return "the ELF header is cut short";
  // Byte 4 tells 64-bit files (2) from 32-bit ones, which moves the field positions below and
  // widens addresses and offsets from 4 to 8 bytes; byte 5 gives the byte order.
  const bool wide = bytes[4] == 2;
  Fields f(bytes, bytes[5] == 2);
  const int word = wide ? 8 : 4;
  std::uint64_t phoff = 0, shoff = 0, phentsize = 0, phnum = 0, shentsize = 0, shnum = 0;
  const std::uint64_t headerSize = wide ? 64 : 52;
  // Once the whole header is known to be there, the reads from it below can't fail, so their
  // results go unchecked.
  if (!f.holds(0, headerSize)) return "the ELF header is cut short";
  f.get(wide ? 32 : 28, word, &phoff);
  f.get(wide ? 40 : 32, word, &shoff);
  f.get(wide ? 54 : 42, 2, &phentsize);
  f.get(wide ? 56 : 44, 2, &phnum);
  f.get(wide ? 58 : 46, 2, &shentsize);
  f.get(wide ? 60 : 48, 2, &shnum);
  // Both factors are 16-bit fields, so the product can't overflow. A count of 0 means no table,
  // and its offset is then not looked at.
  if (phnum != 0 && !f.holds(phoff, phentsize * phnum))
    return beyond("the program header table", phoff, phentsize * phnum, f.size());
  if (shnum != 0 && !f.holds(shoff, shentsize * shnum))
    return beyond("the section header table", shoff, shentsize * shnum, f.size());
  for (std::uint64_t i = 0; i < phnum; ++i) {
    const std::uint64_t at = phoff + i * phentsize;
    std::uint64_t offset = 0, fileSize = 0;
    f.get(at + (wide ? 8 : 4), word, &offset);
    f.get(at + (wide ? 32 : 16), word, &fileSize);
    if (!f.holds(offset, fileSize))
      return beyond("segment " + std::to_string(i), offset, fileSize, f.size());
  }
  for (std::uint64_t i = 0; i < shnum; ++i) {
    const std::uint64_t at = shoff + i * shentsize;
    std::uint64_t type = 0, offset = 0, sectionSize = 0;
    f.get(at + 4, 4, &type);
    f.get(at + (wide ? 24 : 16), word, &offset);
    f.get(at + (wide ? 32 : 20), word, &sectionSize);
    constexpr std::uint64_t kNoBits = 8;  // a section that takes no bytes of the file
    // Such a section, .bss for one, still states a size; testing it would report damage in a
    // complete library.
    if (type != kNoBits && !f.holds(offset, sectionSize))
      return beyond("section " + std::to_string(i), offset, sectionSize, f.size());
  }
  return std::string();
}

std::string checkPe(std::string_view bytes) {
  Fields f(bytes, false);
  std::uint64_t peAt = 0;
  if (!f.get(0x3c, 4, &peAt)) return "the MZ header is cut short";
  // The 4-byte signature and the 20-byte COFF header, which cover the fields read at peAt + 6 to
  // peAt + 21.
  if (!f.holds(peAt, 24)) return beyond("the PE header", peAt, 24, f.size());
  if (bytes.substr(peAt, 4) != std::string_view("PE\0\0", 4))
    return std::string();  // not a PE image: the loader says what it is
  // The COFF symbols and the string table after them, when there are any.
  std::uint64_t symbolsAt = 0, symbolCount = 0, stringsSize = 0;
  f.get(peAt + 12, 4, &symbolsAt);
  f.get(peAt + 16, 4, &symbolCount);
  if (symbolsAt != 0) {
    // A symbol record takes 18 bytes: 10 symbols at 1000 put the string table at 1180, and its
    // size field needs the file to reach 1184.
    const std::uint64_t stringsAt = symbolsAt + symbolCount * 18;
    if (!f.get(stringsAt, 4, &stringsSize))
      return beyond("the symbol table", symbolsAt, symbolCount * 18 + 4, f.size());
    // The size stored there counts its own 4 bytes, so the range starts at the field itself.
    if (!f.holds(stringsAt, stringsSize))
      return beyond("the string table", stringsAt, stringsSize, f.size());
  }
  std::uint64_t sections = 0, optionalSize = 0;
  f.get(peAt + 6, 2, &sections);
  f.get(peAt + 20, 2, &optionalSize);
  // The section table follows the optional header, whose size varies: with peAt 128 and 240
  // optional bytes it starts at 392, and three 40-byte entries end at 512.
  const std::uint64_t table = peAt + 24 + optionalSize;
  if (!f.holds(table, sections * 40))
    return beyond("the section table", table, sections * 40, f.size());
  for (std::uint64_t i = 0; i < sections; ++i) {
    std::uint64_t rawSize = 0, rawAt = 0;
    f.get(table + i * 40 + 16, 4, &rawSize);
    f.get(table + i * 40 + 20, 4, &rawAt);
    // A section without raw data takes no room in the file, so its offset isn't tested.
    if (rawSize != 0 && !f.holds(rawAt, rawSize))
      return beyond("section " + std::to_string(i), rawAt, rawSize, f.size());
  }
  return std::string();
}

}  // namespace

std::string describeLibraryDamage(std::string_view bytes) {
  // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
  // the \x escape.
  if (bytes.size() >= 4 && bytes.substr(0, 4) ==
                               "\x7f"
                               "ELF")
    return checkElf(bytes);
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "MZ") return checkPe(bytes);
  return std::string();
}

}  // namespace synlib
