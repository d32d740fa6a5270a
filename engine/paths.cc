/*
 * Turns folder texts and file names into paths by string work alone, without looking at the disk.
 * Joining always goes through WithDelimiter, so a folder may come with or without its delimiter.
 */
#include "engine/paths.h"

namespace mirelund {

std::string_view TrimFolderText(std::string_view folder_text) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 letters
  // would be trimmed as blanks.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!folder_text.empty() && blank(folder_text.front())) folder_text.remove_prefix(1);
  while (!folder_text.empty() && blank(folder_text.back())) folder_text.remove_suffix(1);
  return folder_text;
}

std::string FolderFromText(std::string_view folder_text) {
  return WithDelimiter(std::string(TrimFolderText(folder_text)));
}

std::string WithDelimiter(std::string folder) {
  // The empty test must come first, as back() needs a character; "" becomes the delimiter alone.
  if (folder.empty() || folder.back() != kPathDelimiter) folder.push_back(kPathDelimiter);
  return folder;
}

std::string TemplatePath(const std::string& folder, std::string_view file_name) {
  return WithDelimiter(folder) + "Template_" + std::string(file_name);
}

std::string OutputPath(const std::string& folder, std::string_view file_name) {
  return WithDelimiter(folder) + std::string(file_name);
}

}  // namespace mirelund
