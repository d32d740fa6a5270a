/*
 * Supplies code pages that Windows itself converts, and picks the one for the system's ANSI
 * setting. Text passes through UTF-16 in both directions, in pieces, because the system calls take
 * their lengths as int. Pages are created on first request and shared from then on.
 */
#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/code_page.h"
#include "engine/platform/windows_code_page.h"
#include "engine/platform/windows_text.h"

namespace mirelund {
namespace {

// A code page converted by the system.
class SystemCodePage final : public CodePage {
 public:
  explicit SystemCodePage(unsigned id) : id_(id) {}

  int id() const override { return static_cast<int>(id_); }

  void Decode(std::string_view bytes, std::string* out) const override {
    constexpr std::size_t kChunk = 1 << 24;
    std::wstring wide;
    while (!bytes.empty()) {
      std::size_t take = bytes.size();
      if (take > kChunk) {
        take = kChunk;
        // Bytes below 0x40 are neither lead nor trail bytes in any ANSI code page: cut after one.
        for (std::size_t k = kChunk; k > kChunk / 2; --k) {
          // Cutting after such a byte keeps a two-byte character whole. The search runs back from
          // 16 MiB to 8 MiB at most.
          if (static_cast<unsigned char>(bytes[k - 1]) < 0x40) {
            take = k;
            break;
          }
        }
      }
      const int length = static_cast<int>(take);
      // The first call, without a buffer, only returns the number of units needed; the second
      // fills them in.
      const int units = MultiByteToWideChar(id_, 0, bytes.data(), length, nullptr, 0);
      if (units > 0) {
        wide.resize(static_cast<std::size_t>(units));
        MultiByteToWideChar(id_, 0, bytes.data(), length, wide.data(), units);
        AppendNarrow(wide.data(), wide.size(), out);
      } else {
        // A piece the system can't convert becomes one "?" per byte.
        out->append(take, '?');
      }
      bytes.remove_prefix(take);
    }
  }

  void Encode(std::string_view utf8, std::string* out) const override {
    if (utf8.empty()) return;
    const std::wstring wide = Wide(utf8, L'?');
    constexpr std::size_t kChunk = 1 << 24;
    std::wstring_view units(wide);
    while (!units.empty()) {
      std::size_t take = std::min(units.size(), kChunk);
      // A high surrogate at the cut moves to the next piece, so that its pair is encoded together.
      // Here take is 16 Mi units, so it stays positive and the loop advances.
      if (take < units.size() && units[take - 1] >= 0xD800 && units[take - 1] <= 0xDBFF) --take;
      EncodePiece(units.substr(0, take), out);
      units.remove_prefix(take);
    }
  }

 private:
  void EncodePiece(std::wstring_view piece, std::string* out) const {
    const int length = static_cast<int>(piece.size());
    // Characters without an exact match become "?" instead of a similar-looking letter.
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    const char* fallback = "?";
    int bytes = WideCharToMultiByte(id_, flags, piece.data(), length, nullptr, 0, fallback, nullptr);
    // Some code pages reject this flag and a fallback character, so the call is repeated with
    // neither.
    if (bytes == 0) {
      flags = 0;
      fallback = nullptr;
      bytes = WideCharToMultiByte(id_, flags, piece.data(), length, nullptr, 0, fallback, nullptr);
    }
    if (bytes <= 0) {
      out->append(piece.size(), '?');
      return;
    }
    // out may already hold earlier pieces; the new bytes go after them.
    const std::size_t start = out->size();
    out->resize(start + static_cast<std::size_t>(bytes));
    WideCharToMultiByte(id_, flags, piece.data(), length, out->data() + start, bytes, fallback, nullptr);
  }

  unsigned id_;
};

}  // namespace

const CodePage& SystemConvertedCodePage(unsigned id) {
  static std::mutex mutex;
  // Entries are never removed and the map owns pages by pointer, so returned references stay valid
  // as it grows. The lock keeps two threads from creating the same page.
  static std::map<unsigned, std::unique_ptr<SystemCodePage>> pages;
  const std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<SystemCodePage>& page = pages[id];
  if (!page) page = std::make_unique<SystemCodePage>(id);
  return *page;
}

const CodePage& SystemAnsiCodePage() {
  // The setting is read once, on the first call; later calls get the same page.
  static const CodePage& page = [] () -> const CodePage& {
    const UINT acp = GetACP();
    if (acp == 1252) return Windows1252();
    if (acp == CP_UTF8) return Utf8CodePage();
    return SystemConvertedCodePage(acp);
  }();
  return page;
}

}  // namespace mirelund
