// The one export macro of synlib. Everything not marked SYNLIB_API is
// hidden: the library is built with -fvisibility=hidden on ELF, and only
// marked declarations are exported from the DLL.
#ifndef SYNLIB_EXPORT_H
#define SYNLIB_EXPORT_H

// SYNLIB_API marks what the library exports: dllexport while the DLL is
// built, dllimport for its users (nothing for the white-box archive), the
// default visibility on ELF.
#if defined(_WIN32)
#if defined(SYNLIB_BUILD)
#define SYNLIB_API __declspec(dllexport)
#elif defined(SYNLIB_STATIC)
#define SYNLIB_API
#else
#define SYNLIB_API __declspec(dllimport)
#endif
#else
#define SYNLIB_API __attribute__((visibility("default")))
#endif

#endif
