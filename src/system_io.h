// The process's standard streams behind the filter's seam; one
// implementation per platform.
#ifndef VSDIAG_SYSTEM_IO_H_
#define VSDIAG_SYSTEM_IO_H_

#include "filter.h"

/// Standard input, output and error of this process, as raw bytes.
filter_io& standard_io();

#ifdef _WIN32
/// Reads from a Windows handle as filter_io::read does. A pipe ends only
/// at its end: a successful read of nothing, which a writer's write of
/// nothing makes, is read past; from a file or the console it is the end.
/// Part of a message longer than `capacity` is a read like any other.
io_result read_handle(void* handle, char* buffer, std::size_t capacity);
#endif

#endif  // VSDIAG_SYSTEM_IO_H_
