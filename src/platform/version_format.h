// The numbers of the version-information block (VS_VERSIONINFO) that both
// its writer (module/version_block.h) and its readers rely on. Every node
// is wLength, wValueLength and wType (16 bits each, little-endian), its key
// in UTF-16, its value and its children; a text node counts its value in
// UTF-16 units, a binary node in bytes. Internal to synlib.
#ifndef SYNLIB_SRC_PLATFORM_VERSION_FORMAT_H
#define SYNLIB_SRC_PLATFORM_VERSION_FORMAT_H

#include <cstdint>

constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr unsigned kFixedInfoSize = 52;  // 13 double words
constexpr unsigned kNodeHeaderSize = 6;  // wLength, wValueLength, wType
constexpr unsigned kBinaryNode = 0;
constexpr unsigned kTextNode = 1;

#endif
