// DllDesc and LibraryDesc: loading libraries and finding their functions.
#include <gtest/gtest.h>
#include <kerna.h>

#include <cstring>

namespace {

using TestFunction = int (*)();

// Lookups answer a plain void*, so the address is cast to a function taking nothing and returning
// int before the call. The returned number is what identifies the definition: kernaTestShared, for
// one, gives 102 in one library and 202 in the other. A null address must be ruled out first,
// which is why calls to this follow an ASSERT_NE.
int callAt(void* address) { return reinterpret_cast<TestFunction>(address)(); }

TEST(DllDescTest, MissingLibraryLeavesLibraryNull) {
  // bindNow must make no difference to a library that can't be found.
  for (bool bindNow : {false, true}) {
    DllDesc missing("kerna-no-such-library", bindNow);
    EXPECT_EQ(missing.library, nullptr);
    EXPECT_FALSE(missing.isLoaded());
  }
  // A null name is taken like a missing library: the constructor returns and leaves library null.
  DllDesc unnamed(nullptr, true);
  EXPECT_EQ(unnamed.library, nullptr);
}

TEST(DllDescTest, LibraryIsTheFirstDataMember) {
  DllDesc dependent(KERNA_TEST_DEPENDENT, true);
  ASSERT_NE(dependent.library, nullptr);
  // Callers read the pointer right after the virtual table pointer.
  LibraryDesc* first;
  // Skips one pointer, 8 bytes on a 64-bit system, and copies the next one out. A data member
  // declared ahead of library would move it and fail here.
  std::memcpy(&first, reinterpret_cast<const char*>(&dependent) + sizeof(void*), sizeof first);
  EXPECT_EQ(first, dependent.library);
}

TEST(DllDescTest, FindsOwnFunctionsWithEitherFlag) {
  DllDesc dependent(KERNA_TEST_DEPENDENT, true);
  ASSERT_TRUE(dependent.isLoaded());
  for (bool ownExportsOnly : {false, true}) {
    void* own = dependent.library->getMethod("kernaTestOwn", ownExportsOnly);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(callAt(own), 201);
    void* through = dependent.library->getMethod("kernaTestThroughBase", ownExportsOnly);
    ASSERT_NE(through, nullptr);
    // kernaTestThroughBase adds 100 to the dependency's 101, so 201 also shows that the call
    // between the two libraries was bound.
    EXPECT_EQ(callAt(through), 201);
  }
}

TEST(DllDescTest, DependencyFunctionOnlyWithoutOwnExportsOnly) {
  DllDesc dependent(KERNA_TEST_DEPENDENT, true);
  // Opened on its own to get a reference address for kernaTestBase.
  DllDesc base(KERNA_TEST_BASE, true);
  ASSERT_TRUE(dependent.isLoaded());
  ASSERT_TRUE(base.isLoaded());

  void* inBase = base.library->getMethod("kernaTestBase", true);
  ASSERT_NE(inBase, nullptr);
  EXPECT_EQ(callAt(inBase), 101);

  void* found = dependent.library->getMethod("kernaTestBase", false);
  // Equal addresses mean that both descriptors reach one loaded copy of the base library, not two.
  EXPECT_EQ(found, inBase);
  EXPECT_EQ(dependent.library->getMethod("kernaTestBase", true), nullptr);
}

TEST(DllDescTest, LibraryItselfIsSearchedBeforeItsDependencies) {
  DllDesc dependent(KERNA_TEST_DEPENDENT, true);
  ASSERT_TRUE(dependent.isLoaded());
  for (bool ownExportsOnly : {false, true}) {
    void* shared = dependent.library->getMethod("kernaTestShared", ownExportsOnly);
    ASSERT_NE(shared, nullptr);
    // Both libraries define this name, and 102 here would mean that the dependency's function was
    // found first.
    EXPECT_EQ(callAt(shared), 202);
  }
}

TEST(DllDescTest, UnknownOrNullNameAnswersNull) {
  DllDesc dependent(KERNA_TEST_DEPENDENT, true);
  ASSERT_TRUE(dependent.isLoaded());
  for (bool ownExportsOnly : {false, true}) {
    EXPECT_EQ(dependent.library->getMethod("kernaTestNoSuchFunction", ownExportsOnly), nullptr);
    EXPECT_EQ(dependent.library->getMethod("", ownExportsOnly), nullptr);
    EXPECT_EQ(dependent.library->getMethod(nullptr, ownExportsOnly), nullptr);
  }
}

TEST(DllDescTest, BindNowRefusesALibraryWithAnUnresolvedFunction) {
  if (std::strlen(KERNA_TEST_UNBOUND) == 0) {
    GTEST_SKIP() << "no such library can be built for this system";
  }
  DllDesc eager(KERNA_TEST_UNBOUND, true);
  EXPECT_FALSE(eager.isLoaded());
  DllDesc lazy(KERNA_TEST_UNBOUND, false);
  ASSERT_TRUE(lazy.isLoaded());
  // The function is looked up but not called: its body needs kernaTestNowhere, which has no
  // definition to bind to.
  EXPECT_NE(lazy.library->getMethod("kernaTestUnbound", true), nullptr);
}

TEST(DllDescTest, ForwardedExportOnlyWithoutOwnExportsOnly) {
  if (std::strlen(KERNA_TEST_FORWARDER) == 0) {
    GTEST_SKIP() << "no such library can be built for this system";
  }
  DllDesc forwarder(KERNA_TEST_FORWARDER, true);
  ASSERT_TRUE(forwarder.isLoaded());
  void* own = forwarder.library->getMethod("kernaTestForwarderOwn", true);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(callAt(own), 301);

  // The export resolves into kerna_test_base, which the loader brings in.
  void* forwarded = forwarder.library->getMethod("kernaTestForwarded", false);
  ASSERT_NE(forwarded, nullptr);
  // 101 is the number kernaTestBase returns, so the forwarded name leads to that function's code
  // and not to a stub in the forwarder.
  EXPECT_EQ(callAt(forwarded), 101);
  EXPECT_EQ(forwarder.library->getMethod("kernaTestForwarded", true), nullptr);
}

TEST(DllDescTest, DescriptorsOfOneLibraryAreIndependent) {
  // Each descriptor holds its own reference: releasing one leaves the
  // library loaded for the other.
  DllDesc* first = new DllDesc(KERNA_TEST_BASE, true);
  // Opened while the first descriptor still exists, so two references are held when one is
  // released.
  DllDesc second(KERNA_TEST_BASE, true);
  ASSERT_TRUE(first->isLoaded());
  ASSERT_TRUE(second.isLoaded());
  // The release has to come before the lookup and the call below, since these show that the code
  // is still mapped.
  delete first;
  void* base = second.library->getMethod("kernaTestBase", true);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(callAt(base), 101);
}

}  // namespace
