/*
 * Turns a Windows error code into the system's text, or "error N" when there is none.
 */
#include "system_message.h"

#include <windows.h>

namespace synlib {

std::string describeSystemError(unsigned long code) {
  char* text = nullptr;
  // The system allocates the buffer, hence the address of `text` and the LocalFree below. Inserts
  // such as %1 stay as they are, since no arguments are passed.
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out =
      length != 0 && text != nullptr ? std::string(text, length) : "error " + std::to_string(code);
  if (text != nullptr) LocalFree(text);
  // "Access is denied." with its line break becomes "Access is denied", fit to end a longer
  // message.
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.'))
    out.pop_back();
  return out;
}

}  // namespace synlib
