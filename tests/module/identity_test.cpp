// The entry routine, the identity record and the identification text.
#include "module/identity.h"

#include <gtest/gtest.h>

#include <regex>

#include "module/version_reader.h"
#include "module_version.h"
#include "synlib/heap.h"

namespace {

TEST(ModuleIdentity, StaticRecordNamesTheModuleAndVersion) {
  EXPECT_STREQ(moduleIdentity.moduleName, "synlib");
  EXPECT_STREQ(moduleIdentity.versionText, SYNLIB_VERSION_TEXT);
}

// Windows calls the entry routine of a DLL only; in this program, which
// holds the library's objects itself, the first attach may still be ahead.
// Instance handles stand for addresses inside a module; any will do here.
HINSTANCE instanceAt(char* anchor) { return reinterpret_cast<HINSTANCE>(anchor); }

TEST(EntryRoutine, ASecondProcessAttachKeepsTheFirstInstance) {
  static char first = 0;
  static char second = 0;
  EXPECT_EQ(DllMain(instanceAt(&first), DLL_PROCESS_ATTACH, nullptr), TRUE);
  const HINSTANCE kept = moduleIdentity.instance;
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(moduleAttached, 1);
  EXPECT_EQ(DllMain(instanceAt(&second), DLL_PROCESS_ATTACH, nullptr), TRUE);
  EXPECT_EQ(moduleIdentity.instance, kept);
  EXPECT_NE(moduleIdentity.instance, instanceAt(&second));
}

TEST(EntryRoutine, OtherReasonsChangeNothing) {
  static char other = 0;
  DllMain(instanceAt(&other), DLL_PROCESS_ATTACH, nullptr);  // attached from here on
  const HINSTANCE kept = moduleIdentity.instance;
  for (DWORD reason :
       {DWORD{DLL_PROCESS_DETACH}, DWORD{DLL_THREAD_ATTACH}, DWORD{DLL_THREAD_DETACH}, DWORD{77}}) {
    EXPECT_EQ(DllMain(instanceAt(&other), reason, nullptr), TRUE) << reason;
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
