// The lowest and the highest set bit of a mask, for the searches and the
// rules. Internal to each file that includes it: a file compiled for an
// instruction set the processor may lack must share no inline function
// with the rest of the program (see marker_search_impl.h).
#ifndef VSDIAG_BITS_H_
#define VSDIAG_BITS_H_

#include <cstdint>

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace {

// The indexes of the lowest and the highest set bit of a mask that is not
// zero: one instruction where the compiler names it.
inline unsigned lowest_bit(std::uint64_t mask) {
#if defined(_MSC_VER) && !defined(__clang__) && (defined(_M_X64) || defined(_M_ARM64))
  unsigned long k;
  _BitScanForward64(&k, mask);
  return static_cast<unsigned>(k);
#elif defined(__GNUC__) || defined(__clang__)
  return static_cast<unsigned>(__builtin_ctzll(mask));
#else
  unsigned k = 0;
  while ((mask & 1) == 0) {
    mask >>= 1;
    ++k;
  }
  return k;
#endif
}

inline unsigned highest_bit(std::uint64_t mask) {
#if defined(_MSC_VER) && !defined(__clang__) && (defined(_M_X64) || defined(_M_ARM64))
  unsigned long k;
  _BitScanReverse64(&k, mask);
  return static_cast<unsigned>(k);
#elif defined(__GNUC__) || defined(__clang__)
  return 63u - static_cast<unsigned>(__builtin_clzll(mask));
#else
  unsigned k = 0;
  while (mask >>= 1) ++k;
  return k;
#endif
}

}  // namespace

#endif  // VSDIAG_BITS_H_
