#include "engine/text_file.h"

#include "engine/errors.h"

namespace mirelund {
namespace {

constexpr std::size_t kWriteChunk = 1 << 20;

bool StartsWith(std::string_view bytes, std::string_view mark) { return bytes.substr(0, mark.size()) == mark; }

}  // namespace

TemplateText TemplateText::Decode(std::string bytes, const CodePage& ansi) {
  std::string_view view(bytes);
  if (StartsWith(view, "\xEF\xBB\xBF")) {
    if (!IsValidUtf8(view.substr(3))) throw GenerationError(kNoMappingMessage);
    bytes.erase(0, 3);
    return TemplateText(std::move(bytes), TextEncoding::kUtf8, nullptr);
  }
  const bool little = StartsWith(view, "\xFF\xFE");
  if (little || StartsWith(view, "\xFE\xFF")) {
    if (view.size() == 3) throw GenerationError(kNoMappingMessage);
    std::string text;
    AppendUtf16AsUtf8(view.substr(2), !little, &text);
    return TemplateText(std::move(text), little ? TextEncoding::kUtf16LE : TextEncoding::kUtf16BE, nullptr);
  }
  return TemplateText(std::move(bytes), TextEncoding::kAnsi, &ansi);
}

TemplateText TemplateText::Read(FileSystem& fs, const std::string& path, const CodePage& ansi) {
  std::string bytes, reason;
  if (!fs.ReadFile(path, &bytes, &reason)) ThrowCannotOpen(fs.AbsolutePath(path), reason);
  return Decode(std::move(bytes), ansi);
}

std::vector<std::string> TemplateText::Lines() const {
  std::vector<std::string> lines;
  ForEachLine([&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

OutputWriter::OutputWriter(FileSystem& fs, const std::string& path, const CodePage& ansi) : ansi_(ansi) {
  std::string reason;
  file_ = fs.CreateOutput(path, &reason);
  if (!file_) ThrowCannotCreate(fs.AbsolutePath(path), reason);
  buffer_.reserve(kWriteChunk + 4096);
  if (ansi_.WritesByteOrderMark()) buffer_ = "\xEF\xBB\xBF";
}

OutputWriter::~OutputWriter() = default;

void OutputWriter::WriteLine(std::string_view utf8_line) {
  ansi_.Encode(utf8_line, &buffer_);
  buffer_ += "\r\n";
  if (buffer_.size() >= kWriteChunk) Flush();
}

void OutputWriter::Flush() {
  std::string reason;
  if (!file_->Write(buffer_, &reason)) throw GenerationError(kStreamWriteErrorMessage);
  buffer_.clear();
}

void OutputWriter::Commit() {
  Flush();
  std::string reason;
  if (!file_->Commit(&reason)) throw GenerationError(kStreamWriteErrorMessage);
  file_.reset();
}

void WriteTextFile(FileSystem& fs, const std::string& path, const std::vector<std::string>& lines,
                   const CodePage& ansi) {
  OutputWriter writer(fs, path, ansi);
  for (const std::string& line : lines) writer.WriteLine(line);
  writer.Commit();
}

}  // namespace mirelund
