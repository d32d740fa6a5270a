/*
 * Turns a template into an output by replacing some of its lines. ExpandOutput checks that the
 * template exists, then prepares either player blocks or a placeholder substitution and gives
 * ExpandTemplate a scan that picks the replacements. The whole template is read and scanned, with
 * insertions logged, before the output writer is made; kept stretches and replacements are then
 * written in turn and committed. Replacements are held by pointer, so the containers in
 * InsertBlocks and FillPlaceholder must outlive that call.
 */
#include "engine/expansion.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "engine/errors.h"
#include "engine/output_writer.h"
#include "engine/paths.h"
#include "engine/template_text.h"

namespace mirelund {
namespace {

// Leaves bytes outside a to z alone whatever the locale, so the bytes of a non-ASCII letter never
// match an ASCII one.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Declared ahead because ExpandTemplate calls it before its definition. It sets *writing once the
// scan is over, which tells the caller which file a memory failure belongs to.
void ExpandTemplateLines(Context& ctx, const std::string& srce, const std::string& dest, const LineScan& scan,
                         std::span<const std::string_view> needles, ExpandPath path, bool* writing);

// Both branches end in a function that throws, which is what makes [[noreturn]] hold.
[[noreturn]] void RaiseMemoryFailure(Context& ctx, const std::string& path, bool writing) {
  if (writing) ThrowCannotCreate(ctx.fs.AbsolutePath(path), kNotEnoughMemoryReason);
  ThrowCannotOpen(ctx.fs.AbsolutePath(path), kNotEnoughMemoryReason);
}

}  // namespace

bool ContainsMarker(std::string_view line, std::string_view marker) {
  if (marker.empty()) return true;
  const auto same = [](char a, char b) { return AsciiUpper(a) == AsciiUpper(b); };
  const char first = marker.front();
  // A marker that starts with a letter may start in either case, so every position is compared.
  // Any other first character has one form, and a plain find can jump from one candidate to the
  // next.
  if ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')) {
    return std::search(line.begin(), line.end(), marker.begin(), marker.end(), same) != line.end();
  }
  // Must come before the subtraction, which would wrap around for a line shorter than the marker.
  if (line.size() < marker.size()) return false;
  const std::size_t last_start = line.size() - marker.size();
  // For the marker "<A/>" in "x<a/>", last_start is 5 - 4 = 1; find stops at 1 and the remaining
  // three characters are compared without regard to case.
  for (std::size_t at = line.find(first); at != std::string_view::npos && at <= last_start;
       at = line.find(first, at + 1)) {
    if (std::equal(marker.begin() + 1, marker.end(), line.begin() + static_cast<std::ptrdiff_t>(at) + 1, same)) {
      return true;
    }
  }
  return false;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t pos = 0;
  // The search goes on behind the match in the source, so inserted text is not searched again.
  // from must not be empty: an empty one matches without moving pos, and the loop would not end.
  for (std::size_t hit; (hit = text.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
    out.append(text, pos, hit - pos);
    out.append(to);
  }
  out.append(text, pos);
  return out;
}

std::string FillIn(std::string_view text, std::string_view name, std::string_view value) {
  return ReplaceAll(text, "{" + std::string(name) + "}", value);
}

bool TemplateFound(Context& ctx, std::string_view kind, const std::string& path) {
  if (ctx.fs.FileExists(path)) return true;
  ctx.log.Log("ERROR: " + std::string(kind) + " source \"" + path + "\" not found.");
  return false;
}

void ExpandTemplate(Context& ctx, const std::string& srce, const std::string& dest, const LineScan& scan) {
  ExpandTemplate(ctx, srce, dest, scan, {});
}

void ExpandTemplate(Context& ctx, const std::string& srce, const std::string& dest, const LineScan& scan,
                    std::span<const std::string_view> needles, ExpandPath path) {
  bool writing = false;
  try {
    ExpandTemplateLines(ctx, srce, dest, scan, needles, path, &writing);
  } catch (const std::exception& error) {
    // The bare throw passes the error on with its own type and, for a GenerationError, its path
    // and line.
    if (!IsMemoryFailure(error)) throw;
    RaiseMemoryFailure(ctx, writing ? dest : srce, writing);
  }
}

namespace {

void ExpandTemplateLines(Context& ctx, const std::string& srce, const std::string& dest, const LineScan& scan,
                         std::span<const std::string_view> needles, ExpandPath path, bool* writing) {
  const TemplateText text = TemplateText::Read(ctx.fs, srce, ctx.ansi);
  std::vector<const LineList*> replacements;
  const std::vector<Stretch> stretches =
      text.ScanLines(path == ExpandPath::kFast ? needles : std::span<const std::string_view>(),
                     [&](std::size_t index, std::string_view line) {
                       const LineList* lines = scan(index, line);
                       if (lines) replacements.push_back(lines);
                       return lines != nullptr;
                     });

  *writing = true;
  const bool fast = path == ExpandPath::kFast;
  const bool ascii = fast && AllAscii(replacements);
  // A length is computed for the writer only when the inserted lines are ASCII; otherwise it gets
  // none.
  OutputWriter writer(ctx.fs, dest, ctx.ansi,
                      ascii ? CopiedLength(text, stretches, replacements, ctx.ansi) : std::nullopt);
  const auto report = [&](std::size_t index, std::size_t replaced) {
    if (replaced != 0 && ctx.losses != nullptr) ctx.losses->CharactersReplaced(srce, index, replaced);
  };
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    const Stretch& stretch = stretches[i];
    if (fast) {
      writer.WriteStretch(text, stretch, report);
    } else {
      std::size_t index = stretch.first_index;
      text.ForEachLineIn(stretch, [&](std::string_view line) { report(index++, writer.WriteLine(line)); });
    }
    if (i < replacements.size()) {
      std::size_t replaced = 0;
      for (std::string_view inserted : *replacements[i]) {
        if (ascii) {
          writer.WriteAsciiLine(inserted);
        } else {
          replaced += writer.WriteLine(inserted);
        }
      }
      // The replaced line stands just before the next stretch, hence the - 1. Losses of all lines
      // inserted for it are added up and reported once under its index.
      report(stretches[i + 1].first_index - 1, replaced);
    }
  }
  // Comes after the last line, so an exception while writing leaves the output uncommitted.
  writer.Commit();
  if (!writer.stale_backup().empty()) ctx.log.StaleBackupRemoved(dest, writer.stale_backup());
}

void InsertBlocks(Context& ctx, const BlockRules& rules, const std::string& srce, const std::string& dest,
                  int player_count) {
  std::vector<LineList> blocks;
  blocks.reserve(rules.blocks.size());
  // Every generator runs before the template is read. The vector does not change afterwards, so
  // the scan may hand out pointers to its elements, and a marker that occurs twice uses the same
  // block twice.
  for (BlockGenerator generate : rules.blocks) blocks.push_back(generate(player_count));
  std::vector<std::string_view> markers;
  for (const MarkerRule& rule : rules.rules) markers.push_back(rule.marker);
  const auto scan = [&](std::size_t index, std::string_view line) -> const LineList* {
    // Returning at the first match means that a line with two markers gets one block, chosen by
    // the order of the rules and not by the position in the line.
    for (const MarkerRule& rule : rules.rules) {
      if (!ContainsMarker(line, rule.marker)) continue;
      // A block index out of range throws std::out_of_range, which is no memory failure and so
      // leaves ExpandOutput unchanged.
      const LineList& block = blocks.at(rule.block);
      ctx.log.Log(FillIn(FillIn(rule.insertion_line, "count", std::to_string(block.size())), "index",
                         std::to_string(index)));
      return &block;
    }
    return nullptr;
  };
  ExpandTemplate(ctx, srce, dest, scan, markers);
}

void FillPlaceholder(Context& ctx, const PlaceholderRule& rule, const std::string& srce, const std::string& dest,
                     int player_count) {
  const std::string count = std::to_string(player_count);
  // A deque keeps pointers to its elements valid while more are added at the end; a vector would
  // move them as it grows.
  std::deque<LineList> filled;
  const auto scan = [&](std::size_t index, std::string_view line) -> const LineList* {
    // Needles are compared without regard to case, so a line with "%player_count%" can arrive
    // here. This exact search keeps it unchanged.
    if (line.find(rule.placeholder) == std::string_view::npos) return nullptr;
    filled.push_back({ReplaceAll(line, rule.placeholder, count)});
    ctx.log.Log(FillIn(FillIn(rule.insertion_line, "count", count), "index", std::to_string(index)));
    return &filled.back();
  };
  ExpandTemplate(ctx, srce, dest, scan, std::span<const std::string_view>(&rule.placeholder, 1));
}

}  // namespace

