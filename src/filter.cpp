/*
 * Runs the loop with no_rules, which never touches the null pointer.
 */
#include "filter.h"

#include "filter_loop.h"

int run_filter(filter_io& io, const filter_sizes& sizes) {
  return line_filter<no_rules>(io, sizes, "vsdiag", nullptr).run();
}
