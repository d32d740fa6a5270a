/*
 * Writes an output encoded for its code page with CR LF line ends, and leaves the file alone when
 * it already holds those bytes. It starts by comparing against the earlier output, if there is
 * one; the first difference makes StartWriting create the new file, copy over what had matched and
 * go on writing. The write methods gather bytes in one buffer, and Flush and Put pass them on to
 * the comparison or the file. Commit must come last, as it flushes the rest and settles whether
 * the file is unchanged.
 */
#include "engine/output_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "engine/errors.h"
#include "engine/marker_search.h"

namespace mirelund {
namespace {

constexpr std::size_t kWriteChunk = 1 << 16;
constexpr std::size_t kDirectWrite = 1 << 16;
constexpr std::size_t kComparePiece = 1 << 16;
constexpr std::size_t kEncodePiece = 1 << 17;  // Small enough to be checked for lost characters while in the cache.

// Every code page writes a character it cannot represent as one "?" and nothing else as "?",
// and never in more bytes than its UTF-8, so a line that keeps its length lost nothing.
std::size_t Replaced(std::string_view utf8, std::string_view encoded) {
  if (encoded.size() == utf8.size()) return 0;
  const auto marks = [](std::string_view text) {
    std::size_t count = 0, pos = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i mark = _mm_set1_epi8('?');
    while (pos + 16 <= text.size()) {
      __m128i counts = _mm_setzero_si128();
      // At most 255 rounds per sum, since each may add one to a byte counter that holds no more
      // than 255.
      for (int round = 0; round < 255 && pos + 16 <= text.size(); ++round, pos += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
        counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(chunk, mark));
      }
      const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
      count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
               static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    return count + static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(pos), text.end(), '?'));
  };
  return marks(encoded) - marks(utf8);
}

}  // namespace

OutputWriter::OutputWriter(FileSystem& fs, std::string path, const CodePage& ansi,
                           std::optional<std::uint64_t> length)
    : fs_(fs), path_(std::move(path)), ansi_(ansi) {
  earlier_ = fs.OpenEarlierOutput(path_);
  // A known length that differs rules out equal files, so writing starts at once. If either length
  // is unknown, the bytes are compared.
  if (earlier_ && length && earlier_->Length() && *earlier_->Length() != *length) earlier_.reset();
  if (!earlier_) StartWriting();
  buffer_.reserve(kWriteChunk + 4096);
  // The mark goes through the buffer like any other bytes, so it is compared with the earlier file
  // too.
  if (ansi_.WritesByteOrderMark()) buffer_ = "\xEF\xBB\xBF";
}

OutputWriter::~OutputWriter() = default;

std::size_t OutputWriter::WriteLine(std::string_view utf8_line) {
  const std::size_t start = buffer_.size();
  ansi_.Encode(utf8_line, &buffer_);
  // Measured before the line break is added, which would otherwise make the lengths differ.
  const std::size_t replaced = Replaced(utf8_line, std::string_view(buffer_).substr(start));
  buffer_ += "\r\n";
  if (buffer_.size() >= kWriteChunk) Flush();
  return replaced;
}

// The line is not encoded, so the caller must make sure that it is ASCII.
void OutputWriter::WriteAsciiLine(std::string_view ascii_line) {
  buffer_.append(ascii_line);
  buffer_.append("\r\n", 2);
  if (buffer_.size() >= kWriteChunk) Flush();
}

