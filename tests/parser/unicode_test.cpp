// The generated property tables against the Unicode Character Database
// itself, read here independently of the generator: every code point's
// general category from UnicodeData.txt and the binary properties from
// their files, plus characters of known classes and the name lookup.
#include "unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace synlib {
namespace {

constexpr char32_t kCodePoints = 0x110000;

std::string dataFile(const char* name) { return std::string(SYNLIB_UNICODE_DATA) + "/" + name; }

// The fields of the data lines of a database file, comments dropped.
std::vector<std::vector<std::string>> readData(const char* name) {
  std::ifstream in(dataFile(name));
  EXPECT_TRUE(in) << dataFile(name);
  std::vector<std::vector<std::string>> out;
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, ';')) {
      const std::size_t from = field.find_first_not_of(' ');
      const std::size_t to = field.find_last_not_of(' ');
      fields.push_back(from == std::string::npos ? "" : field.substr(from, to - from + 1));
    }
    out.push_back(fields);
  }
  return out;
}

char32_t hex(const std::string& text) {
  return static_cast<char32_t>(std::stoul(text, nullptr, 16));
}

// A general category's two letters as one number.
std::uint16_t code(const std::string& name) {
  return static_cast<std::uint16_t>(name[0] << 8 | (name.size() > 1 ? name[1] : 0));
}

// Every code point's general category; unlisted ones are Cn.
std::vector<std::uint16_t> categories() {
  std::vector<std::uint16_t> out(kCodePoints, code("Cn"));
  char32_t rangeFirst = 0;
  for (const auto& fields : readData("UnicodeData.txt")) {
    const char32_t c = hex(fields[0]);
    const std::string& name = fields[1];
    if (name.find(", First>") != std::string::npos) {
      rangeFirst = c;
      continue;
    }
    const char32_t first = name.find(", Last>") != std::string::npos ? rangeFirst : c;
    std::fill(out.begin() + first, out.begin() + c + 1, code(fields[2]));
  }
  return out;
}

using Members = std::vector<char>;  // by code point: 1 for a member

// The first code point where the property and the expectation disagree.
void expectSame(const UnicodeProperty& property, const Members& expected) {
  Members actual(kCodePoints, 0);
  for (std::size_t i = 0; i < property.count; ++i) {
    const CodePointRange& r = property.ranges[i];
    ASSERT_LE(r.first, r.last) << property.name;
    ASSERT_LT(r.last, kCodePoints) << property.name;
    if (i > 0) {
      ASSERT_GT(r.first, property.ranges[i - 1].last + 1) << property.name;
    }
    std::fill(actual.begin() + r.first, actual.begin() + r.last + 1, 1);
  }
  auto differ = std::mismatch(actual.begin(), actual.end(), expected.begin());
  if (differ.first != actual.end()) {
    ADD_FAILURE() << property.name << " differs from the database at U+" << std::hex
                  << static_cast<unsigned>(differ.first - actual.begin());
  }
}

