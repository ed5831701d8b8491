/*
 * Computes SHA-256 as hexadecimal text around an exchangeable block function. One version is plain
 * C++, the other uses the x86 SHA instructions; both take and leave the state as the same eight
 * words in the same order. digestWith does the rest for either one: it sets the initial state,
 * mixes the whole blocks straight from the input, pads the remainder in a local buffer and mixes
 * that too. digestOf chooses the block function on its first call and keeps the choice.
 */
#include "digest.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define SYNLIB_DIGEST_X86 1
#endif

namespace synlib {

namespace {

// The alignment is needed by compressAccelerated: its _mm_load_si128 requires addresses that are
// multiples of 16, and steps of four words keep to them.
alignas(16) constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// `n` must lie between 1 and 31, since a shift by 32 is undefined; the callers here pass constants
// from 2 to 25.
inline std::uint32_t rotate(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Reading byte by byte makes the result independent of the host's byte order and of alignment: 01
// 02 03 04 gives 0x01020304.
inline std::uint32_t loadBigEndian(const unsigned char* at) {
  return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 |
         std::uint32_t{at[3]};
}

// One round with the working variables named from the round's own view:
// `d` and `h` are the two it changes. Eight calls with the names rotated
// by one each make eight rounds without moving a variable.
inline void mixRound(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t& d,
                     std::uint32_t e, std::uint32_t f, std::uint32_t g, std::uint32_t& h,
                     std::uint32_t keyed) {
  // The middle term takes f's bit where e has a 1 and g's where it has a 0.
  h += (rotate(e, 6) ^ rotate(e, 11) ^ rotate(e, 25)) + (g ^ (e & (f ^ g))) + keyed;
  // This must stand between the two additions to `h`: `d` takes the first sum without the second.
  d += h;
  h += (rotate(a, 2) ^ rotate(a, 13) ^ rotate(a, 22)) + ((a & b) | (c & (a | b)));
}

void compressPortable(std::uint32_t state[8], const unsigned char* blocks, std::size_t count) {
  for (; count > 0; --count, blocks += 64) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) w[i] = loadBigEndian(blocks + 4 * i);
    // Each further word comes from four earlier ones: w[16] from w[0], w[1], w[9] and w[14]. The
    // sums wrap modulo 2^32, as the algorithm wants.
    for (int i = 16; i < 64; ++i) {
      std::uint32_t s0 = rotate(w[i - 15], 7) ^ rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
      std::uint32_t s1 = rotate(w[i - 2], 17) ^ rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    // After eight calls each variable is back in its first role, so the next pass can start with
    // `a` again.
    for (int i = 0; i < 64; i += 8) {
      mixRound(a, b, c, d, e, f, g, h, kRound[i] + w[i]);
      mixRound(h, a, b, c, d, e, f, g, kRound[i + 1] + w[i + 1]);
      mixRound(g, h, a, b, c, d, e, f, kRound[i + 2] + w[i + 2]);
      mixRound(f, g, h, a, b, c, d, e, kRound[i + 3] + w[i + 3]);
      mixRound(e, f, g, h, a, b, c, d, kRound[i + 4] + w[i + 4]);
      mixRound(d, e, f, g, h, a, b, c, kRound[i + 5] + w[i + 5]);
      mixRound(c, d, e, f, g, h, a, b, kRound[i + 6] + w[i + 6]);
      mixRound(b, c, d, e, f, g, h, a, kRound[i + 7] + w[i + 7]);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

#ifdef SYNLIB_DIGEST_X86

// The SHA extensions keep the state as two halves, ABEF and CDGH, and take
// four message words at a time; two rounds per sha256rnds2.
__attribute__((target("sha,sse4.1,ssse3"))) void compressAccelerated(std::uint32_t state[8],
                                                                     const unsigned char* blocks,
                                                                     std::size_t count) {
  // Reverses the bytes within each 32-bit lane, the vector form of loadBigEndian.
  const __m128i byteOrder = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  // The vector names list lanes from high to low, so state[0] is the last letter of `dcba`. The
  // shuffles, the byte shift and the blend regroup the eight words into the two halves; the lines
  // after the loop undo this.
  __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; count > 0; --count, blocks += 64) {
    const __m128i abefBefore = abef, cdghBefore = cdgh;
    __m128i w[4];  // the last sixteen message words, four to an element
    for (int quad = 0; quad < 16; ++quad) {
      __m128i words;
      if (quad < 4) {
        words = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * quad)), byteOrder);
      } else {
        // `w` is a ring: at quad 4, back4 holds words 0 to 3 and back1 words 12 to 15. The shift
        // across back1 and back2 then gives words 9 to 12, the ones seven places before words 16
        // to 19.
        const __m128i& back4 = w[quad % 4];
        const __m128i& back3 = w[(quad + 1) % 4];
        const __m128i& back2 = w[(quad + 2) % 4];
        const __m128i& back1 = w[(quad + 3) % 4];
        words = _mm_sha256msg2_epu32(
            _mm_add_epi32(_mm_sha256msg1_epu32(back4, back3), _mm_alignr_epi8(back1, back2, 4)),
            back1);
      }
      // Overwrites the slot that back4 refers to, so it has to follow the computation above.
      w[quad % 4] = words;
      __m128i keyed =
          _mm_add_epi32(words, _mm_load_si128(reinterpret_cast<const __m128i*>(kRound + 4 * quad)));
      // Two rounds turn the old ABEF into the new CDGH, so the result, a new ABEF, goes into
      // `cdgh` for the moment. The second call uses the upper two keyed words, moved down by the
      // shuffle, and puts both names right again.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, keyed);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(keyed, 0x0E));
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }
  __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

// Whether the processor has the SHA extensions and the SSE levels the
// function above uses besides.
bool hasShaInstructions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  const bool sse = (c & bit_SSSE3) != 0 && (c & bit_SSE4_1) != 0;
  // The second query overwrites `c`, which is why `sse` is worked out before it.
  if (!sse || __get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  return (b & bit_SHA) != 0;
}

#endif

DigestBlocks fastestBlocks() {
  DigestBlocks accelerated = acceleratedDigestBlocks();
  return accelerated != nullptr ? accelerated : compressPortable;
}

}  // namespace

DigestBlocks portableDigestBlocks() { return compressPortable; }

DigestBlocks acceleratedDigestBlocks() {
#ifdef SYNLIB_DIGEST_X86
  // The processor is asked once; later calls reuse the answer.
  static const bool available = hasShaInstructions();
  return available ? compressAccelerated : nullptr;
#else
  return nullptr;
#endif
}

// `mix` must not be null, as the tail is mixed even for empty input. `data` may be null when
// `size` is 0, because no byte is then read.
std::string digestWith(DigestBlocks mix, const void* data, std::size_t size) {
  std::uint32_t state[8];
  std::memcpy(state, kInitialState, sizeof state);
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  std::size_t whole = size / 64;
  if (whole != 0) mix(state, bytes, whole);
  // The tail, the 0x80 marker and the length in bits fill one or two blocks.
  unsigned char tail[128] = {};
  std::size_t rest = size - whole * 64;
  if (rest != 0) std::memcpy(tail, bytes + whole * 64, rest);
  tail[rest] = 0x80;
  // The marker and the length need 9 bytes: a rest of 55 just fills one block, a rest of 56 takes
  // a second.
  std::size_t blocks = rest < 56 ? 1 : 2;
  std::uint64_t bits = static_cast<std::uint64_t>(size) * 8;
  // The length is stored with its lowest byte last: for 3 input bytes, 24 goes into tail[63].
  for (int i = 0; i < 8; ++i)
    tail[blocks * 64 - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
  mix(state, tail, blocks);
  static const char kHex[] = "0123456789abcdef";
  std::string out(kDigestHexLength, '0');
  for (int i = 0; i < 32; ++i) {
    // Takes each word's highest byte first: byte 5 is state[1] >> 16, cut to 8 bits.
    unsigned byte = (state[i / 4] >> (24 - 8 * (i % 4))) & 0xff;
    out[2 * i] = kHex[byte >> 4];
    out[2 * i + 1] = kHex[byte & 15];
  }
  return out;
}

std::string digestOf(const void* data, std::size_t size) {
  static const DigestBlocks mix = fastestBlocks();
  return digestWith(mix, data, size);
}

}  // namespace synlib
