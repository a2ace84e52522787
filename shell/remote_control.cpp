/*
 * Lets another process drive the program through text commands on an inherited descriptor. A
 * socket notifier calls readCommands from the Qt event loop; it collects bytes in pending, cuts
 * out whole lines, and has answer carry out each one and writeAll send the reply back on the same
 * descriptor. Everything thus runs on the thread of that event loop, and commands are handled in
 * the order they arrive.
 */
#include "remote_control.h"

#include <unistd.h>

#include <QImage>
#include <QSocketNotifier>
#include <cstdlib>
#include <sstream>
#include <string>

#include "qt_display.h"
#include "win.h"
#include "windrv.h"

namespace {

int controlFd = -1;
// Bytes received but not yet ended by a new line; a command may arrive in pieces over several
// reads.
std::string pending;

// Keeps each text on one output line, so that a caption or message cannot be taken for a further
// record or for "end". The backslash is doubled to keep the result reversible: a real new line
// becomes \n, a typed backslash and n become \\n.
std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return out;
}

const char* kindName(WinKind kind) {
  switch (kind) {
    case WinKind::Window: return "window";
    case WinKind::Desktop: return "desktop";
    case WinKind::Dialog: return "dialog";
    case WinKind::MessageBox: return "messagebox";
    case WinKind::Button: return "button";
    case WinKind::Edit: return "edit";
    case WinKind::Static: return "static";
    case WinKind::ListBox: return "listbox";
    case WinKind::Other: return "other";
  }
  return "other";
}

void describeWindows(std::ostringstream& out) {
  for (const HWND window : winTopLevelWindows()) {
    WinWindowInfo info;
    // A window whose data cannot be had is left out, and the listing goes on with the next one.
    if (!winGetWindowInfo(window, &info)) continue;
    out << "window " << window << ' ' << kindName(info.kind) << " visible=" << info.visible
        << " enabled=" << info.enabled << ' ' << escaped(info.text) << '\n';
    WinMessageBoxInfo box;
    if (info.kind == WinKind::MessageBox && winGetMessageBoxInfo(window, &box))
      out << "message " << escaped(box.text) << '\n';
    for (const HWND child : winChildWindows(window)) {
      WinWindowInfo childInfo;
      if (!winGetWindowInfo(child, &childInfo)) continue;
      if (childInfo.kind == WinKind::ListBox) {
        WinListBoxInfo list;
        winGetListBoxInfo(child, &list);
        for (int i = 0; i < list.count; ++i)
          out << "line " << childInfo.id << ' ' << escaped(winListBoxLine(child, i)) << '\n';
      } else if (childInfo.kind == WinKind::Static && !childInfo.text.empty()) {
        out << "text " << childInfo.id << ' ' << escaped(childInfo.text) << '\n';
      }
    }
  }
}

// The numbers are read within the conditions, so a known command with a missing number fails its
// branch, matches no later one and ends as "error unknown command": "click 5" does so for want of
// an ID.
std::string answer(const std::string& line) {
  std::istringstream in(line);
  std::string command;
  in >> command;
  std::ostringstream out;
  unsigned window = 0;
  unsigned id = 0;
  if (command == "windows") {
    describeWindows(out);
  } else if (command == "click" && in >> window >> id) {
    const HWND control = GetDlgItem(static_cast<HWND>(window), static_cast<int>(id));
    if (control != 0)
      winUserClick(control);
    else
      out << "error no such control\n";
  } else if (command == "press" && in >> window >> id) {
    const HWND control = GetDlgItem(static_cast<HWND>(window), static_cast<int>(id));
    if (control == 0 || !qtPressControl(control)) out << "error no such control\n";
  } else if ((command == "select" || command == "dblclick") && in >> window >> id) {
    // With no INDEX left on the line nothing is stored, so -1 remains and the command is refused
    // below.
    int index = -1;
    in >> index;
    const HWND list = GetDlgItem(static_cast<HWND>(window), static_cast<int>(id));
    if (list == 0 || index < 0) {
      out << "error no such line\n";
    } else if (command == "select") {
      winUserClickListLine(list, index);
    } else {
      winUserDoubleClickListLine(list, index);
    }
  } else if (command == "type" && in >> window >> id) {
    std::string typed;
    // Blanks before the text are skipped; the rest of the line is taken whole, with the spaces
    // inside it.
    std::getline(in >> std::ws, typed);
    const HWND control = GetDlgItem(static_cast<HWND>(window), static_cast<int>(id));
    if (control != 0) {
      SetFocus(control);
      // Selects from 0 to 0xFFFF, the whole text, so that what is typed replaces it instead of
      // being inserted.
      SendMessage(control, EM_SETSEL, 0, MAKELONG(0, 0xFFFF));
      winUserType(typed);
    } else {
      out << "error no such control\n";
    }
  } else if (command == "menu" && in >> window >> id) {
    winUserChooseMenuItem(static_cast<HWND>(window), static_cast<WORD>(id));
  } else if (command == "close" && in >> window) {
    winUserClose(static_cast<HWND>(window));
  } else if (command == "picture" && in >> window) {
    std::string file;
    std::getline(in >> std::ws, file);
    if (!qtWindowPicture(static_cast<HWND>(window)).save(QString::fromStdString(file))) out << "error no picture\n";
  } else {
    out << "error unknown command\n";
  }
  // Sent after errors too, as the other side reads up to this line to know that the answer is
  // complete.
  out << "end\n";
  return out.str();
}

void writeAll(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // A write may take just part of the text, so the loop goes on from done; on an error the rest
    // of the answer is dropped.
    const ssize_t written = ::write(controlFd, text.data() + done, text.size() - done);
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
}

// False once the other side has gone.
bool readCommands() {
  char buffer[512];
  const ssize_t got = ::read(controlFd, buffer, sizeof buffer);
  if (got == 0) return false;
  // A failed read, an interrupted one for example, does not mean that the other side has gone, so
  // listening goes on.
  if (got < 0) return true;
  pending.append(buffer, static_cast<std::size_t>(got));
  std::size_t newline = 0;
  while ((newline = pending.find('\n')) != std::string::npos) {
    const std::string line = pending.substr(0, newline);
    // The line leaves pending before it is carried out, so a command that runs a nested event loop
    // cannot be found and run again there. Example: "windows\nclo" answers the first command and
    // keeps "clo" for the next read.
    pending.erase(0, newline + 1);
    writeAll(answer(line));
  }
  return true;
}

}  // namespace

void listenForRemoteControl(QObject* context) {
  const char* value = std::getenv("ZEKWIN_CONTROL_FD");
  if (value == nullptr || value[0] == '\0') return;
  char* end = nullptr;
  const long fd = std::strtol(value, &end, 10);
  // The whole value must be a number: "7" is taken, "7x" is not.
  if (*end != '\0' || fd < 3) return;  // never the standard streams
  controlFd = static_cast<int>(fd);
  // The notifier is a child of context and is deleted with it, which also ends the connection made
  // below.
  auto* notifier = new QSocketNotifier(controlFd, QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, [notifier] {
    // At its end the descriptor stays readable, so an enabled notifier would fire over and over.
    if (!readCommands()) notifier->setEnabled(false);
  });
}
