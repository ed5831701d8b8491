/* The one export macro of the parser library (synlib_parser). Everything
 * not marked SYNLIB_PARSER_API is hidden: the library is built with hidden
 * visibility on ELF, and only marked declarations leave the DLL. Plain C,
 * for parser_c.h as for parser.h. */
#ifndef SYNLIB_PARSER_EXPORT_H
#define SYNLIB_PARSER_EXPORT_H

#if defined(_WIN32)
#if defined(SYNLIB_PARSER_BUILD)
#define SYNLIB_PARSER_API __declspec(dllexport)
#elif defined(SYNLIB_PARSER_STATIC)
#define SYNLIB_PARSER_API
#else
#define SYNLIB_PARSER_API __declspec(dllimport)
#endif
#else
#define SYNLIB_PARSER_API __attribute__((visibility("default")))
#endif

#endif
