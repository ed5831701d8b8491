// The one export macro of the grammar compiler library (synlib_compiler).
// Everything not marked SYNLIB_COMPILER_API is hidden: the library is built
// with hidden visibility on ELF, and only marked declarations leave the DLL.
#ifndef SYNLIB_COMPILER_EXPORT_H
#define SYNLIB_COMPILER_EXPORT_H

#if defined(_WIN32)
#if defined(SYNLIB_COMPILER_BUILD)
#define SYNLIB_COMPILER_API __declspec(dllexport)
#elif defined(SYNLIB_COMPILER_STATIC)
#define SYNLIB_COMPILER_API
#else
#define SYNLIB_COMPILER_API __declspec(dllimport)
#endif
#else
#define SYNLIB_COMPILER_API __attribute__((visibility("default")))
#endif

#endif
