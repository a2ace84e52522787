// The real program zekwin on the offscreen display, driven and inspected
// through its remote control (the window layer's own window information).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "zekwin_spawn.h"

// One top-level window as the program's remote control describes it.
struct ShownWindow {
  unsigned hwnd = 0;
  std::string kind;
  bool visible = false;
  bool enabled = false;
  std::string text;
  std::vector<std::string> messages;
  std::vector<std::pair<unsigned, std::string>> lines;  // list box id, line
  std::vector<std::pair<unsigned, std::string>> texts;  // static id, text
};

// A backslash pair is consumed as a unit: \n gives a newline, \t a tab, and before anything else
// the backslash just drops out. So a doubled backslash followed by n yields one backslash and the
// letter n, not a newline. A lone backslash at the very end is kept.
inline std::string unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Owns the child process and the test's end of a socket pair. A pid_ of 0 means there is no child
// to signal or reap.
class ZekwinProgram {
 public:
  // `stderrFd`, when not -1, receives what the program writes to its
  // standard error stream.
  explicit ZekwinProgram(const std::string& prefix, int stderrFd = -1) {
    int pair[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
    fd_ = pair[0];
    // Keeps the child from inheriting the test's end. The other end stays inheritable, because the
    // child finds it under the number given in ZEKWIN_CONTROL_FD.
    fcntl(fd_, F_SETFD, FD_CLOEXEC);
    pid_ = spawnZekwin(prefix, {"ZEKWIN_CONTROL_FD=" + std::to_string(pair[1])}, stderrFd);
    // With this copy left open, read() in ask() would not report end of file after the program
    // exits, and ask() would run to its deadline.
    close(pair[1]);
  }
  pid_t pid() const { return pid_; }
  ~ZekwinProgram() {
    // WNOHANG answers 0 only while the child still runs; a child that has already ended is reaped
    // by this same call.
    if (pid_ != 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  bool started() const { return pid_ != 0 && fd_ >= 0; }

  // One command and its answer lines (without the closing "end").
  std::vector<std::string> ask(const std::string& command) {
    const std::string line = command + "\n";
    if (write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {"error write"};
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      std::size_t newline;
      // Complete lines are used up before polling, since one read can bring several. A partial
      // line stays in buffer_ until its newline arrives.
      while ((newline = buffer_.find('\n')) != std::string::npos) {
        std::string got = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        if (got == "end") return lines;
        lines.push_back(got);
      }
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char chunk[4096];
      const ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n <= 0) return {"error closed"};
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    return {"error timeout"};
  }

  // A "window" line opens a new entry, and the lines after it belong to that entry. Lines before
  // the first window are dropped, so an "error ..." answer from ask() gives an empty list.
  std::vector<ShownWindow> windows() {
    std::vector<ShownWindow> out;
    for (const std::string& line : ask("windows")) {
      std::istringstream in(line);
      std::string word;
      in >> word;
      if (word == "window") {
        ShownWindow w;
        std::string visible, enabled;
        in >> w.hwnd >> w.kind >> visible >> enabled;
        w.visible = visible == "visible=1";
        w.enabled = enabled == "enabled=1";
        std::getline(in >> std::ws, w.text);
        w.text = unescaped(w.text);
        out.push_back(w);
      } else if (!out.empty()) {
        std::string rest;
        if (word == "message") {
          std::getline(in >> std::ws, rest);
          out.back().messages.push_back(unescaped(rest));
        } else if (word == "line" || word == "text") {
          unsigned id = 0;
          in >> id;
          in.get();  // the one space before the text
          std::getline(in, rest);
          (word == "line" ? out.back().lines : out.back().texts).push_back({id, unescaped(rest)});
        }
      }
    }
    return out;
  }

  // Asks for the windows until `found` picks one, or 30 seconds pass.
  bool waitFor(const std::function<bool(const ShownWindow&)>& found, ShownWindow* which = nullptr) {
    // The deadline is checked only between rounds, so a slow ask() can carry the wait past it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const ShownWindow& w : windows())
        if (found(w)) {
          if (which != nullptr) *which = w;
          return true;
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // The exit status once the program has ended (-1: it did not end).
  int waitForExit() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // Once reaped, the id may be reused by the system; clearing it keeps the destructor from
        // signalling it.
        pid_ = 0;
        // Death by a signal is told as in a shell: SIGKILL, 9, gives 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

 private:
  pid_t pid_ = 0;
  int fd_ = -1;
  std::string buffer_;
};

// Compares the whole unescaped line, and any one of several lines with the same id may match.
inline bool hasLine(const ShownWindow& w, unsigned id, const std::string& text) {
  for (const auto& [lineId, line] : w.lines)
    if (lineId == id && line == text) return true;
  return false;
}
inline bool hasText(const ShownWindow& w, unsigned id, const std::string& text) {
  for (const auto& [textId, value] : w.texts)
    if (textId == id && value == text) return true;
  return false;
}
