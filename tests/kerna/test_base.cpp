// The dependency of kerna_test_dependent.
extern "C" int kernaTestBase() { return 101; }
extern "C" int kernaTestShared() { return 102; }
