// Version-information blocks (VS_VERSIONINFO), written in the form the
// resource compiler gives them. The Linux build carries the library's block
// in its own file, byte for byte what the Windows resource holds; tests
// write blocks of their own with the same writer. Everything here is
// constexpr, so the library's block is made by the compiler.
//
// Every node of a block is wLength, wValueLength and wType (16 bits each,
// little-endian), its key in UTF-16 ending in a NUL, zero bytes up to a
// 4-byte boundary, its value, and then its children, each beginning on a
// 4-byte boundary. wLength counts from the node's first byte to the end of
// its value or of its last child; padding after that is not counted. A text
// node (wType 1) counts its value in UTF-16 units with the NUL, a binary
// node (wType 0) in bytes. Keys and texts are ASCII: each byte becomes one
// UTF-16 unit.
#ifndef SYNLIB_SRC_MODULE_VERSION_BLOCK_H
#define SYNLIB_SRC_MODULE_VERSION_BLOCK_H

#include <cstdint>

#include "module_version.h"
#include "platform/version_format.h"

constexpr std::uint32_t kFixedInfoStructVersion = 0x00010000;

// The values of a VS_FIXEDFILEINFO that a resource script sets; the
// signature, the structure version and the (zero) file date are implied.
struct FixedFileInfo {
  std::uint32_t fileVersionMS;
  std::uint32_t fileVersionLS;
  std::uint32_t productVersionMS;
  std::uint32_t productVersionLS;
  std::uint32_t fileFlagsMask;
  std::uint32_t fileFlags;
  std::uint32_t fileOS;
  std::uint32_t fileType;
  std::uint32_t fileSubtype;
};

// The two double words of a four-part version number.
constexpr std::uint32_t versionHigh(unsigned major, unsigned minor) {
  return (static_cast<std::uint32_t>(major) << 16) | (minor & 0xFFFF);
}
constexpr std::uint32_t versionLow(unsigned build, unsigned revision) {
  return versionHigh(build, revision);
}

// Writes one block into a buffer of `Capacity` bytes. Nodes are opened,
// given at most one value, given children and closed, innermost first.
// Writing past the capacity or nesting deeper than kMaxDepth sets
// `overflow` and stops writing; such a block is not to be used.
template <unsigned Capacity>
class VersionBlockWriter {
 public:
  static constexpr unsigned kMaxDepth = 8;

  constexpr VersionBlockWriter() : bytes{}, size(0), overflow(false), depth(0), starts{} {}

  // Opens a child of the open node (or the root): pads to a 4-byte
  // boundary, then writes the header with wType `type` and the key.
  constexpr void openNode(const char* key, unsigned type) {
    pad();
    if (depth == kMaxDepth) {
      overflow = true;
      return;
    }
    starts[depth++] = size;
    putWord(0);  // wLength, set by closeNode
    putWord(0);  // wValueLength, set by the value
    putWord(type);
    putText(key);
    pad();
  }

  // The value of the open node: a text.
  constexpr void writeText(const char* text) { setValueLength(putText(text)); }

  // The value of the open node: a fixed file info.
  constexpr void writeFixedInfo(const FixedFileInfo& info) {
    const std::uint32_t words[13] = {kFixedInfoSignature,
                                     kFixedInfoStructVersion,
                                     info.fileVersionMS,
                                     info.fileVersionLS,
                                     info.productVersionMS,
                                     info.productVersionLS,
                                     info.fileFlagsMask,
                                     info.fileFlags,
                                     info.fileOS,
                                     info.fileType,
                                     info.fileSubtype,
                                     0,
                                     0};
    for (std::uint32_t word : words) putDoubleWord(word);
    setValueLength(kFixedInfoSize);
  }

  // The value of the open node: one translation pair.
  constexpr void writeTranslation(unsigned language, unsigned codePage) {
    putWord(language);
    putWord(codePage);
    setValueLength(4);
  }

  // Closes the open node, fixing its wLength.
  constexpr void closeNode() {
    if (depth == 0) {
      overflow = true;
      return;
    }
    unsigned start = starts[--depth];
    setWord(start, size - start);
  }

