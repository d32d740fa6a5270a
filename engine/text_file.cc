#include "engine/text_file.h"

#include <algorithm>

#include "engine/errors.h"

namespace mirelund {
namespace {

constexpr std::size_t kWriteChunk = 1 << 20;

bool StartsWith(std::string_view bytes, std::string_view mark) { return bytes.substr(0, mark.size()) == mark; }

long long LineOf(std::string_view text, std::size_t offset) {
  long long line = 1;
  for (std::size_t pos = 0;; ++line) {
    std::size_t next;
    text_file_internal::LineAt(text, pos, &next);
    if (next > offset || next >= text.size()) return line;
    pos = next;
  }
}

// Every code page writes a character it cannot represent as one "?" and nothing else as "?",
// and never in more bytes than its UTF-8, so a line that keeps its length lost nothing.
std::size_t Replaced(std::string_view utf8, std::string_view encoded) {
  if (encoded.size() == utf8.size()) return 0;
  const auto marks = [](std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '?'));
  };
  return marks(encoded) - marks(utf8);
}

}  // namespace

TemplateText TemplateText::Decode(std::string bytes, const CodePage& ansi) {
  std::string_view view(bytes);
  if (StartsWith(view, "\xEF\xBB\xBF")) {
    const std::string_view text = view.substr(3);
    if (const std::size_t valid = ValidUtf8Prefix(text); valid != text.size()) {
      throw GenerationError(kNoMappingMessage, "", LineOf(text, valid));
    }
    bytes.erase(0, 3);
    return TemplateText(std::move(bytes), TextEncoding::kUtf8, nullptr);
  }
  const bool little = StartsWith(view, "\xFF\xFE");
  if (little || StartsWith(view, "\xFE\xFF")) {
    if (view.size() == 3) throw GenerationError(kNoMappingMessage, "", 1);
    std::string text;
    AppendUtf16AsUtf8(view.substr(2), !little, &text);
    return TemplateText(std::move(text), little ? TextEncoding::kUtf16LE : TextEncoding::kUtf16BE, nullptr);
  }
  return TemplateText(std::move(bytes), TextEncoding::kAnsi, &ansi);
}

TemplateText TemplateText::Read(FileSystem& fs, const std::string& path, const CodePage& ansi) {
  std::string bytes, reason;
  if (!fs.ReadFile(path, &bytes, &reason)) ThrowCannotOpen(fs.AbsolutePath(path), reason);
  try {
    return Decode(std::move(bytes), ansi);
  } catch (const GenerationError& error) {
    throw GenerationError(error.what(), path, error.line());
  }
}

std::vector<std::string> TemplateText::Lines() const {
  std::vector<std::string> lines;
  ForEachLine([&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

OutputWriter::OutputWriter(FileSystem& fs, std::string path, const CodePage& ansi)
    : fs_(fs), path_(std::move(path)), ansi_(ansi) {
  std::string reason;
  file_ = fs.CreateOutput(path_, &reason);
  if (!file_) ThrowCannotCreate(fs.AbsolutePath(path_), reason);
  buffer_.reserve(kWriteChunk + 4096);
  if (ansi_.WritesByteOrderMark()) buffer_ = "\xEF\xBB\xBF";
}

OutputWriter::~OutputWriter() = default;

std::size_t OutputWriter::WriteLine(std::string_view utf8_line) {
  const std::size_t start = buffer_.size();
  ansi_.Encode(utf8_line, &buffer_);
  const std::size_t replaced = Replaced(utf8_line, std::string_view(buffer_).substr(start));
  buffer_ += "\r\n";
  if (buffer_.size() >= kWriteChunk) Flush();
  return replaced;
}

void OutputWriter::Flush() {
  std::string reason;
  if (!file_->Write(buffer_, &reason)) throw GenerationError(kStreamWriteErrorMessage, path_, 0);
  buffer_.clear();
}

void OutputWriter::Commit() {
  Flush();
  std::string reason;
  if (!file_->Commit(&reason)) {
    if (file_->Refused()) ThrowCannotCreate(fs_.AbsolutePath(path_), reason);
    throw GenerationError(kStreamWriteErrorMessage, path_, 0);
  }
  file_.reset();
}

void WriteTextFile(FileSystem& fs, const std::string& path, const std::vector<std::string>& lines,
                   const CodePage& ansi) {
  OutputWriter writer(fs, path, ansi);
  for (const std::string& line : lines) writer.WriteLine(line);
  writer.Commit();
}

}  // namespace mirelund
