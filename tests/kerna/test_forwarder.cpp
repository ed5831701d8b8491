// A Windows library whose one export forwards to kerna_test_base (see
// test_forwarder.def); the code here only gives it something to link.
extern "C" int kernaTestForwarderOwn() { return 301; }