  // A text node with no children.
  constexpr void addText(const char* key, const char* text) {
    openNode(key, kTextNode);
    writeText(text);
    closeNode();
  }

  unsigned char bytes[Capacity];
  unsigned size;
  bool overflow;

 private:
  constexpr void putByte(unsigned value) {
    if (size == Capacity) {
      overflow = true;
      return;
    }
    bytes[size++] = static_cast<unsigned char>(value & 0xFF);
  }
  constexpr void putWord(unsigned value) {
    putByte(value);
    putByte(value >> 8);
  }
  constexpr void putDoubleWord(std::uint32_t value) {
    putWord(value & 0xFFFF);
    putWord(value >> 16);
  }
  // Writes `text` as UTF-16 with its NUL; answers the units written.
  constexpr unsigned putText(const char* text) {
    unsigned units = 0;
    for (; text[units] != '\0'; ++units) putWord(static_cast<unsigned char>(text[units]));
    putWord(0);
    return units + 1;
  }
  constexpr void pad() {
    while (size % 4 != 0 && !overflow) putByte(0);
  }
  // wValueLength of the open node.
  constexpr void setValueLength(unsigned value) {
    if (depth == 0) {
      overflow = true;
      return;
    }
    setWord(starts[depth - 1] + 2, value);
  }
  constexpr void setWord(unsigned offset, unsigned value) {
    if (offset + 2 > size) return;
    bytes[offset] = static_cast<unsigned char>(value & 0xFF);
    bytes[offset + 1] = static_cast<unsigned char>((value >> 8) & 0xFF);
  }

  unsigned depth;
  unsigned starts[kMaxDepth];
};

// Fixed-info values of the library's resource script (FILEFLAGSMASK
// VS_FFI_FILEFLAGSMASK, FILEOS VOS__WINDOWS32, FILETYPE VFT_DLL).
constexpr std::uint32_t kFileFlagsMask = 0x3F;
constexpr std::uint32_t kFileOsWindows32 = 0x4;
constexpr std::uint32_t kFileTypeDll = 0x2;
constexpr unsigned kEnglishUs = 0x0409;
constexpr unsigned kCodePageWindows1252 = 1252;

// The library's own block: what the resource compiler makes of
// resource/version.rc. The two are kept in step by a test that compares
// the bytes.
template <unsigned Capacity>
constexpr VersionBlockWriter<Capacity> writeLibraryVersionBlock() {
  constexpr std::uint32_t high = versionHigh(SYNLIB_VERSION_MAJOR, SYNLIB_VERSION_MINOR);
  constexpr std::uint32_t low = versionLow(SYNLIB_VERSION_BUILD, SYNLIB_VERSION_REVISION);
  VersionBlockWriter<Capacity> writer;
  writer.openNode("VS_VERSION_INFO", kBinaryNode);
  writer.writeFixedInfo(
      {high, low, high, low, kFileFlagsMask, 0, kFileOsWindows32, kFileTypeDll, 0});
  writer.openNode("StringFileInfo", kTextNode);
  writer.openNode("040904E4", kTextNode);
  writer.addText("CompanyName", SYNLIB_COMPANY_NAME);
  writer.addText("FileDescription", SYNLIB_FILE_DESCRIPTION);
  writer.addText("FileVersion", SYNLIB_VERSION_TEXT);
  writer.addText("InternalName", SYNLIB_INTERNAL_NAME);
  writer.addText("LegalCopyright", SYNLIB_LEGAL_COPYRIGHT);
  writer.addText("OriginalFilename", SYNLIB_ORIGINAL_FILENAME);
  writer.addText("ProductName", SYNLIB_PRODUCT_NAME);
  writer.addText("ProductVersion", SYNLIB_VERSION_TEXT);
  writer.addText("Build Type", SYNLIB_BUILD_TYPE);
  writer.closeNode();
  writer.closeNode();
  writer.openNode("VarFileInfo", kTextNode);
  writer.openNode("Translation", kBinaryNode);
  writer.writeTranslation(kEnglishUs, kCodePageWindows1252);
  writer.closeNode();
  writer.closeNode();
  writer.closeNode();
  return writer;
}

#endif
