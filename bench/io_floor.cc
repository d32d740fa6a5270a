// The I/O floor of a whole mirelund-generate run, as a process of its own: each template read
// whole, each output's final bytes (made beforehand by a run) written the safe way (a temporary
// file beside it, fdatasync, rename) and the folder synced once at the end.
// Usage: mirelund_io_floor FOLDER READY   where READY holds the six outputs' final bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "blocks/outputs.h"

namespace {

bool ReadAll(const std::string& path, std::string* bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bytes->clear();
  struct stat st;
  if (fstat(fd, &st) == 0) bytes->reserve(static_cast<std::size_t>(st.st_size));
  char chunk[1 << 16];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) > 0) bytes->append(chunk, static_cast<std::size_t>(got));
  close(fd);
  return got == 0;
}

bool WriteSafely(const std::string& path, std::string_view bytes) {
  std::string temp = path.substr(0, path.rfind('/') + 1) + ".floor.XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0644) == 0;
  while (ok && !bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    ok = n > 0;
    if (ok) bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  ok = ok && fdatasync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mirelund_io_floor FOLDER READY\n");
    return 2;
  }
  const std::string folder = argv[1], ready = argv[2];
  std::string template_bytes, output_bytes;
  for (const mirelund::Output* output : mirelund::Outputs()) {
    const std::string name(output->file_name);
    if (!ReadAll(folder + "/Template_" + name, &template_bytes) || !ReadAll(ready + "/" + name, &output_bytes) ||
        !WriteSafely(folder + "/" + name, output_bytes)) {
      std::perror(name.c_str());
      return 3;
    }
  }
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || fsync(dir) != 0) return 3;
  close(dir);
  return 0;
}
