// The Windows calls synlib makes, for POSIX systems: the single-byte case
// rules and continuable software exceptions over vectored handlers. This is
// the one place in synlib that writes to a stream, and only to report an
// exception that no handler took, just before the process stops.
#include "system.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr DWORD kNonContinuable = 0x1;  // EXCEPTION_NONCONTINUABLE
constexpr int kMaxHandlers = 16;
constexpr DWORD kMaxArguments = 15;  // EXCEPTION_MAXIMUM_PARAMETERS

// The installed handlers live in static storage, so raising and installing
// never allocate. `order` lists the installed slots in calling order; a
// slot's address is the handle given out for it.
struct HandlerSlot {
  PVECTORED_EXCEPTION_HANDLER handler;
};
HandlerSlot slots[kMaxHandlers];
HandlerSlot* order[kMaxHandlers];
int installed = 0;

bool isUpper(unsigned char ch) { return ch >= 'A' && ch <= 'Z'; }

unsigned char lower(unsigned char ch) {
  return isUpper(ch) ? static_cast<unsigned char>(ch - 'A' + 'a') : ch;
}

}  // namespace

BOOL IsCharUpperA(char ch) { return isUpper(static_cast<unsigned char>(ch)) ? TRUE : FALSE; }

LPSTR CharLowerA(LPSTR textOrChar) {
  ULONG_PTR value = reinterpret_cast<ULONG_PTR>(textOrChar);
  if ((value >> 16) == 0) {
    // One character in the low byte; the answer comes back the same way.
    return reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(lower(value & 0xFF)));
  }
  for (char* p = textOrChar; *p != '\0'; ++p) {
    *p = static_cast<char>(lower(static_cast<unsigned char>(*p)));
  }
  return textOrChar;
}

void RaiseException(DWORD code, DWORD flags, DWORD argumentCount, const ULONG_PTR* arguments) {
  EXCEPTION_RECORD record = {};
  record.ExceptionCode = code;
  record.ExceptionFlags = flags & kNonContinuable;
  record.ExceptionRecord = nullptr;
  record.ExceptionAddress = __builtin_return_address(0);
  record.NumberParameters = argumentCount < kMaxArguments ? argumentCount : kMaxArguments;
  for (DWORD i = 0; arguments != nullptr && i < record.NumberParameters; ++i) {
    record.ExceptionInformation[i] = arguments[i];
  }
  EXCEPTION_POINTERS pointers = {&record, nullptr};

  // A handler may remove itself (or others) while it runs: call the ones
  // installed when the exception was raised.
  PVECTORED_EXCEPTION_HANDLER handlers[kMaxHandlers];
  int count = installed;
  for (int i = 0; i < count; ++i) handlers[i] = order[i]->handler;
  for (int i = 0; i < count; ++i) {
    if (handlers[i](&pointers) == EXCEPTION_CONTINUE_EXECUTION) {
      if ((flags & kNonContinuable) != 0) break;  // may not resume: stop below
      return;
    }
  }
  std::fprintf(stderr, "synlib: unhandled software exception 0x%08X\n",
               static_cast<unsigned int>(code));
  std::fflush(stderr);
  std::abort();
}

PVOID AddVectoredExceptionHandler(ULONG_PTR first, PVECTORED_EXCEPTION_HANDLER handler) {
  if (handler == nullptr || installed == kMaxHandlers) return nullptr;
  HandlerSlot* slot = nullptr;
  for (HandlerSlot& candidate : slots) {
    if (candidate.handler == nullptr) {
      slot = &candidate;
      break;
    }
  }
  if (slot == nullptr) return nullptr;
  slot->handler = handler;
  if (first != 0) {
    for (int i = installed; i > 0; --i) order[i] = order[i - 1];
    order[0] = slot;
  } else {
    order[installed] = slot;
  }
  ++installed;
  return slot;
}

ULONG_PTR RemoveVectoredExceptionHandler(PVOID handle) {
  for (int i = 0; i < installed; ++i) {
    if (order[i] != handle) continue;
    order[i]->handler = nullptr;
    for (int j = i + 1; j < installed; ++j) order[j - 1] = order[j];
    --installed;
    return 1;
  }
  return 0;
}
