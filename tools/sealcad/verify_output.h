// What `sealcad verify` prints while drawings are verified: results in the order the drawings
// were given, whatever order they finish in, as text blocks, JSON lines (each line written and
// flushed as soon as it and every line before it are known) or one JSON document at the end;
// and, when standard error is a terminal, a progress line there.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <ostream>
#include <vector>

#include "tools/sealcad/verify_report.h"

enum class VerifyFormat { Text, Json, JsonLines };

class VerifyOutput {
 public:
  // `count` drawings are expected; `progress` turns the progress line on.
  VerifyOutput(VerifyFormat format, std::size_t count, bool progress, std::ostream& out, std::ostream& err);

  // The result of drawing `index` (from 0); every index comes once.
  void add(std::size_t index, DrawingVerification result);
  // The exit status the results combine to so far (kExitOk before any).
  int status() const { return status_; }
  // Ends the progress line and, for JSON, prints the document with `exitCode`.
  void finish(int exitCode);

 private:
  void emit(DrawingVerification& result);
  void showProgress(bool last);

  VerifyFormat format_;
  std::size_t count_;
  bool progress_;
  std::ostream& out_;
  std::ostream& err_;
  std::map<std::size_t, DrawingVerification> waiting_;  // finished, but an earlier one is not
  std::size_t next_ = 0;                                 // the next index to print
  std::vector<DrawingVerification> kept_;                // for the JSON document
  std::size_t done_ = 0;
  std::size_t seals_ = 0;
  int status_ = 0;
  bool any_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point shown_;
};