TEST(UnicodeTest, GeneralCategoriesMatchTheDatabase) {
  const std::vector<std::uint16_t> category = categories();
  const std::set<std::uint16_t> present(category.begin(), category.end());
  std::set<std::string> names{"LC"};
  for (std::uint16_t c : present) {
    const char letters[] = {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
    names.insert({std::string(letters, 1), std::string(letters, 2)});
  }
  EXPECT_EQ(names.size(), 38u);  // 30 categories, 7 groups by letter and LC
  for (const std::string& name : names) {
    const UnicodeProperty* property = findUnicodeProperty(name);
    ASSERT_NE(property, nullptr) << name;
    Members expected(kCodePoints, 0);
    // Which categories are in: LC is Lu, Ll and Lt; a letter is every
    // category that begins with it.
    std::set<std::uint16_t> in;
    for (std::uint16_t c : present) {
      if (name == "LC"       ? c == code("Lu") || c == code("Ll") || c == code("Lt")
          : name.size() == 1 ? (c >> 8) == name[0]
                             : c == code(name))
        in.insert(c);
    }
    std::vector<char> member(0x10000, 0);
    for (std::uint16_t c : in) member[c] = 1;
    for (char32_t c = 0; c < kCodePoints; ++c) expected[c] = member[category[c]];
    expectSame(*property, expected);
  }
}

TEST(UnicodeTest, BinaryPropertiesMatchTheDatabase) {
  const std::map<const char*, std::vector<std::string>> files = {
      {"DerivedCoreProperties.txt",
       {"Alphabetic", "Lowercase", "Uppercase", "ID_Start", "ID_Continue", "XID_Start",
        "XID_Continue"}},
      {"PropList.txt", {"White_Space"}}};
  for (const auto& [file, names] : files) {
    const auto lines = readData(file);
    for (const std::string& name : names) {
      Members expected(kCodePoints, 0);
      for (const auto& fields : lines) {
        if (fields.size() < 2 || fields[1] != name) continue;
        const std::size_t dots = fields[0].find("..");
        const char32_t first = hex(fields[0].substr(0, dots));
        const char32_t last = dots == std::string::npos ? first : hex(fields[0].substr(dots + 2));
        std::fill(expected.begin() + first, expected.begin() + last + 1, 1);
      }
      const UnicodeProperty* property = findUnicodeProperty(name);
      ASSERT_NE(property, nullptr) << name;
      expectSame(*property, expected);
    }
  }
}

// Characters whose classes the database gives, among them ones that the
// identifier classes tell apart: U+00B7 MIDDLE DOT continues but doesn't
// start an identifier; U+037A GREEK YPOGEGRAMMENI is ID_Start but, its
// compatibility form being a space and a mark, neither XID_Start nor
// XID_Continue.
TEST(UnicodeTest, KnownCharacters) {
  struct Case {
    char32_t codePoint;
    const char* property;
    bool has;
  } cases[] = {
      {U'A', "Lu", true},
      {U'A', "Ll", false},
      {0xE9, "Ll", true},
      {0x01C5, "Lt", true},
      {0x02B0, "Lm", true},
      {0x05D0, "Lo", true},
      {0x4E00, "Lo", true},
      {0x9FFF, "Lo", true},
      {0xAC00, "Lo", true},
      {0xD7A3, "Lo", true},
      {0x0301, "Mn", true},
      {0x0903, "Mc", true},
      {0x20DD, "Me", true},
      {U'7', "Nd", true},
      {0x0660, "Nd", true},
      {0x2160, "Nl", true},
      {0xB2, "No", true},
      {U'_', "Pc", true},
      {0x2028, "Zl", true},
      {0xA0, "Zs", true},
      {0xE000, "Co", true},
      {0xD800, "Cs", true},
      {0x0378, "Cn", true},
      {0x10FFFF, "Cn", true},
      {0x10FFFF, "L", false},
      {U'a', "XID_Start", true},
      {U'0', "XID_Start", false},
      {U'0', "XID_Continue", true},
      {0xB7, "XID_Start", false},
      {0xB7, "XID_Continue", true},
      {0x037A, "ID_Start", true},
      {0x037A, "XID_Start", false},
      {0x037A, "XID_Continue", false},
      {U' ', "White_Space", true},
      {0x3000, "White_Space", true},
      {U'x', "White_Space", false},
  };
  for (const Case& c : cases) {
    const UnicodeProperty* property = findUnicodeProperty(c.property);
    ASSERT_NE(property, nullptr) << c.property;
    EXPECT_EQ(hasUnicodeProperty(*property, c.codePoint), c.has)
        << "U+" << std::hex << static_cast<unsigned>(c.codePoint) << " " << c.property;
  }
}

TEST(UnicodeTest, NamesAreComparedLoosely) {
  const UnicodeProperty* lu = findUnicodeProperty("Lu");
  ASSERT_NE(lu, nullptr);
  EXPECT_STREQ(lu->name, "Lu");
  for (const char* name : {"Uppercase_Letter", "uppercase letter", "LU", "upper-case-letter"})
    EXPECT_EQ(findUnicodeProperty(name), lu) << name;
  const UnicodeProperty* xids = findUnicodeProperty("XID_Start");
  ASSERT_NE(xids, nullptr);
  EXPECT_EQ(findUnicodeProperty("XIDS"), xids);
  EXPECT_EQ(findUnicodeProperty("xid-start"), xids);
  EXPECT_EQ(findUnicodeProperty("Letter"), findUnicodeProperty("L"));
  EXPECT_EQ(findUnicodeProperty("digit"), findUnicodeProperty("Nd"));
  for (const char* name : {"", "Lx", "XID", "Latin", "L u x"})
    EXPECT_EQ(findUnicodeProperty(name), nullptr) << name;
  EXPECT_NE(std::string(getUnicodeVersion()), "unknown");
}

}  // namespace
}  // namespace synlib
