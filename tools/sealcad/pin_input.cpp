/*
 * Reads the PIN from the first source that applies: the file, standard input, $SEALCAD_PIN, then a
 * terminal prompt with echo off. Only an unreadable file or empty standard input is an error.
 * Finding no PIN is still a success, with *pin empty.
 */
#include "tools/sealcad/pin_input.h"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

namespace {

std::string WithoutLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

// Reads one line from the terminal with echo switched off; the prompt goes to standard error.
std::optional<std::string> PromptWithoutEcho() {
  std::cerr << "PIN: " << std::flush;
  termios saved{};
  // When standard input is not a terminal, tcgetattr fails and the line is read without changing
  // terminal settings.
  const bool haveTerminal = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (haveTerminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH discards input typed before echo was switched off.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  // The settings are restored even when getline failed, so the terminal does not stay without
  // echo.
  if (haveTerminal) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  // Ends the prompt line, because the Enter the user typed was not echoed.
  std::cerr << "\n";
  if (!got) return std::nullopt;
  return WithoutLineEnd(line);
}

}  // namespace

bool ReadPin(const PinSource& source, std::optional<std::string>* pin, std::string* error, bool askOnTerminal) {
  pin->reset();
  if (source.file) {
    std::ifstream in(*source.file, std::ios::binary);
    std::string line;
    // An empty file reaches its end without a line, which gives an empty PIN rather than an error.
    if (!in || (!std::getline(in, line) && !in.eof())) {
      *error = "cannot read the PIN file";
      return false;
    }
    *pin = WithoutLineEnd(line);
    return true;
  }
  if (source.fromStdin) {
    std::string line;
    // Standard input that ends with nothing on it is an error; a last line without a line end is
    // accepted.
    if (!std::getline(std::cin, line) && line.empty()) {
      *error = "no PIN on standard input";
      return false;
    }
    *pin = WithoutLineEnd(line);
    return true;
  }
  if (const char* env = std::getenv("SEALCAD_PIN"); env != nullptr && *env != '\0') {
    *pin = env;
    return true;
  }
  // *pin stays empty when no terminal is attached, when askOnTerminal is false, or when the prompt
  // read nothing, and the result is still true.
  if (askOnTerminal && isatty(STDIN_FILENO) == 1) *pin = PromptWithoutEcho();
  return true;
}
