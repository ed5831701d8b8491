// The entry routine, the identity record and the identification text.
#include "module/identity.h"

#include <gtest/gtest.h>

#include <regex>

#include "module/version_reader.h"
#include "module_version.h"
#include "tables/heap_faults.h"

namespace {

TEST(ModuleIdentity, StaticRecordNamesTheModuleAndVersion) {
  EXPECT_STREQ(moduleIdentity.moduleName, "synlib");
  EXPECT_STREQ(moduleIdentity.versionText, SYNLIB_VERSION_TEXT);
}

// The system enters a DLL only; in this program, which
// holds the library's objects itself, the first attach may still be ahead.
// Instance handles stand for addresses inside a module; any will do here.
ModuleHandle instanceAt(char* anchor) { return anchor; }

TEST(EntryRoutine, ASecondProcessAttachKeepsTheFirstInstance) {
  static char first = 0;
  static char second = 0;
  EXPECT_TRUE(enterModule(instanceAt(&first), kProcessAttach));
  const ModuleHandle kept = moduleIdentity.instance;
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(moduleAttached, 1);
  EXPECT_TRUE(enterModule(instanceAt(&second), kProcessAttach));
  EXPECT_EQ(moduleIdentity.instance, kept);
  EXPECT_NE(moduleIdentity.instance, instanceAt(&second));
}

TEST(EntryRoutine, OtherReasonsChangeNothing) {
  static char other = 0;
  enterModule(instanceAt(&other), kProcessAttach);  // attached from here on
  const ModuleHandle kept = moduleIdentity.instance;
  for (std::uint32_t reason : {std::uint32_t{kProcessDetach}, std::uint32_t{kThreadAttach},
                               std::uint32_t{kThreadDetach}, std::uint32_t{77}}) {
    EXPECT_TRUE(enterModule(instanceAt(&other), reason)) << reason;
    EXPECT_EQ(moduleIdentity.instance, kept) << reason;
    EXPECT_EQ(moduleAttached, 1) << reason;
  }
}

// Heap instances come from, and go back to, the private heap; an exhausted
// heap gives null and no object.
TEST(ModuleIdentity, HeapInstancesUseThePrivateHeap) {
  const unsigned long before = gramLiveAllocations();
  ModuleIdentity* identity = new ModuleIdentity;
  ASSERT_NE(identity, nullptr);
  EXPECT_EQ(gramLiveAllocations(), before + 1);
  EXPECT_STREQ(identity->moduleName, "synlib");
  EXPECT_EQ(identity->instance, nullptr);
  delete identity;
  EXPECT_EQ(gramLiveAllocations(), before);

  gramFailAt(1, false);
  EXPECT_EQ(new ModuleIdentity, nullptr);
  gramFailAt(0, false);
  EXPECT_EQ(gramLiveAllocations(), before);
}

TEST(VersionReader, HeapInstancesStartEmptyOnThePrivateHeap) {
  const unsigned long before = gramLiveAllocations();
  VersionReader* reader = new VersionReader;
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(gramLiveAllocations(), before + 1);
  EXPECT_EQ(reader->revision, 0);
  EXPECT_EQ(reader->major, 0);
  EXPECT_EQ(reader->minor, 0);
  EXPECT_EQ(reader->build, 0);
  EXPECT_EQ(reader->versionData, nullptr);
  EXPECT_EQ(reader->view, nullptr);
  EXPECT_EQ(reader->fileHandle, nullptr);
  EXPECT_EQ(reader->mappingHandle, nullptr);
  delete reader;
  EXPECT_EQ(gramLiveAllocations(), before);

  gramFailAt(1, false);
  EXPECT_EQ(new VersionReader, nullptr);
  gramFailAt(0, false);
}

TEST(IdentificationText, HasTheMarkerVersionDateAndTime) {
  const std::regex form("@\\(#\\)ZELT Ansi on Windows, synlib " SYNLIB_VERSION_TEXT
                        " (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [1-9][0-9]? [0-9]{4} "
                        "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]");
  EXPECT_TRUE(std::regex_match(identificationText, form)) << identificationText;
}

}  // namespace