void OutputWriter::WriteStretch(const TemplateText& text, const Stretch& stretch, const LineLosses& lost) {
  const CodePage* raw = text.raw_page();
  // Bytes stored in another page, or in one that is not byte transparent, cannot be copied, so
  // each line goes through WriteLine. Otherwise raw bytes are copied as they stand and UTF-8 text
  // is encoded in large pieces.
  if (raw && !(raw == &ansi_ && raw->IsByteTransparent())) {
    std::size_t index = stretch.first_index;
    text.ForEachLineIn(stretch, [&](std::string_view line) {
      if (const std::size_t replaced = WriteLine(line)) lost(index, replaced);
      ++index;
    });
    return;
  }
  // Cut only at the end, so the stretch's positions still hold in bytes.
  const std::string_view bytes = text.stored().substr(0, stretch.end);
  const auto put = [&](std::size_t begin, std::size_t end, std::size_t first_index) {
    if (raw) {
      Copy(bytes.substr(begin, end - begin));
    } else {
      EncodeLines(bytes.substr(begin, end - begin), first_index, lost);
    }
  };
  if (stretch.crlf_ended) {
    put(stretch.begin, stretch.end, stretch.first_index);
    return;
  }
  // run is where the bytes not yet put begin. Lines that already end in CR LF just lengthen it, so
  // they go out together.
  std::size_t run = stretch.begin, run_index = stretch.first_index, index = stretch.first_index;
  for (std::size_t pos = stretch.begin; pos < bytes.size(); ++index) {
    std::size_t next;
    const std::size_t end = pos + LineAt(bytes, pos, &next);
    // The break is 2 bytes long only for CR LF, 1 for a lone CR or LF and 0 for a last line
    // without one. In "a\r\nb\nc\r\n" the LF at 4 puts "a\r\nb", adds CR LF and starts a new run
    // at 5.
    if (next - end != 2) {
      put(run, end, run_index);
      buffer_ += "\r\n";
      run = next;
      run_index = index + 1;
    }
    pos = next;
  }
  put(run, bytes.size(), run_index);
  // The line breaks above are added without a size check, and the last put may have had nothing to
  // do.
  if (buffer_.size() >= kWriteChunk) Flush();
}

void OutputWriter::Copy(std::string_view bytes) {
  if (bytes.size() < kDirectWrite) {
    buffer_.append(bytes);
    if (buffer_.size() >= kWriteChunk) Flush();
    return;
  }
  // What is buffered must go out first to keep the order; the large piece then skips the buffer.
  if (!buffer_.empty()) Flush();
  Put(bytes);
}

void OutputWriter::EncodeLines(std::string_view utf8_lines, std::size_t first_index, const LineLosses& lost) {
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t done = 0, known_at = 0, known_index = first_index;
  while (done < utf8_lines.size()) {
    // Encoding does not lengthen the text, so a piece no larger than the space left cannot push
    // the buffer past kWriteChunk. With 60000 bytes buffered, 5536 are left.
    const std::size_t room = std::min(kWriteChunk - std::min(buffer_.size(), kWriteChunk), kEncodePiece);
    std::size_t take = utf8_lines.size() - done;
    if (take > room) {
      // Pieces end after an LF, so that no character or CR LF is split. rfind may also find one
      // before done, which does not count.
      std::size_t cut = room == 0 ? kNone : utf8_lines.rfind('\n', done + room - 1);
      if (cut != kNone && cut < done) cut = kNone;
      // No line end fits: empty the buffer and try again with full room. If it was empty already,
      // the line is longer than the buffer and is taken whole.
      if (cut == kNone && !buffer_.empty()) {
        Flush();
        continue;
      }
      if (cut == kNone) cut = utf8_lines.find('\n', done + room);
      take = cut == kNone ? utf8_lines.size() - done : cut + 1 - done;
    }
    const std::string_view chunk = utf8_lines.substr(done, take);
    const std::size_t start = buffer_.size();
    ansi_.Encode(chunk, &buffer_);
    if (Replaced(chunk, std::string_view(buffer_).substr(start)) != 0) {
      // Something was lost, so the piece is taken back and encoded again line by line to learn
      // which lines to report. Pieces without a loss are encoded once.
      buffer_.resize(start);
      // Line numbers are worked out only when a loss needs them, counting on from the last place
      // where the number was known.
      known_index += CountBreaks(utf8_lines, known_at, done).count();
      for (std::size_t pos = 0; pos < chunk.size(); ++known_index) {
        std::size_t next;
        const std::size_t length = LineAt(chunk, pos, &next);
        const std::string_view line = chunk.substr(pos, length);
        const std::size_t before = buffer_.size();
        ansi_.Encode(line, &buffer_);
        if (const std::size_t replaced = Replaced(line, std::string_view(buffer_).substr(before))) {
          lost(known_index, replaced);
        }
        buffer_.append(chunk.substr(pos + length, next - pos - length));
        pos = next;
      }
      known_at = done + take;
    }
    done += take;
    if (buffer_.size() >= kWriteChunk) Flush();
  }
}

void OutputWriter::Flush() {
  Put(buffer_);
  buffer_.clear();
}

