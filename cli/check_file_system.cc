/*
 * Compares generated output with the files on disk and records the outcome without writing them.
 * CreateOutput loads the present file whole, Write matches each piece against it at a running
 * offset, and Commit turns the state into one Result, so an output never committed leaves none.
 * Outputs hold a pointer to results_, so the CheckFileSystem must outlive them.
 */
#include "cli/check_file_system.h"

#include <algorithm>

namespace mirelund {
namespace {

class ComparingOutput final : public OutputFile {
 public:
  ComparingOutput(std::string path, bool exists, std::string existing, bool keep,
                  std::vector<CheckFileSystem::Result>* results)
      : path_(std::move(path)), exists_(exists), existing_(std::move(existing)), keep_(keep), results_(results) {}

  bool Write(std::string_view bytes, std::string*) override {
    // Runs before the early return, as a diff needs the bytes after the first difference too.
    if (keep_) generated_.append(bytes);
    if (differs_) return true;
    const std::size_t room = existing_.size() - std::min(existing_.size(), offset_);
    const std::size_t same = static_cast<std::size_t>(
        std::mismatch(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(room, bytes.size())),
                      existing_.begin() + static_cast<std::ptrdiff_t>(offset_))
            .first -
        bytes.begin());
    breaks_ += std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(same), '\n');
    offset_ += same;
    if (same < bytes.size()) differs_ = true;
    return true;
  }

  bool Commit(std::string*) override {
    CheckFileSystem::Result result{path_, CheckFileSystem::Result::State::kUpToDate, 0, {}};
    // Tested first, or an empty output with no file would count as up to date.
    if (!exists_) {
      result.state = CheckFileSystem::Result::State::kMissing;
    } else if (differs_ || offset_ != existing_.size()) {
      // An offset short of the file's size means the file goes on after the output ends.
      result.state = CheckFileSystem::Result::State::kOutOfDate;
      result.line = breaks_ + 1;
    }
    if (result.state != CheckFileSystem::Result::State::kUpToDate) result.generated = std::move(generated_);
    results_->push_back(std::move(result));
    return true;
  }

 private:
  std::string path_;
  bool exists_;
  std::string existing_;
  bool keep_;
  std::vector<CheckFileSystem::Result>* results_;
  std::string generated_;
  std::size_t offset_ = 0;
  long long breaks_ = 0;
  bool differs_ = false;
};

}  // namespace

std::unique_ptr<OutputFile> CheckFileSystem::CreateOutput(const std::string& path, std::string*) {
  std::string existing, reason;
  const bool exists = disk_.FileExists(path) && disk_.ReadFile(path, &existing, &reason);
  return std::make_unique<ComparingOutput>(path, exists, std::move(existing), keep_generated_, &results_);
}

}  // namespace mirelund
