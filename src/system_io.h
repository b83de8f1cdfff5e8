// The process's standard streams behind the filter's seam; one
// implementation per platform.
#ifndef VSDIAG_SYSTEM_IO_H_
#define VSDIAG_SYSTEM_IO_H_

#include "filter.h"

/// Standard input, output and error of this process, as raw bytes.
filter_io& standard_io();

#endif  // VSDIAG_SYSTEM_IO_H_
