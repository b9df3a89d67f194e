/*
 * Results arrive in any order, keyed by index. They wait in waiting_ and are released strictly by
 * index through emit: text blocks and JSON lines are written and flushed at once, while JSON
 * results are held in kept_ until finish writes the whole document. The counters for the progress
 * line and the combined status change on every add, whether or not the result could be printed
 * yet.
 */
#include "tools/sealcad/verify_output.h"

#include <cstdio>
#include <utility>

#include "tools/sealcad/exit_status.h"

VerifyOutput::VerifyOutput(VerifyFormat format, std::size_t count, bool progress, std::ostream& out,
                           std::ostream& err)
    : format_(format), count_(count), progress_(progress), out_(out), err_(err),
      start_(std::chrono::steady_clock::now()), shown_(start_) {}

void VerifyOutput::add(std::size_t index, DrawingVerification result) {
  ++done_;
  seals_ += result.seals.isArray() ? result.seals.size() : 0;
  // The first result's status is taken as it is, and later ones are combined through moreSevere.
  status_ = any_ ? moreSevere(status_, result.status) : result.status;
  any_ = true;
  waiting_.emplace(index, std::move(result));
  // Suppose indexes arrive as 2, 0, 1. After 2 nothing prints. After 0, drawing 0 prints. After 1,
  // both 1 and 2 print.
  for (auto it = waiting_.find(next_); it != waiting_.end(); it = waiting_.find(next_)) {
    emit(it->second);
    waiting_.erase(it);
    ++next_;
  }
  if (progress_) showProgress(false);
}

void VerifyOutput::emit(DrawingVerification& result) {
  switch (format_) {
    case VerifyFormat::Text:
      PrintTextReport(result, out_);
      out_.flush();
      break;
    case VerifyFormat::JsonLines:
      out_ << JsonLine(result);
      out_.flush();
      break;
    case VerifyFormat::Json:
      kept_.push_back(std::move(result));
      break;
  }
}

void VerifyOutput::showProgress(bool last) {
  const auto now = std::chrono::steady_clock::now();
  // The progress line is redrawn at most every 200 ms, except for the final one, which is always
  // drawn.
  if (!last && now - shown_ < std::chrono::milliseconds(200)) return;
  shown_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  char line[160];
  // "\r" returns to the start of the line and "\033[K" clears what remains of it, so each progress
  // line overwrites the previous one. snprintf cuts the text at 159 characters.
  std::snprintf(line, sizeof line, "\rverified %zu/%zu drawings, %zu seals, %.1f s, %.1f drawings/s\033[K", done_,
                count_, seals_, elapsed, elapsed > 0 ? static_cast<double>(done_) / elapsed : 0.0);
  err_ << line;
  if (last) err_ << "\n";
  err_.flush();
}

void VerifyOutput::finish(int exitCode) {
  if (progress_) showProgress(true);
  if (format_ == VerifyFormat::Json) out_ << JsonReport(kept_, exitCode);
  out_.flush();
}
