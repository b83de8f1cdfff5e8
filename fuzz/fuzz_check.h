// A property check that stops the fuzzer, or the corpus replay, loudly.
#ifndef VSDIAG_FUZZ_FUZZ_CHECK_H_
#define VSDIAG_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

// Unlike assert, it still checks when NDEBUG is defined. The condition is evaluated once, and its
// source text goes into the message. The do/while (0) makes the whole a single statement, so it
// can stand before an else.
#define FUZZ_REQUIRE(condition)                                               \
  do {                                                                        \
    if (!(condition)) {                                                       \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, \
                   #condition);                                               \
      std::abort();                                                           \
    }                                                                         \
  } while (0)

#endif  // VSDIAG_FUZZ_FUZZ_CHECK_H_
