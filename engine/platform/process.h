#ifndef MIRELUND_ENGINE_PLATFORM_PROCESS_H_
#define MIRELUND_ENGINE_PLATFORM_PROCESS_H_

#include <cstddef>

namespace mirelund {

// Readies the process for writing outputs: standard input, output and error that are closed are
// opened on the null device, so that no file opened later takes their numbers; a file-size limit
// becomes an ordinary write failure; and an interrupt, termination or hang-up first removes any
// unfinished named temporary file and puts any file being rewritten in place back as it was
// (removing its backup), then ends the process as that signal does. A signal ignored when the
// process started stays ignored. Called first thing in main, before any file is opened.
void PrepareProcessForWriting();

// Asks for large pages behind a buffer of many megabytes, before it is first written, so that
// filling it takes fewer page faults. A hint: it may do nothing, and never fails.
void AdviseLargeBuffer(void* data, std::size_t size);

}  // namespace mirelund

#endif  // MIRELUND_ENGINE_PLATFORM_PROCESS_H_
