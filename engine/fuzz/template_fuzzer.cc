#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/fuzz/reader_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const std::string failure = mirelund::fuzz::CheckReader(bytes); !failure.empty()) {
    std::fprintf(stderr, "reader check failed: %s\n", failure.c_str());
    std::abort();
  }
  // One marker set per input, chosen by its size, keeps the fuzzer fast; the seeds replay with all.
  const int marker_set = static_cast<int>(size % mirelund::fuzz::kMarkerSetCount);
  if (const std::string failure = mirelund::fuzz::CheckExpansionPaths(bytes, marker_set); !failure.empty()) {
    std::fprintf(stderr, "expansion paths differ: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
