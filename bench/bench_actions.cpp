// The library of expansion functions that the lookup benchmarks designate:
// one exported function with C linkage, looked up by its name.
#if defined(_WIN32)
#define BENCH_EXPORT extern "C" __declspec(dllexport)
#else
#define BENCH_EXPORT extern "C" __attribute__((visibility("default")))
#endif

BENCH_EXPORT int onBenchExpand(void*) { return 0; }
