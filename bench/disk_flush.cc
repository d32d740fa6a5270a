// The benchmark's own fdatasync and fsync take the place of the C library's for the engine linked
// into this program, so that a case can leave the disk flush out and time it on its own.
#include <sys/syscall.h>
#include <unistd.h>

#include "bench/bench_support.h"

extern "C" int fdatasync(int fd) {
  if (!mirelund::bench::DiskFlush()) return 0;
  return static_cast<int>(syscall(SYS_fdatasync, fd));
}

extern "C" int fsync(int fd) {
  if (!mirelund::bench::DiskFlush()) return 0;
  return static_cast<int>(syscall(SYS_fsync, fd));
}