void OutputWriter::Put(std::string_view bytes) {
  if (bytes.empty()) return;
  if (earlier_) {
    if (MatchesEarlier(bytes)) {
      // Only pieces that matched whole are counted; one that differs partway is written again from
      // its start.
      matched_ += bytes.size();
      return;
    }
    StartWriting();
  }
  std::string reason;
  if (!file_->Write(bytes, &reason)) throw GenerationError(kStreamWriteErrorMessage, path_, 0);
}

bool OutputWriter::MatchesEarlier(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t want = std::min(bytes.size(), kComparePiece);
    if (!piece_) piece_.reset(new char[kComparePiece]);
    std::size_t got = 0;
    std::string reason;
    // A read may give fewer bytes than asked for, so it goes on until the piece is full or the
    // file ends. An error counts as a difference and leads to writing the file.
    for (long long n; got < want && (n = earlier_->Read(piece_.get() + got, want - got, &reason)) != 0;) {
      if (n < 0) return false;
      got += static_cast<std::size_t>(n);
    }
    if (got < want || std::memcmp(piece_.get(), bytes.data(), want) != 0) return false;
    bytes.remove_prefix(want);
  }
  return true;
}

void OutputWriter::StartWriting() {
  earlier_.reset();
  std::string reason;
  file_ = fs_.CreateOutput(path_, &reason);
  if (!file_) ThrowCannotCreate(fs_.AbsolutePath(path_), reason);
  if (matched_ == 0) return;
  // Opened again to read from the start. This relies on path_ still giving the earlier bytes after
  // CreateOutput.
  const std::unique_ptr<InputStream> again = fs_.OpenEarlierOutput(path_);
  if (!piece_) piece_.reset(new char[kComparePiece]);
  for (std::uint64_t left = matched_; left > 0;) {
    const long long n = again ? again->Read(piece_.get(), static_cast<std::size_t>(std::min<std::uint64_t>(left, kComparePiece)), &reason) : -1;
    // The matched bytes were not kept in memory, so if the file cannot be opened or ends early the
    // output cannot be completed.
    if (n <= 0 || !file_->Write(std::string_view(piece_.get(), static_cast<std::size_t>(n)), &reason)) {
      throw GenerationError(kStreamWriteErrorMessage, path_, 0);
    }
    left -= static_cast<std::uint64_t>(n);
  }
  piece_.reset();
}

void OutputWriter::Commit() {
  Flush();
  std::string reason;
  if (earlier_) {
    char past_end;
    // All bytes matched, but the earlier file may be longer: only a read that finds its end proves
    // the two equal. Otherwise the matched bytes are copied into a new file.
    if (earlier_->Read(&past_end, 1, &reason) == 0) {
      earlier_.reset();
      unchanged_ = true;
      return;
    }
    StartWriting();
  }
  if (!file_->Commit(&reason)) {
    if (file_->Refused()) ThrowCannotCreate(fs_.AbsolutePath(path_), reason);
    throw GenerationError(kStreamWriteErrorMessage, path_, 0);
  }
  stale_backup_ = file_->StaleBackup();
  file_.reset();
}

bool AllAscii(std::span<const LineList* const> lists) {
  for (const LineList* lines : lists) {
    for (std::string_view line : *lines) {
      if (AsciiPrefix(line) != line.size()) return false;
    }
  }
  return true;
}

// The length can be told beforehand only if the text's bytes are copied unchanged, so a mark,
// another page or a break to be replaced gives none. A stretch of 32 bytes and one replacement
// line "ab" make 32 + 2 + 2 = 36.
std::optional<std::uint64_t> CopiedLength(const TemplateText& text, std::span<const Stretch> stretches,
                                          std::span<const LineList* const> ascii_replacements,
                                          const CodePage& ansi) {
  if (text.raw_page() != &ansi || !ansi.IsByteTransparent() || ansi.WritesByteOrderMark()) return std::nullopt;
  std::uint64_t length = 0;
  for (const Stretch& stretch : stretches) {
    if (!stretch.crlf_ended) return std::nullopt;
    length += stretch.end - stretch.begin;
  }
  for (const LineList* lines : ascii_replacements) {
    for (std::string_view line : *lines) length += line.size() + 2;
  }
  return length;
}

void WriteTextFile(FileSystem& fs, const std::string& path, const std::vector<std::string>& lines,
                   const CodePage& ansi) {
  OutputWriter writer(fs, path, ansi);
  for (const std::string& line : lines) writer.WriteLine(line);
  // If a write throws, this is not reached and the output is not committed.
  writer.Commit();
}

}  // namespace mirelund
