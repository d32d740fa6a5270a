#ifndef MIRELUND_ENGINE_EXPANSION_H_
#define MIRELUND_ENGINE_EXPANSION_H_

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/context.h"

namespace mirelund {

using LineList = std::vector<std::string>;

// Makes a player block: a new line list for a player count (empty, or nearly, below 1).
using BlockGenerator = LineList (*)(int player_count);

// One marker of a block-inserting output.
struct MarkerRule {
  std::string_view marker;          // Matched anywhere in a line, ASCII letters in any case.
  std::size_t block;                // Index into the output's blocks.
  std::string_view insertion_line;  // Logged per insertion, with {count} and {index} filled.
};

// Everything that sets one block-inserting output apart from the others.
struct BlockOutput {
  std::string_view kind;                  // Kind word of the messages, such as "SystemEvents".
  std::string_view file_name;             // Output file name, such as "4_SystemEvents.xml".
  std::span<const BlockGenerator> blocks; // Generated in this order, once per file operation.
  std::span<const MarkerRule> rules;      // Tested in this order; the first match wins.
};

// Decides what stands in the output in place of template line `index`: nullptr keeps the line,
// otherwise the lines pointed to replace it. Called once per line, in order, before any byte
// is written; the pointed-to lines must live until the file operation ends.
using LineScan = std::function<const LineList*(std::size_t index, std::string_view line)>;

// folder with the path delimiter appended unless it already ends with one.
std::string WithDelimiter(std::string folder);

// Folder + "Template_" + file name.
std::string TemplatePath(const std::string& folder, std::string_view file_name);

// Folder + file name.
std::string OutputPath(const std::string& folder, std::string_view file_name);

// True when line contains marker, comparing with ASCII letters upper-cased.
bool ContainsMarker(std::string_view line, std::string_view marker);

// text with every occurrence of from replaced by to, left to right and without overlap.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// text with every "{name}" replaced by value, left to right, by plain substitution.
std::string FillIn(std::string_view text, std::string_view name, std::string_view value);

// Logs "ERROR: {kind} source "{path}" not found." and returns false when no file is at path;
// returns true when one is.
bool TemplateFound(Context& ctx, std::string_view kind, const std::string& path);

// Reads the template at srce, scans its lines with scan, then writes the output to dest.
// Throws GenerationError when the template cannot be opened or decoded, or the output cannot
// be created or completely written; an earlier output then stays as it was.
void ExpandTemplate(Context& ctx, const std::string& srce, const std::string& dest,
                    const LineScan& scan);

// File operation of a block-inserting output. Returns false when the template is missing.
bool ExpandBlocks(Context& ctx, const BlockOutput& output, const std::string& SrceFQFilename,
                  const std::string& DestFQFilename, int PlayerCount);

// Folder operation: returns false, logging nothing, when Folder is not an existing directory;
// otherwise the result of file_operation on the output's two paths.
using FileOperation = std::function<bool(const std::string& srce, const std::string& dest)>;
bool CreateInFolder(Context& ctx, const std::string& Folder, std::string_view file_name,
                    const FileOperation& file_operation);

// Folder operation of a block-inserting output.
bool CreateBlockOutput(Context& ctx, const BlockOutput& output, const std::string& Folder,
                       int PlayerCount);

}  // namespace mirelund

#endif  // MIRELUND_ENGINE_EXPANSION_H_
