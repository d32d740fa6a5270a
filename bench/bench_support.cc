/*
 * Supplies benchmarks with scratch folders, whole-file reading and writing, and template input,
 * both copied from the examples folder and generated at a chosen size. Folders from
 * NewScratchFolder sit under one root that is made on first use and deleted at normal exit. Large
 * input is built as UTF-8 by LargeTemplateText and then converted by EncodeTemplate. File and
 * folder failures end the process through Die, so callers get no error to check.
 */
#include "bench/bench_support.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "blocks/outputs.h"

namespace mirelund::bench {
namespace {

namespace fs = std::filesystem;

// std::exit still destroys static objects, so a scratch root that was already made is removed on
// this path too.
[[noreturn]] void Die(const std::string& what) {
  std::cerr << "mirelund_bench: " << what << "\n";
  std::exit(2);
}

class Scratch {
 public:
  Scratch() {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = (fs::temp_directory_path() / ("mirelund-bench-" + std::to_string(getpid()) + "-" + std::to_string(stamp)))
                .string();
    std::error_code error;
    // create_directories also returns false for a folder that already exists, so a root left by
    // another run is refused rather than shared.
    if (!fs::create_directories(path_, error)) Die("cannot create " + path_);
  }
  ~Scratch() {
    std::error_code error;
    // The error is dropped, because a destructor running at exit has nobody to report it to and
    // should not throw.
    fs::remove_all(path_, error);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Ordinary lines of a large driver file; "#" stands for a running number.
constexpr std::string_view kLargeLines[] = {
    "  <category name=\"Zone #\" sourceid=\"Zone#\" condition=\"($Zone_Count &gt; #)\">",
    "    <variable name=\"Zone # Level\"       sysvar=\"SysVar_Zone#_I_Level\"      type=\"integer\"   sample=\"42\" min=\"0\" max=\"100\"/>",
    "    <variable name=\"Zone # Source\"      sysvar=\"SysVar_Zone#_S_Source\"     type=\"string\"    sample=\"Spotify\"  buttontag=\"Source\"/>",
    "    <variable name=\"Zone # Muted\"       sysvar=\"SysVar_Zone#_B_Muted\"      type=\"boolean\"   format=\"B: :Muted\"/>",
    "",
    "    <event name=\"Zone # Changed\"        tag=\"SysEvent_Zone#_Changed\" />",
    "    <!-- Zone # follows the caf\xC3\xA9 schedule of the r\xC3\xA9sum\xC3\xA9 -->",
    "    <choice name=\"%%Zone#_Name%%\" value=\"#\" sourceid=\"Zone#\" condition=\"len $Zone#_MAC\"/>",
    "  </category>",
};

// Unlike kLargeLines, these carry their own line ends, as LargeTemplateText appends them
// unchanged.
constexpr std::string_view kMarkerLines[] = {
    "  <INSERT_PLAYER_VARIABLES/>\r\n",
    "    <insert_sync_player_list/>\r\n",
    "    <Insert_Selected_Player_List/>\r\n",
    "      <count>%PLAYER_COUNT%</count>\r\n",
};

bool g_disk_flush = true;
}  // namespace

void SetDiskFlush(bool on) { g_disk_flush = on; }
bool DiskFlush() { return g_disk_flush; }

const std::string& ScratchRoot() {
  static const Scratch scratch;
  return scratch.path();
}

std::string NewScratchFolder(std::string_view name) {
  // One counter serves all names, so asking for "a", "b" and "a" gives a-0, b-1 and a-2.
  static int counter = 0;
  const std::string path = ScratchRoot() + "/" + std::string(name) + "-" + std::to_string(counter++);
  std::error_code error;
  if (!fs::create_directories(path, error)) Die("cannot create " + path);
  return path;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Die("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteAll(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the check below also catches a write that fails only then.
  out.close();
  if (!out) Die("cannot write " + path);
}

const std::vector<std::string>& TemplateNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const mirelund::Output* output : mirelund::Outputs()) all.push_back("Template_" + std::string(output->file_name));
    return all;
  }();
  return names;
}

void WriteRunTemplates(const std::string& folder) {
  for (const std::string& name : TemplateNames()) {
    WriteAll(folder + "/" + name, ReadAll((fs::path(MIRELUND_EXAMPLES_DIR) / name).string()));
  }
}

std::string LargeTemplateText(std::size_t target_bytes, int marker_count) {
  std::string text;
  // The extra room takes the last line, which may run past target_bytes, and the closing tag.
  text.reserve(target_bytes + 4096);
  text += "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<variables>\r\n";
  // Dividing by one more than the count keeps the last marker off the end: 4 markers in 1000 bytes
  // are due at 200, 400, 600 and 800.
  const std::size_t spacing = marker_count > 0 ? target_bytes / static_cast<std::size_t>(marker_count + 1) : 0;
  std::size_t next_marker = spacing;
  int markers = 0;
  for (std::uint64_t line = 0; text.size() < target_bytes; ++line) {
    // At most one marker goes in before each driver line, so a target that is small for the count
    // can end with fewer markers than asked for.
    if (markers < marker_count && text.size() >= next_marker) {
      text += kMarkerLines[markers % std::size(kMarkerLines)];
      ++markers;
      next_marker += spacing;
    }
    const std::string number = std::to_string(line / std::size(kLargeLines));
    for (char c : kLargeLines[line % std::size(kLargeLines)]) {
      if (c == '#') {
        text += number;
      } else {
        text += c;
      }
    }
    text += "\r\n";
  }
  text += "</variables>\r\n";
  return text;
}

// Apart from ASCII, the two single-byte conversions understand just the pairs led by 0xC3, U+00C0
// to U+00FF, so the text must keep to those.
std::string EncodeTemplate(std::string_view utf8_text, LargeEncoding encoding) {
  std::string out;
  switch (encoding) {
    case LargeEncoding::kAnsi:
      out.reserve(utf8_text.size());
      for (std::size_t i = 0; i < utf8_text.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8_text[i]);
        if (c == 0xC3 && i + 1 < utf8_text.size()) {
          // For C3 A9 the low six bits of A9 are 29, and 0xC0 | 0x29 gives E9, the single byte for
          // that letter.
          out += static_cast<char>(0xC0 | (static_cast<unsigned char>(utf8_text[++i]) & 0x3F));
        } else {
          out += static_cast<char>(c);
        }
      }
      return out;
    case LargeEncoding::kUtf8Bom:
      out.reserve(utf8_text.size() + 3);
      out = "\xEF\xBB\xBF";
      out += utf8_text;
      return out;
    case LargeEncoding::kUtf16LeBom:
      out.reserve(2 * utf8_text.size() + 2);
      out = "\xFF\xFE";
      for (std::size_t i = 0; i < utf8_text.size(); ++i) {
        unsigned c = static_cast<unsigned char>(utf8_text[i]);
        if (c == 0xC3 && i + 1 < utf8_text.size()) c = 0xC0 | (static_cast<unsigned char>(utf8_text[++i]) & 0x3F);
        out += static_cast<char>(c);
        // No character here exceeds 0xFF, so the high byte, second in little-endian order, is
        // zero.
        out += '\0';
      }
      return out;
  }
  return out;
}

std::size_t LargeTemplateBytes() {
  std::size_t mebibytes = 100;
  if (const char* size = std::getenv("MIRELUND_BENCH_LARGE_MB")) mebibytes = std::strtoull(size, nullptr, 10);
  // Text that is not a number parses as 0 and counts as 1 MiB. The shift turns mebibytes into
  // bytes, so the default of 100 gives 104857600.
  return (mebibytes == 0 ? 1 : mebibytes) << 20;
}

}  // namespace mirelund::bench
