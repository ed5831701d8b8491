// SYNLIB_NOINLINE keeps a function out of its callers, so that a hot
// loop gets the registers to itself rather than share them with a large
// caller's variables. Nothing where the compiler offers no such attribute.
#ifndef SYNLIB_PARSER_NOINLINE_H
#define SYNLIB_PARSER_NOINLINE_H

#if defined(__GNUC__)
#define SYNLIB_NOINLINE __attribute__((noinline))
#else
#define SYNLIB_NOINLINE
#endif

#endif
