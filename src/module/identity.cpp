// The identity record, the attached flag and the identification text.
#include "module/identity.h"

#include "module_version.h"
#include "tables/heap.h"

namespace {

#define SYNLIB_IDENTIFICATION_HEAD "@(#)ZELT Ansi on Windows, synlib " SYNLIB_VERSION_TEXT " "

struct Identification {
  char text[sizeof SYNLIB_IDENTIFICATION_HEAD + sizeof __DATE__ + sizeof __TIME__];
};

// The head, then the date with one blank between its parts, a blank and
// the time. The compiler's date reads "Mmm dd yyyy" with the day padded by
// a blank below 10; that blank is left out. The texts are locals so that
// only the finished text, and no part of it, lands in the file.
constexpr Identification composeIdentification() {
  const char head[] = SYNLIB_IDENTIFICATION_HEAD;
  const char date[] = __DATE__;
  const char time[] = __TIME__;
  const unsigned dayPadding = 4;
  Identification result{};
  unsigned length = 0;
  for (unsigned i = 0; head[i] != '\0'; ++i) result.text[length++] = head[i];
  for (unsigned i = 0; date[i] != '\0'; ++i) {
    if (i == dayPadding && date[i] == ' ') continue;
    result.text[length++] = date[i];
  }
  result.text[length++] = ' ';
  for (unsigned i = 0; time[i] != '\0'; ++i) result.text[length++] = time[i];
  result.text[length] = '\0';
  return result;
}

#undef SYNLIB_IDENTIFICATION_HEAD

constexpr Identification kIdentification = composeIdentification();

}  // namespace

const char ModuleIdentity::kModuleName[] = SYNLIB_MODULE_NAME;
const char ModuleIdentity::kVersionText[] = SYNLIB_VERSION_TEXT;

ModuleIdentity::~ModuleIdentity() {}

void* ModuleIdentity::operator new(std::size_t size) noexcept {
  return gramAlloc(static_cast<unsigned int>(size));
}

void ModuleIdentity::operator delete(void* memory) noexcept { gramFree(memory); }

// Constant-initialised: filled before any code of the library runs, so
// the entry routine always finds it ready. Its destructor, registered for
// unload, does nothing.
ModuleIdentity moduleIdentity;
unsigned char moduleAttached = 0;

// Kept in the file although nothing refers to it.
[[gnu::used]] const char* const identificationText = kIdentification.text;
