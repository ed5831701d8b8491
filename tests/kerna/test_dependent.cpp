// A library with functions of its own and a dependency with more.
extern "C" int kernaTestBase();

extern "C" int kernaTestOwn() { return 201; }
extern "C" int kernaTestShared() { return 202; }
// Calling into the dependency makes it a real one, which the linker records.
extern "C" int kernaTestThroughBase() { return kernaTestBase() + 100; }
