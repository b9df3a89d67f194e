// A program run on a pseudo-terminal, as a person at a terminal runs it: the tests that need
// a real terminal (line editing, masked PIN entry, dialogs shown to a person) start the program
// with PtySession, type into it and read what it shows. Link with -lutil.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace sealtest {

class PtySession {
 public:
  // Starts `argv` (argv[0] a path) in `folder` on a new pseudo-terminal of 120 × 40 cells,
  // with `environment` ("NAME=value") added to this process's environment.
  PtySession(const std::vector<std::string>& argv, const std::string& folder,
             const std::vector<std::string>& environment = {}) {
    struct winsize size {};
    size.ws_col = 120;
    size.ws_row = 40;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (::chdir(folder.c_str()) != 0) _exit(126);
      for (const std::string& assignment : environment) ::putenv(const_cast<char*>(assignment.c_str()));
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      _exit(127);
    }
  }
  ~PtySession() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  bool started() const { return pid_ > 0 && master_ >= 0; }

  // Types `keys` (bytes as a keyboard sends them: "\r" for Enter, "\t" for Tab, "\x1b" Escape).
  void type(const std::string& keys) {
    std::size_t done = 0;
    while (done < keys.size()) {
      const ssize_t n = ::write(master_, keys.data() + done, keys.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  // Reads what the program shows until `text` has appeared after the previous match, or until
  // `timeout` passes or the program closes the terminal. True when the text appeared.
  bool waitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      const std::size_t at = shown_.find(text, consumed_);
      if (at != std::string::npos) {
        consumed_ = at + text.size();
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) return false;
    }
  }

  // Waits until the program reads its terminal key by key (canonical mode off), as a line
  // editor does while it edits a line; keys typed before that would be handled by the
  // terminal's own line discipline instead. True when it does within `timeout`.
  bool waitForKeyByKey(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      struct termios mode {};
      if (::tcgetattr(master_, &mode) == 0 && (mode.c_lflag & ICANON) == 0) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      readSome(10);
    }
  }

  // Everything the program has shown so far.
  const std::string& shown() const { return shown_; }

  // Waits for the program to end (reading the rest of what it shows); its exit status, or -1
  // when it did not end in time or was killed.
  int wait(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (status_ < 0) {
      int raw = 0;
      const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
      if (done == pid_) {
        while (readSome(50)) {
        }
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) return -1;
      readSome(50);
    }
    return status_ == 1000 ? -1 : status_;
  }

 private:
  bool readSome(int timeoutMs) {
    struct pollfd p {
      master_, POLLIN, 0
    };
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;  // EIO once the program has closed its side
    shown_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int status_ = -1;
  std::string shown_;
  std::size_t consumed_ = 0;
};

}  // namespace sealtest
