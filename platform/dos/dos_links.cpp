// The rule of links for writes, for the host backend and for KERNEL's
// settings writer.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "dos.h"
#include "host_calls.h"

namespace {

constexpr int kMaxLinks = 40;

std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

// The rule of links for writes (the kernel's protected_symlinks, applied in
// every directory, not only in sticky ones): a write follows a symbolic link
// only when the link's owner is the process's user or the owner of the
// directory that holds it. So a link that another user planted in a shared
// directory leads no write anywhere, and the user's own links keep working.
// A link followed on its directory owner's word leads a write only to a file
// of that owner: the owner may replace the link, but must not make a run as
// root write over a file the owner could not write (a DEFAULT.ZEK link to
// /etc/passwd in the owner's home).
// Resolves `path` link by link, each checked, into the file a write reaches
// (`target`); false with errno EACCES when a link breaks the rule, ELOOP
// after 40 links, or the error of the lookup. The directories on the way are
// the host's to resolve.
bool dosWriteTarget(const std::string& path, std::string& target) {
  std::string at = path;
  // The other users whose links were followed; the file reached must be theirs.
  std::vector<uid_t> vouchers;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat link {};
    if (hostLstat(at.c_str(), &link) != 0) return false;
    if (!S_ISLNK(link.st_mode)) {
      for (const uid_t voucher : vouchers)
        if (link.st_uid != voucher) {
          errno = EACCES;
          return false;
        }
      target = at;
      return true;
    }
    if (links == kMaxLinks) break;
    const std::string dir = parentOf(at);
    struct stat folder {};
    if (hostStat(dir.c_str(), &folder) != 0) return false;
    if (link.st_uid != geteuid() && link.st_uid != folder.st_uid) {
      errno = EACCES;
      return false;
    }
    if (link.st_uid != geteuid()) vouchers.push_back(link.st_uid);
    char text[PATH_MAX];
    const ssize_t n = hostReadlink(at.c_str(), text, sizeof text);
    if (n < 0) return false;
    // What was read must be the link that was checked.
    struct stat again {};
    if (static_cast<std::size_t>(n) >= sizeof text || hostLstat(at.c_str(), &again) != 0 ||
        again.st_ino != link.st_ino || again.st_dev != link.st_dev || again.st_uid != link.st_uid) {
      errno = EACCES;
      return false;
    }
    const std::string next(text, static_cast<std::size_t>(n));
    at = !next.empty() && next.front() == '/' ? next : dir + "/" + next;
  }
  errno = ELOOP;
  return false;
}
