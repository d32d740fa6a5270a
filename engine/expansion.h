#ifndef MIRELUND_ENGINE_EXPANSION_H_
#define MIRELUND_ENGINE_EXPANSION_H_

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/context.h"
#include "engine/line_list.h"

namespace mirelund {

// Makes a player block: a new line list for a player count (empty, or nearly, below 1).
using BlockGenerator = LineList (*)(int player_count);

// One marker of a block-inserting output.
struct MarkerRule {
  std::string_view marker;          // Matched anywhere in a line, ASCII letters in any case.
  std::size_t block;                // Index into the output's blocks.
  std::string_view insertion_line;  // Logged per insertion, with {count} and {index} filled.
};

// The player blocks of an output: its generators, and its marker rules in test order.
struct BlockRules {
  std::span<const BlockGenerator> blocks;  // Generated in this order, once per file operation.
  std::span<const MarkerRule> rules;       // Tested in this order; the first match wins.
};

// A text that the player count replaces wherever it stands on a line, matched case-sensitively.
struct PlaceholderRule {
  std::string_view placeholder;
  std::string_view insertion_line;  // Logged per changed line, with {count} and {index} filled.
};

// One output of a run: everything that sets it apart from the others.
struct Output {
  std::string_view file_name;     // Such as "4_SystemEvents.xml"; its template is "Template_" + file_name.
  std::string_view kind;          // Kind word of its messages, such as "SystemEvents".
  std::string_view failure_line;  // Logged by the run when the output is not produced.
  std::variant<const BlockRules*, PlaceholderRule> rule;  // How its template lines change.
};

// Decides what stands in the output in place of template line `index`: nullptr keeps the line,
// otherwise the lines pointed to replace it. Called in order for each line that ExpandTemplate
// shows it, before any byte is written; the pointed-to lines must live until the file operation ends.
using LineScan = std::function<const LineList*(std::size_t index, std::string_view line)>;

// True when line contains marker, comparing with ASCII letters upper-cased.
bool ContainsMarker(std::string_view line, std::string_view marker);

// text with every occurrence of from replaced by to, left to right and without overlap.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// text with every "{name}" replaced by value, left to right, by plain substitution.
std::string FillIn(std::string_view text, std::string_view name, std::string_view value);

// Logs "ERROR: {kind} source "{path}" not found." and returns false when no file is at path;
// returns true when one is.
bool TemplateFound(Context& ctx, std::string_view kind, const std::string& path);

// Reads the template at srce, scans its lines with scan, then writes the output to dest,
// reporting each template line whose characters were written as "?" to ctx.losses.
// Throws GenerationError when the template cannot be opened or decoded, or the output cannot
// be created or completely written; an earlier output then stays as it was. Memory running out
// is "Cannot open file" naming the template until the output is begun, then "Cannot create file"
// naming the output.
void ExpandTemplate(Context& ctx, const std::string& srce, const std::string& dest,
                    const LineScan& scan);

// The ways through ExpandTemplate; both give the same bytes, log lines and lost-character reports.
enum class ExpandPath {
  kFast,        // Only lines holding a needle are shown to the scan; unchanged stretches copied or encoded whole.
  kLineByLine,  // Every line is decoded, shown to the scan, and encoded on its own.
};

// ExpandTemplate for a scan that replaces only lines holding one of needles (compared with ASCII
// letters upper-cased); the other lines need not be shown to it. No needles: every line is shown.
void ExpandTemplate(Context& ctx, const std::string& srce, const std::string& dest, const LineScan& scan,
                    std::span<const std::string_view> needles, ExpandPath path = ExpandPath::kFast);

// File operation: expands the template at SrceFQFilename into DestFQFilename by the output's
// rule, logging each insertion. Returns false, logging the missing-template line, when no
// template is there. Throws GenerationError as ExpandTemplate does; memory running out while
// the blocks are generated names the output.
bool ExpandOutput(Context& ctx, const Output& output, const std::string& SrceFQFilename,
                  const std::string& DestFQFilename, int PlayerCount);

// Folder operation: returns false, logging nothing, when Folder is not an existing directory;
// otherwise the result of ExpandOutput on the output's two paths in Folder.
bool ExpandOutputInFolder(Context& ctx, const Output& output, const std::string& Folder, int PlayerCount);

}  // namespace mirelund

#endif  // MIRELUND_ENGINE_EXPANSION_H_
