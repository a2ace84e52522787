// The least each job of the whole-program benchmark needs, as plain host
// calls, one process per measurement (so that process start is in both):
//
//   whole_program_baselines read-once DIR       read every file once, 64 KB reads
//   whole_program_baselines quick-loop DIR      open, read 2048, seek, read 2048, close
//   whole_program_baselines stat-walk DIR       one lstat per entry
//   whole_program_baselines stat-xattr-walk DIR the same and one getxattr per entry
//   whole_program_baselines write-fsync FILE N  write N bytes and fsync them
//   whole_program_baselines evict DIR           drop every file from the page cache
//
// It prints the number of entries or bytes it saw, so that a wrong tree shows.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::uint64_t gCount = 0;
std::uint64_t gBytes = 0;
std::vector<char> gBuffer(65536);

int readOnce(const char* path, const struct stat* st, int type, struct FTW*) {
  if (type != FTW_F || !S_ISREG(st->st_mode)) return 0;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  for (ssize_t got; (got = read(fd, gBuffer.data(), gBuffer.size())) > 0;) gBytes += static_cast<std::uint64_t>(got);
  close(fd);
  ++gCount;
  return 0;
}

int quickLoop(const char* path, const struct stat* st, int type, struct FTW*) {
  if (type != FTW_F || !S_ISREG(st->st_mode)) return 0;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ssize_t got = read(fd, gBuffer.data(), 2048);
  if (got > 0) gBytes += static_cast<std::uint64_t>(got);
  const off_t end = lseek(fd, 0, SEEK_END);
  if (end > 2048 && lseek(fd, end - 2048, SEEK_SET) >= 0) {
    got = read(fd, gBuffer.data(), 2048);
    if (got > 0) gBytes += static_cast<std::uint64_t>(got);
  }
  close(fd);
  ++gCount;
  return 0;
}

int statWalk(const char*, const struct stat*, int, struct FTW*) {
  ++gCount;  // nftw has made the lstat
  return 0;
}

int statXattrWalk(const char* path, const struct stat*, int, struct FTW*) {
  char value[64];
  const ssize_t got = lgetxattr(path, "user.DOSATTRIB", value, sizeof value);
  if (got > 0) gBytes += static_cast<std::uint64_t>(got);
  ++gCount;
  return 0;
}

int evict(const char* path, const struct stat* st, int type, struct FTW*) {
  if (type != FTW_F || !S_ISREG(st->st_mode)) return 0;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  fdatasync(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
  ++gCount;
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: whole_program_baselines read-once|quick-loop|stat-walk|stat-xattr-walk|evict DIR\n"
               "       whole_program_baselines write-fsync FILE BYTES\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string job = argv[1];
  if (job == "write-fsync") {
    if (argc != 4) return usage();
    const std::uint64_t bytes = std::strtoull(argv[3], nullptr, 10);
    const int fd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return 1;
    std::vector<char> block(65536, 'z');
    for (std::uint64_t done = 0; done < bytes;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), bytes - done));
      if (write(fd, block.data(), n) != static_cast<ssize_t>(n)) return 1;
      done += n;
    }
    fsync(fd);
    close(fd);
    std::printf("%llu bytes\n", static_cast<unsigned long long>(bytes));
    return 0;
  }
  using Visit = int (*)(const char*, const struct stat*, int, struct FTW*);
  Visit visit = nullptr;
  if (job == "read-once")
    visit = readOnce;
  else if (job == "quick-loop")
    visit = quickLoop;
  else if (job == "stat-walk")
    visit = statWalk;
  else if (job == "stat-xattr-walk")
    visit = statXattrWalk;
  else if (job == "evict")
    visit = evict;
  else
    return usage();
  if (nftw(argv[2], visit, 64, FTW_PHYS) != 0) return 1;
  std::printf("%llu entries, %llu bytes\n", static_cast<unsigned long long>(gCount),
              static_cast<unsigned long long>(gBytes));
  return 0;
}
