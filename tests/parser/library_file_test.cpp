// A library given to --actions is checked before the system loads it: a
// file cut short, whose headers describe segments or sections past its
// end, is refused with a message (the loader would fault on it), and a
// library that can't be loaded is reported with the system's reason. The
// calculator's own library is the fixture: ELF here, PE in the Windows
// build.
#include "library_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "commands.h"
#include "support/temp_folder.h"

namespace synlib {
namespace {

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(LibraryFile, FindsWhatACutFileLacks) {
  const std::string whole = readBytes(CALC_ACTIONS);
  ASSERT_GT(whole.size(), 4096u);
  EXPECT_EQ(describeLibraryDamage(whole), "");
  // Cut anywhere past the first header, the file misses something its
  // headers describe.
  for (std::size_t cut :
       {std::size_t{100}, std::size_t{700}, whole.size() / 4, whole.size() / 2, whole.size() - 1}) {
    std::string damage = describeLibraryDamage(whole.substr(0, cut));
    EXPECT_NE(damage, "") << "cut at " << cut;
    EXPECT_NE(damage.find("past the end of the file (" + std::to_string(cut) + " bytes)"),
              std::string::npos)
        << damage;
  }
  // Bytes of neither format are left to the loader.
  EXPECT_EQ(describeLibraryDamage("not a library"), "");
}

TEST(LibraryFile, ChecksAndParseRefuseADamagedOrUnloadableLibrary) {
  test_support::TempFolder folder;
  const std::string compiled = folder.file("library_file_test.syn");
  CompileOptions compile;
  compile.grammar = CALC_GRAMMAR;
  compile.output = compiled;
  std::ostringstream out, err;
  ASSERT_EQ(runCompile(compile, out, err), 0) << err.str();
  const std::string whole = readBytes(CALC_ACTIONS);
  const std::string cut = folder.file("cut_library");
  const std::string notLibrary = folder.file("not_a_library");
  { std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() / 2); }
  { std::ofstream(notLibrary, std::ios::binary) << "just text\n"; }

  err.str("");
  EXPECT_EQ(runCheck(compiled, cut, out, err), 1);
  EXPECT_EQ(err.str().rfind(cut + ": a damaged library: ", 0), 0u) << err.str();
  ParseCommandOptions parse;
  parse.grammar = compiled;
  parse.actions = cut;
  std::istringstream in("1+2;");
  err.str("");
  EXPECT_EQ(static_cast<int>(parseInput(parse, in, out, err)), 1);
  EXPECT_NE(err.str().find("a damaged library"), std::string::npos) << err.str();

  // A file the system refuses: its reason follows.
  err.str("");
  EXPECT_EQ(runCheck(compiled, notLibrary, out, err), 1);
  const std::string prefix = notLibrary + ": cannot load the library: ";
  EXPECT_EQ(err.str().rfind(prefix, 0), 0u) << err.str();
  EXPECT_GT(err.str().size(), prefix.size() + 2) << err.str();

  // The whole library loads.
  err.str("");
  EXPECT_EQ(runCheck(compiled, CALC_ACTIONS, out, err), 0) << err.str();
}

}  // namespace
}  // namespace synlib
