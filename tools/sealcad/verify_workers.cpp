/*
 * Verifies drawings in parallel, in forked worker processes. WorkerPool forks up to the requested
 * count. Each worker loads the module once through DrawingVerifier, then reads drawing indexes,
 * one per line, from a socket and answers each on a pipe. The parent polls every open result pipe,
 * hands each result to the done callback with its index, and gives that worker the next index. A
 * "!" line stops the whole pool, and a worker that dies mid-drawing yields an error result and a
 * replacement. paths and indexes reach the children as copies made by fork.
 */
#include "tools/sealcad/verify_workers.h"

#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <deque>
#include <optional>

#include "tools/sealcad/drawing_verifier.h"
#include "tools/sealcad/exit_status.h"

namespace {

// Writes all of `text`; on a socket without raising SIGPIPE when the reader is gone.
bool WriteAll(int fd, const std::string& text, bool socket = false) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    // Partial writes are continued. A zero-byte write or any error other than EINTR ends in false.
    const ssize_t n = socket ? send(fd, p, left, MSG_NOSIGNAL) : write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Encodes text as a JSON string literal on one line, so the loading messages fit in a single
// protocol line.
std::string JsonString(const std::string& text) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  return Json::writeString(writer, Json::Value(text));
}

// A worker's life, in the child. Lines in: a drawing's index. Lines out: "INDEX JSON" (the
// drawing's object of the report), or "!STATUS JSON-TEXT" when the module cannot verify, with
// what it said on standard error while loading. Standard output is standard error here: the
// results go to the parent only.
[[noreturn]] void RunWorker(const GlobalOptions& global, const std::vector<std::string>& paths, int in, int out,
                            bool showLoadMessages) {
  dup2(STDERR_FILENO, STDOUT_FILENO);
  // What loading the module says (the key library's outcome) is caught, so that it is printed
  // once for the whole run rather than once per worker.
  std::FILE* caught = std::tmpfile();
  // The real standard error is kept here so it can be restored after loading. If tmpfile or dup
  // fails, loading writes straight to standard error and said stays empty.
  const int savedErr = dup(STDERR_FILENO);
  if (caught != nullptr && savedErr >= 0) {
    dup2(fileno(caught), STDERR_FILENO);
    dup2(fileno(caught), STDOUT_FILENO);
  }
  DrawingVerifier verifier(global);
  int status = verifier.start();
  // Flushing before the descriptors are restored sends buffered text into the temporary file
  // rather than to the terminal.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::string said;
  if (caught != nullptr && savedErr >= 0) {
    dup2(savedErr, STDERR_FILENO);
    dup2(savedErr, STDOUT_FILENO);
    close(savedErr);
    // The file is read back from its start.
    std::rewind(caught);
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, caught)) > 0;) said.append(chunk, n);
    std::fclose(caught);
  }
  if (status != kExitOk) {
    // The parent prints the caught text once, unless the pool is already stopping.
    WriteAll(out, "!" + std::to_string(status) + " " + JsonString(said) + "\n");
    _exit(status);
  }
  // Only the first worker forked gets true here, so other workers discard the loading messages.
  if (showLoadMessages) WriteAll(STDERR_FILENO, said);

  std::string pending;
  char chunk[256];
  for (;;) {
    const std::size_t eol = pending.find('\n');
    if (eol == std::string::npos) {
      // End of file or an error on the socket, such as when the parent closes its end, ends the
      // loop, and the worker finishes normally.
      const ssize_t n = read(in, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      pending.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    // A line that is not a number gives 0. An index past paths is treated as a failure to verify.
    const std::size_t index = std::strtoull(pending.substr(0, eol).c_str(), nullptr, 10);
    pending.erase(0, eol + 1);
    DrawingVerification result;
    status = index < paths.size() ? verifier.verify(paths[index], &result) : kExitRefused;
    std::cout.flush();
    std::cerr.flush();
    if (status != kExitOk) {
      // A verify failure sends an empty message, so the parent prints nothing from it.
      WriteAll(out, "!" + std::to_string(status) + " \"\"\n");
      _exit(status);
    }
    // When the parent is gone, the write fails and the worker finishes.
    if (!WriteAll(out, std::to_string(index) + " " + JsonLine(result))) break;
  }
  // The closing status is ignored, and the worker always exits 0 here.
  verifier.finish(kExitOk);
  std::cout.flush();
  std::cerr.flush();
  _exit(0);
}

struct Worker {
  pid_t pid = -1;
  int to = -1;    // indexes to the worker
  int from = -1;  // results from the worker
  std::string buffer;
  // Set while a drawing is out and cleared when its result line arrives. A worker whose pipe ends
  // while this is set died mid-drawing.
  std::optional<std::size_t> current;  // the drawing it is verifying
};

void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

std::string EndedText(int waitStatus) {
  if (WIFSIGNALED(waitStatus))
    return "the verifying process ended abnormally (signal " + std::to_string(WTERMSIG(waitStatus)) + ")";
  return "the verifying process ended abnormally (status " + std::to_string(WEXITSTATUS(waitStatus)) + ")";
}

class WorkerPool {
 public:
  WorkerPool(const GlobalOptions& global, const std::vector<std::string>& paths, const std::vector<std::size_t>& indexes,
             const std::function<void(std::size_t, DrawingVerification)>& done)
      : global_(global), paths_(paths), indexes_(indexes), done_(done) {}

  // Each worker forked gets its first index at once. The loop runs until every result pipe is
  // closed, and a poll error other than EINTR leaves it early. The return is kExitOk unless a "!"
  // line arrived.
  int run(int count) {
    for (int i = 0; i < count; ++i) {
      if (!spawn()) break;
      giveNext(workers_.back());
    }
    if (workers_.empty()) {
      std::cerr << "sealcad: cannot start a verifying process: " << std::strerror(errno) << "\n";
      return kExitRefused;
    }
    while (alive() > 0) {
      std::vector<pollfd> fds;
      std::vector<Worker*> owners;
      for (Worker& w : workers_)
        if (w.from >= 0) {
          fds.push_back({w.from, POLLIN, 0});
          owners.push_back(&w);
        }
      if (poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (std::size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents != 0) readFrom(*owners[i]);
    }
    return fatal_;
  }

 private:
  // A worker counts as alive until its result pipe has been closed.
  std::size_t alive() const {
    std::size_t n = 0;
    for (const Worker& w : workers_) n += w.from >= 0;
    return n;
  }

  bool spawn() {
    // Drawings go down a socket, which can be written without SIGPIPE should the worker have
    // died; results come up a pipe.
    int down[2], up[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, down) != 0) return false;
    if (pipe(up) != 0) {
      close(down[0]);
      close(down[1]);
      return false;
    }
    // Flushing before fork keeps buffered output from being written a second time by the child.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
      for (int fd : {down[0], down[1], up[0], up[1]}) close(fd);
      return false;
    }
    if (pid == 0) {
      // The other workers' pipes must close here, or they would never see the end of theirs.
      for (Worker& w : workers_) {
        CloseFd(&w.to);
        CloseFd(&w.from);
      }
      close(down[1]);
      close(up[0]);
      RunWorker(global_, paths_, down[0], up[1], workers_.empty());
    }
    // The parent closes the child's ends, so its pipe reports end of file once the child exits.
    close(down[0]);
    close(up[1]);
    Worker w;
    w.pid = pid;
    w.to = down[1];
    w.from = up[0];
    workers_.push_back(std::move(w));
    return true;
  }

  void giveNext(Worker& w) {
    // Closing the socket makes the worker read end of file, finish and exit, which the parent then
    // sees on the pipe. After a failed write, current stays set, so ended() reports the drawing.
    if (stopping_ || next_ >= indexes_.size()) {
      CloseFd(&w.to);
      return;
    }
    w.current = indexes_[next_++];
    if (!WriteAll(w.to, std::to_string(*w.current) + "\n", true)) CloseFd(&w.to);
  }

  void readFrom(Worker& w) {
    char chunk[65536];
    ssize_t n;
    // One read may carry several lines, or part of one; the remainder waits in buffer.
    do n = read(w.from, chunk, sizeof chunk);
    while (n < 0 && errno == EINTR);
    if (n > 0) {
      w.buffer.append(chunk, static_cast<std::size_t>(n));
      for (std::size_t eol; (eol = w.buffer.find('\n')) != std::string::npos;) {
        const std::string line = w.buffer.substr(0, eol);
        w.buffer.erase(0, eol + 1);
        handleLine(w, line);
      }
      return;
    }
    // Zero bytes or an error means the worker is gone.
    ended(w);
  }

  void handleLine(Worker& w, const std::string& line) {
    const std::size_t space = line.find(' ');
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string parseError;
    const bool parsed = reader->parse(rest.data(), rest.data() + rest.size(), &value, &parseError);
    if (!line.empty() && line[0] == '!') {
      const int status = std::atoi(line.c_str() + 1);
      if (!stopping_) {
        // After the first "!" line, stopping_ is set, so only that line's status and message
        // count. A status of 0 becomes kExitRefused, so that fatal_ never reads as success.
        fatal_ = status == kExitOk ? kExitRefused : status;
        if (parsed && value.isString()) std::cerr << value.asString();
        std::cerr.flush();
      }
      w.current.reset();
      stop();
      return;
    }
    // A result line with no drawing out is dropped.
    if (!w.current) return;
    const std::size_t index = *w.current;
    w.current.reset();
    DrawingVerification result;
    // A result that cannot be parsed becomes an unreadable drawing, but it does not stop the pool.
    if (!parsed || !DrawingFromJson(value, &result)) {
      result = DrawingVerification{};
      result.error = "the verifying process gave a result that cannot be read";
      result.status = kExitUnreadable;
    }
    // The parent's own path replaces the worker's, so the report shows the path as given.
    result.drawing = paths_[index];
    done_(index, std::move(result));
    giveNext(w);
  }

  // Every worker finishes its drawing and ends.
  void stop() {
    // Workers already verifying still send their results, which pass through handleLine as usual.
    // giveNext then closes the sockets again, which has no effect.
    stopping_ = true;
    for (Worker& w : workers_) CloseFd(&w.to);
  }

  void ended(Worker& w) {
    CloseFd(&w.from);
    CloseFd(&w.to);
    int waitStatus = 0;
    // Reaps the child, retrying when interrupted.
    while (waitpid(w.pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    if (!w.current) return;
    DrawingVerification result;
    result.drawing = paths_[*w.current];
    result.error = EndedText(waitStatus);
    result.status = kExitUnreadable;
    std::cerr << "sealcad: " << result.drawing << ": " << result.error << "\n";
    const std::size_t index = *w.current;
    w.current.reset();
    done_(index, std::move(result));
    // The replacement takes the next index in line. The drawing that failed is not tried again.
    if (!stopping_ && next_ < indexes_.size() && spawn()) giveNext(workers_.back());
  }

  const GlobalOptions& global_;
  const std::vector<std::string>& paths_;
  const std::vector<std::size_t>& indexes_;
  const std::function<void(std::size_t, DrawingVerification)>& done_;
  std::deque<Worker> workers_;  // a deque: adding a worker leaves references to the others valid
  std::size_t next_ = 0;
  bool stopping_ = false;
  int fatal_ = kExitOk;
};

}  // namespace

int AvailableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask comes first, so a restricted CPU set limits the jobs. The online count comes
  // next, and 1 is the last resort.
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

int VerifyInWorkers(const GlobalOptions& global, const std::vector<std::string>& paths,
                    const std::vector<std::size_t>& indexes, int workers,
                    const std::function<void(std::size_t, DrawingVerification)>& done) {
  WorkerPool pool(global, paths, indexes, done);
  return pool.run(workers);
}
