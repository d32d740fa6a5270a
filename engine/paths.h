#ifndef MIRELUND_ENGINE_PATHS_H_
#define MIRELUND_ENGINE_PATHS_H_

#include <string>
#include <string_view>

namespace mirelund {

// The delimiter appended to folder texts and recognised at their end: "/" on POSIX, "\" on Windows.
extern const char kPathDelimiter;

// folder_text without the characters up to code 32 (blanks and controls) at either end.
std::string_view TrimFolderText(std::string_view folder_text);

// The working folder for a folder text: trimmed, then given the path delimiter unless it already ends with one.
std::string FolderFromText(std::string_view folder_text);

// folder with the path delimiter appended unless it already ends with one.
std::string WithDelimiter(std::string folder);

// Folder + "Template_" + file name.
std::string TemplatePath(const std::string& folder, std::string_view file_name);

// Folder + file name.
std::string OutputPath(const std::string& folder, std::string_view file_name);

}  // namespace mirelund

#endif  // MIRELUND_ENGINE_PATHS_H_
