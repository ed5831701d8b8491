// The trap catcher over a vectored exception handler, which also checks
// that the exception is raised continuable, without arguments.
#include "trap_catcher.h"

#include <windows.h>

namespace {

CaughtTraps* current = nullptr;

LONG WINAPI count(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  if (current == nullptr || record->ExceptionFlags != 0 || record->NumberParameters != 0) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  ++current->calls;
  current->code = record->ExceptionCode;
  return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

TrapCatcher::TrapCatcher(CaughtTraps* caught) : handle(AddVectoredExceptionHandler(1, count)) {
  current = caught;
}

TrapCatcher::~TrapCatcher() {
  RemoveVectoredExceptionHandler(handle);
  current = nullptr;
}
