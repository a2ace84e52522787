// Whether a host file is an archive that cannot be read, for the front ends
// that take archives as drives: such a file is named as passed over rather
// than taken for a plain file, whose bytes would hide what it holds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive_reader.h"
#include "dos.h"
#include "host_calls.h"

bool dosArchiveIsDamaged(const std::string& path, std::string& why) {
  const int fd = hostOpen(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  const bool damaged = hostFstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                       archiveDamaged(ArchiveSource{fd, static_cast<std::uint64_t>(st.st_size), nullptr, 0}, why);
  hostClose(fd);
  return damaged;
}
