// SYNLIB_NOINLINE keeps a function out of its callers, so that a hot
// loop gets the registers to itself rather than share them with a large
// caller's variables; SYNLIB_ALWAYS_INLINE puts a small step into the
// loop that calls it for each token, whatever the compiler's estimate of
// its size. Nothing where the compiler offers no such attribute.
#ifndef SYNLIB_PARSER_NOINLINE_H
#define SYNLIB_PARSER_NOINLINE_H

#if defined(__GNUC__)
#define SYNLIB_NOINLINE __attribute__((noinline))
#define SYNLIB_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define SYNLIB_NOINLINE
#define SYNLIB_ALWAYS_INLINE inline
#endif

#endif
