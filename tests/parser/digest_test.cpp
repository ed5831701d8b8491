// The compiled file's digest: every block function gives the digests that
// sha256sum prints for the same bytes, at the lengths where the padding
// changes shape (one block or two, a tail or none) and over many blocks.
#include "digest.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace synlib {
namespace {

// Byte i of every input: a pattern that is not periodic within a block.
std::string patternBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((((i * 131 + 7) >> 3) ^ i) & 0xff);
  return bytes;
}

struct Known {
  std::size_t size;
  const char* digest;  // sha256sum of patternBytes(size)
};

const Known kKnown[] = {
    {0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {1, "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"},
    {55, "6b58f798c3ba175760c7f0f4fd1d75e23e8274ff881e35243b4f01f91a600e46"},
    {56, "81779acb393421859feada819e0627ff5176d1c49f465a638cd0f26f360e345f"},
    {63, "31322365ec7d09576db7422f794cf7620079dea5425ccb93b2bc47ceed9b57ba"},
    {64, "4e76354e385cfd286ab1fe43cff79a4a551259dd633340957d9087643e2fe7fe"},
    {65, "803ed90251b5ce1598ee979f8b67c56b0702903644429d3810a185c772c79d96"},
    {119, "0e52e8fd48961ef8d8669994ea3f9225a33b33362c4e408bac92ba73ef485479"},
    {120, "467391a21db8785231f8136d8a30047748b346fa8148b1ca9d85967861ae00b7"},
    {128, "cde1480905f80f5656f139e991ba4090a489e34c7d4a1ef98a96d9b50979dc8e"},
    {1000, "2780739b20f3ec874d26165166f6ba239b07eedbdd3bd36c235ee5997e555e2c"},
    {1048589, "dafd5ad1b6e091691a36858e26c76b06b67f39127f4742c6c470ec9e117289cf"},
};

// The block functions this processor runs, by name.
std::vector<std::pair<const char*, DigestBlocks>> blockFunctions() {
  std::vector<std::pair<const char*, DigestBlocks>> all{{"portable", portableDigestBlocks()}};
  if (acceleratedDigestBlocks() != nullptr)
    all.emplace_back("SHA instructions", acceleratedDigestBlocks());
  return all;
}

TEST(Digest, MatchesSha256sum) {
  for (const Known& known : kKnown) {
    SCOPED_TRACE(known.size);
    const std::string bytes = patternBytes(known.size);
    EXPECT_EQ(digestOf(bytes.data(), bytes.size()), known.digest);
    for (const auto& [name, blocks] : blockFunctions())
      EXPECT_EQ(digestWith(blocks, bytes.data(), bytes.size()), known.digest) << name;
  }
  EXPECT_EQ(digestOf("abc", 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Where the processor has the SHA instructions, both block functions agree
// on random bytes of every length over a few blocks.
TEST(Digest, BlockFunctionsAgree) {
  if (acceleratedDigestBlocks() == nullptr) GTEST_SKIP() << "no SHA instructions here";
  std::mt19937 random(25);
  std::string bytes(64 * 6, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  for (std::size_t size = 0; size <= bytes.size(); ++size) {
    ASSERT_EQ(digestWith(acceleratedDigestBlocks(), bytes.data(), size),
              digestWith(portableDigestBlocks(), bytes.data(), size))
        << size;
  }
}

}  // namespace
}  // namespace synlib
