// The trap and the case of one character on POSIX systems. This is the one
// place in synlib that writes to a stream, and only to report a trap that
// nothing took, just before the process stops.
#include "platform/system.h"

#include <cstdio>
#include <cstdlib>

#include "platform/posix/trap_hook.h"

namespace {

TrapHook trapHook = nullptr;

}  // namespace

TrapHook setTrapHook(TrapHook hook) {
  TrapHook previous = trapHook;
  trapHook = hook;
  return previous;
}

void raiseTrap(std::uint32_t code) {
  if (trapHook != nullptr && trapHook(code)) return;
  std::fprintf(stderr, "synlib: unhandled software exception 0x%08X\n",
               static_cast<unsigned int>(code));
  std::fflush(stderr);
  std::abort();
}

// The letters A to Z; bytes from 0x80 on are no letters here.
bool isUpperChar(char ch) { return ch >= 'A' && ch <= 'Z'; }

char lowerChar(char ch) { return isUpperChar(ch) ? static_cast<char>(ch - 'A' + 'a') : ch; }
