#ifndef MIRELUND_ENGINE_OUTPUT_WRITER_H_
#define MIRELUND_ENGINE_OUTPUT_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/code_page.h"
#include "engine/line_list.h"
#include "engine/platform/file_system.h"
#include "engine/template_text.h"

namespace mirelund {

// Told that count characters of template line index were written as "?"; only for lines that lost some.
using LineLosses = std::function<void(std::size_t index, std::size_t count)>;

// Streams lines into a new output file: each line encoded in the code page and ended by CR LF,
// after a UTF-8 byte-order mark when the code page is UTF-8. Nothing reaches the destination
// before Commit; a writer destroyed uncommitted leaves the destination as it was. A regular file
// already at the destination is read alongside: while it holds the same bytes nothing is written,
// and a file that holds exactly the output is left untouched. The output is created at the first
// byte that differs and gets the bytes that matched first. A writer told the output's length
// replaces an earlier file of another length without reading it.
class OutputWriter {
 public:
  // Throws GenerationError "Cannot create file ..." when the destination cannot be written; where
  // a regular file is there, at the first difference instead. length, when given, is exactly the
  // number of bytes the writer is going to be given.
  OutputWriter(FileSystem& fs, std::string path, const CodePage& ansi,
               std::optional<std::uint64_t> length = std::nullopt);
  ~OutputWriter();
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;

  // Appends one line and its CR LF; returns how many of its characters were written as "?".
  // Throws GenerationError "Stream write error" with the destination's path.
  std::size_t WriteLine(std::string_view utf8_line);

  // Appends a line that holds only ASCII characters, which every code page writes as they are,
  // and its CR LF. Throws GenerationError "Stream write error" with the destination's path.
  void WriteAsciiLine(std::string_view ascii_line);

  // Appends the lines of stretch of text, giving the bytes that WriteLine of each line would: the
  // template's bytes copied where its code page is this writer's and byte-transparent, whole runs
  // of lines encoded at once where the text is UTF-8, line by line otherwise. Tells lost of each
  // line that lost characters, as WriteLine's result would. Throws GenerationError "Stream write
  // error" with the destination's path.
  void WriteStretch(const TemplateText& text, const Stretch& stretch, const LineLosses& lost);

  // Writes what is buffered, flushes it to disk and replaces the destination, unless the file there
  // already holds exactly these bytes. Throws GenerationError "Stream write error" with the
  // destination's path, or "Cannot create file ..." when the destination refuses to be replaced.
  void Commit();

  // True after a Commit that found the output already in place and wrote nothing.
  bool unchanged() const { return unchanged_; }

  // After Commit: the backup that a stopped run had left for this output and the write removed, or "".
  const std::string& stale_backup() const { return stale_backup_; }

 private:
  void Flush();
  void Put(std::string_view bytes);
  bool MatchesEarlier(std::string_view bytes);
  void StartWriting();
  void Copy(std::string_view bytes);
  void EncodeLines(std::string_view utf8_lines, std::size_t first_index, const LineLosses& lost);

  FileSystem& fs_;
  std::string path_;
  std::unique_ptr<OutputFile> file_;
  std::unique_ptr<InputStream> earlier_;  // The file at the destination, while it matched every byte so far.
  std::uint64_t matched_ = 0;
  std::unique_ptr<char[]> piece_;  // what was read of the earlier file to compare
  const CodePage& ansi_;
  std::string buffer_;
  bool unchanged_ = false;
  std::string stale_backup_;
};

// True when every line of every list holds only ASCII characters.
bool AllAscii(std::span<const LineList* const> lists);

// The length of the output that the fast way writes for the stretches of text, with the lines of
// ascii_replacements[i] (which AllAscii holds for) after stretches[i], when it is known without
// encoding anything: the template's bytes are copied (its code page is ansi, which is
// byte-transparent) and every stretch's lines end in CR LF. Otherwise nullopt.
std::optional<std::uint64_t> CopiedLength(const TemplateText& text, std::span<const Stretch> stretches,
                                          std::span<const LineList* const> ascii_replacements,
                                          const CodePage& ansi);

// Writes lines to path as one output file (see OutputWriter).
void WriteTextFile(FileSystem& fs, const std::string& path, const std::vector<std::string>& lines,
                   const CodePage& ansi);

}  // namespace mirelund

#endif  // MIRELUND_ENGINE_OUTPUT_WRITER_H_
