// The trap catcher over the library's trap hook.
#include "trap_catcher.h"

#include "platform/posix/trap_hook.h"

namespace {

CaughtTraps* current = nullptr;

bool count(std::uint32_t code) {
  ++current->calls;
  current->code = code;
  return true;
}

}  // namespace

TrapCatcher::TrapCatcher(CaughtTraps* caught) : handle(nullptr) {
  current = caught;
  setTrapHook(count);
}

TrapCatcher::~TrapCatcher() {
  setTrapHook(nullptr);
  current = nullptr;
}
