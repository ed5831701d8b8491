// Name comparison and number scanning.
#include <gtest/gtest.h>
#include <kerna.h>

#include <climits>
#include <string>

namespace {

// Runs tables of cases through intlStrcmpFixed and intlSscanNumeric, followed by checks that don't
// fit a table. Comparison results pass through signOf, which reduces them to -1, 0 or 1, so the
// tables fix the order of two texts but not the size of the difference. The scanning cases check
// both the returned count and the output slots, including those that must stay unwritten.
int signOf(int value) { return (value > 0) - (value < 0); }

TEST(IntlStrcmpFixedTest, ComparesByteForByte) {
  const std::string forty(40, 'k');
  struct Case {
    const char* left;
    const char* right;
    int sign;
    const char* why;
  };
  const Case cases[] = {
      {"", "", 0, "empty texts are equal"},
      {"if", "if", 0, "equal texts"},
      {"if", "iff", -1, "a prefix sorts first"},
      {"iff", "if", 1, "a longer text sorts after its prefix"},
      {"If", "if", -1, "no folding of case"},
      {"a", "b", -1, "first byte smaller"},
      {"b", "a", 1, "first byte larger"},
      {"\xE9", "e", 1, "bytes compare unsigned"},
      {"e", "\xE9", -1, "bytes compare unsigned"},
      {"\x7F", "\x80", -1, "bytes compare unsigned"},
      {nullptr, "", 0, "null reads as the empty text"},
      {nullptr, "a", -1, "null reads as the empty text"},
      {"a", nullptr, 1, "null reads as the empty text"},
      {nullptr, nullptr, 0, "null reads as the empty text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(signOf(intlStrcmpFixed(c.left, c.right)), c.sign);
  }
  // No length limit: texts that agree in their first 40 bytes still differ.
  EXPECT_EQ(intlStrcmpFixed((forty + "x").c_str(), (forty + "x").c_str()), 0);
  // These 41-byte texts differ only in their last byte; a comparison that stopped after 40 would
  // answer 0.
  EXPECT_LT(intlStrcmpFixed((forty + "a").c_str(), (forty + "b").c_str()), 0);
}

TEST(IntlSscanNumericTest, StoresNumbersUntilTheFirstMismatch) {
  // Fills the slots before each scan; no case expects this number, so finding it afterwards shows
  // that nothing was stored there.
  constexpr int kUntouched = 0x5A5A5A5A;
  struct Case {
    const char* text;
    const char* format;
    int count;
    // Only the first count entries are compared, so a case may list fewer than three.
    int values[3];
  };
  // A number that doesn't fit an int ends the scan like a mismatch. In 1.99999999999999999999.3
  // the 1 is stored, the middle number fails, and the 3 is never reached, so the count is 1.
  const Case cases[] = {
      {"5.2.8.2", "%d.%d.%d", 3, {5, 2, 8}},
      {"7.1", "%d.%d.%d", 2, {7, 1}},
      {"7.", "%d.%d.%d", 1, {7}},
      {"x", "%d.%d.%d", 0, {}},
      {"", "%d", 0, {}},
      {"12abc", "%d", 1, {12}},  // trailing text is left alone
      {"v5", "v%d", 1, {5}},
      {"w5", "v%d", 0, {}},
      {"5-6", "%d.%d", 1, {5}},
      {"-7", "%d", 1, {-7}},
      {"+12", "%d", 1, {12}},
      {"-0", "%d", 1, {0}},
      {"-", "%d", 0, {}},
      {"+-3", "%d", 0, {}},
      {"1.-2.+3", "%d.%d.%d", 3, {1, -2, 3}},
      {"007", "%d", 1, {7}},
      {" 5", "%d", 0, {}},  // no white space is skipped
      {"5 6", "%d %d", 2, {5, 6}},
      {"2147483647", "%d", 1, {INT_MAX}},
      {"-2147483648", "%d", 1, {INT_MIN}},
      {"2147483648", "%d", 0, {}},  // one past the range: not stored
      {"-2147483649", "%d", 0, {}},
      {"99999999999", "%d", 0, {}},
      {"1.99999999999999999999.3", "%d.%d.%d", 1, {1}},
      {"50%", "%d%%", 1, {50}},
      {"50", "%d%%", 1, {50}},
      {"%5", "%%%d", 1, {5}},
      {"5", "%x", 0, {}},  // only %d converts
      {"5.6", "%d.%s", 1, {5}},
      {"5", "%d%", 1, {5}},  // a lone % at the end stops the scan
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " against " + c.format);
    int values[3] = {kUntouched, kUntouched, kUntouched};
    // Three pointers are passed whatever the format asks for; a format with one %d uses just the
    // first.
    EXPECT_EQ(intlSscanNumeric(c.text, c.format, &values[0], &values[1], &values[2]), c.count);
    for (int i = 0; i < 3; ++i) {
      // For 7.1 the count is 2: slots 0 and 1 must hold 7 and 1, and slot 2 must still hold the
      // filler.
      EXPECT_EQ(values[i], i < c.count ? c.values[i] : kUntouched) << "value " << i;
    }
  }
}

TEST(IntlSscanNumericTest, NullTextOrFormatStoresNothing) {
  int value = 3;
  EXPECT_EQ(intlSscanNumeric(nullptr, "%d", &value), 0);
  EXPECT_EQ(intlSscanNumeric("5", nullptr, &value), 0);
  // Checked after both calls, so neither the null text nor the null format may have written to it.
  EXPECT_EQ(value, 3);
}

}  // namespace
