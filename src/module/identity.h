// The module's identity: its entry routine, its identity record with the
// attached flag, and its identification text. Internal to synlib.
#ifndef SYNLIB_SRC_MODULE_IDENTITY_H
#define SYNLIB_SRC_MODULE_IDENTITY_H

#include <cstddef>

#include "platform/system.h"

// The module's name, version and instance handle. One static record
// exists, filled by static initialisation before the entry routine runs;
// heap instances live on the private heap.
class ModuleIdentity {
 public:
  // "synlib", the version text and a null instance.
  constexpr ModuleIdentity()
      : moduleName(kModuleName), versionText(kVersionText), instance(nullptr) {}
  // Releases nothing.
  virtual ~ModuleIdentity();

  // new answers null when the private heap is exhausted.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* memory) noexcept;

  static const char kModuleName[];
  static const char kVersionText[];

  const char* moduleName;
  const char* versionText;
  ModuleHandle instance;  // null until process attach
};

// The record. Only `instance` is read inside the library, by DllGetVersion.
extern ModuleIdentity moduleIdentity;
// 0 at load, 1 once the entry routine has stored `instance`.
extern unsigned char moduleAttached;

// The identification text, "@(#)ZELT Ansi on Windows, synlib <version> "
// followed by the build's date ("Mmm d yyyy": month, day without padding,
// year, one blank between) and time ("hh:mm:ss"). Nothing reads it at run
// time; it is kept in the file for tools that search for "@(#)".
extern const char* const identificationText;

// The entry routine, enterModule (declared in platform/system.h, where each
// system's entry into the library calls it): on process attach it switches
// off thread notifications and, the first time only, stores the module's
// handle in `instance`; other events do nothing. Answers true for every
// event.

#endif