bool ExpandOutput(Context& ctx, const Output& output, const std::string& SrceFQFilename,
                  const std::string& DestFQFilename, int PlayerCount) {
  // Checked first, so that without a template no block is generated and an earlier output stays.
  if (!TemplateFound(ctx, output.kind, SrceFQFilename)) return false;
  try {
    // The variant holds a pointer to the block rules and get_if returns a pointer to that, hence
    // the double dereference below.
    if (const BlockRules* const* blocks = std::get_if<const BlockRules*>(&output.rule)) {
      InsertBlocks(ctx, **blocks, SrceFQFilename, DestFQFilename, PlayerCount);
    } else {
      FillPlaceholder(ctx, std::get<PlaceholderRule>(output.rule), SrceFQFilename, DestFQFilename, PlayerCount);
    }
  } catch (const std::exception& error) {
    if (!IsMemoryFailure(error)) throw;
    // ExpandTemplate has already turned its own memory failures into GenerationError, which the
    // line above rethrows. What gets here arose outside it, as while generating blocks, and is put
    // down to the output.
    RaiseMemoryFailure(ctx, DestFQFilename, true);
  }
  return true;
}

bool ExpandOutputInFolder(Context& ctx, const Output& output, const std::string& Folder, int PlayerCount) {
  if (!ctx.fs.DirectoryExists(Folder)) return false;
  return ExpandOutput(ctx, output, TemplatePath(Folder, output.file_name), OutputPath(Folder, output.file_name),
                      PlayerCount);
}

}  // namespace mirelund
