// A small library of expansion functions for the tests that look functions
// up by name through a DllDesc. Each answers a distinct number, so a test
// can tell which one an address belongs to by calling it.
#if defined(_WIN32)
#define TEST_ACTION extern "C" __declspec(dllexport)
#else
#define TEST_ACTION extern "C" __attribute__((visibility("default")))
#endif

TEST_ACTION int synlibTestActionFirst() { return 1; }
TEST_ACTION int synlibTestActionSecond() { return 2; }
TEST_ACTION int synlibTestActionThird() { return 3; }
