// vsdiag: copies build output from standard input to standard output,
// rewriting GNU-form diagnostics into the file(line) form.
#include "filter.h"
#include "system_io.h"

int main() { return run_filter(standard_io()); }
