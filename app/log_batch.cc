/*
 * Joins logged lines into one text and counts them, so that a run's lines reach the view in one
 * edit.
 */
#include "app/log_batch.h"

#include <utility>

namespace mirelund {

void LogBatch::Clear() {
  kept_.clear();
  kept_lines_ = 0;
  shown_lines_ = 0;
}

bool LogBatch::Add(std::string_view line) {
  // Goes by the count, as an empty first line also needs a break after it.
  if (kept_lines_ > 0) kept_ += line_break_;
  kept_ += line;
  ++kept_lines_;
  return !in_run_;
}

LogText LogBatch::Take() {
  LogText text{std::move(kept_), shown_lines_ == 0};
  shown_lines_ += kept_lines_;
  // A moved-from string has an unspecified value, so it is emptied explicitly.
  kept_.clear();
  kept_lines_ = 0;
  return text;
}

LogBatch::Run::Run(LogBatch& batch, std::function<void(const LogText&)> show) : batch_(batch), show_(std::move(show)) {
  batch_.in_run_ = true;
}

LogBatch::Run::~Run() {
  // Ends the run before show is called, so a line logged from there is not kept.
  batch_.in_run_ = false;
  if (batch_.kept_lines_ > 0) show_(batch_.Take());
}

}  // namespace mirelund
