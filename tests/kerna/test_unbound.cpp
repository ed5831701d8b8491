// Calls a function that no library defines: the library loads only when
// its symbols are bound lazily.
extern "C" int kernaTestNowhere();

extern "C" int kernaTestUnbound() { return kernaTestNowhere(); }
