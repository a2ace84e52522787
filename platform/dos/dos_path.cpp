// DOS paths: parsing against the current drive and directory, DOS's limits,
// resolution through the cached listings, and the conversions between host
// and DOS paths.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "ansi.h"
#include "dos_internal.h"
#include "dos_names.h"
#include "host_calls.h"

namespace fs = std::filesystem;

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool hasWildcards(std::string_view name) { return name.find_first_of("?*") != std::string_view::npos; }

// A search pattern: each part no longer than DOS keeps (a star counts as
// one), name characters and wildcards only.
bool isPatternForm(std::string_view name) {
  // Only the first dot splits the name. A second one stays in the extension and fails there,
  // because a dot is no name character: "A*.B.C" gives the extension "B.C", which is refused.
  const auto dot = name.find('.');
  const std::string_view stem = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (stem.empty() || stem.size() > 8 || ext.size() > 3) return false;
  const auto valid = [](std::string_view part) {
    for (char c : part) {
      if (c == '?' || c == '*') continue;
      if (!dosIsShortNameChar(static_cast<unsigned char>(AnsiUpperChar(c)))) return false;
    }
    return true;
  };
  return valid(stem) && valid(ext);
}

// Applies one middle component; false when it is no directory name.
bool applyComponent(std::string_view piece, std::vector<std::string>& dirs) {
  if (piece == ".") return true;
  if (piece == "..") {
    // There is nothing above the root, so ".." there is an error and not a step that stays in
    // place.
    if (dirs.empty()) return false;
    dirs.pop_back();
    return true;
  }
  if (!piece.empty() && piece.back() == '.') piece.remove_suffix(1);  // "NAME." is NAME
  // An empty piece fails here too, so a doubled separator as in "C:\A\\B" makes the path invalid.
  if (!dosIsShortNameForm(piece)) return false;
  dirs.push_back(AnsiUpper(piece));
  return true;
}

// Splits a drive's stored current directory at its backslashes. Empty pieces are dropped, so an
// empty text gives no parts, which stands for the root.
std::vector<std::string> splitDirectory(const std::string& dir) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < dir.size()) {
    const std::size_t end = std::min(dir.find('\\', start), dir.size());
    if (end > start) parts.push_back(dir.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool isInsideRoot(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  // The character after the root must be a slash, or "/home/ab" would count as inside "/home/a".
  // The root "/" is handled above because it already ends in that slash.
  return path.size() >= root.size() && path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

}  // namespace

// The root comes out as "C:\", the one text of three characters that ends in a backslash; deeper
// ones, such as "C:\A\B", have none at the end. Callers test for size 3 to tell whether a
// separator must be added.
std::string dosDirectoryText(std::uint8_t drive, const std::vector<std::string>& dirs) {
  std::string text;
  text.push_back(static_cast<char>('A' + drive));
  text += ":\\";
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    if (i > 0) text.push_back('\\');
    text += dirs[i];
  }
  return text;
}

// The length of the joined path without building it: "C:\" and "A.TXT" give 3 + 0 + 5 = 8,
// "C:\DOS" and "A.TXT" give 6 + 1 + 5 = 12.
std::size_t dosChildPathLength(const std::string& dirText, std::string_view name) {
  return dirText.size() + (dirText.size() == 3 ? 0 : 1) + name.size();
}

// Works on the text alone and looks up no file or directory. Returns 0 or a DOS error, after which
// `out` may be half filled. From "C:\WINDOWS\..\ZEKWIN\A.TXT" it makes the directories [ZEKWIN]
// and the name A.TXT. An empty name means that the path names a directory.
std::uint16_t dosParsePath(const char* path, bool wildcards, DosParsedPath& out) {
  out = DosParsedPath{};
  if (path == nullptr) return kDosErrPathNotFound;
  std::string_view rest(path);
  const DosState& s = dosState();
  out.drive = s.currentDrive;
  if (rest.size() >= 2 && rest[1] == ':') {
    const char letter = AnsiUpperChar(rest[0]);
    if (letter < 'A' || letter > 'Z') return kDosErrInvalidDrive;
    out.drive = static_cast<std::uint8_t>(letter - 'A');
    rest.remove_prefix(2);
  }
  // Must come before the drive's current directory is read below, since it also checks the index
  // into the drive table.
  if (!dosDriveExists(out.drive)) return kDosErrInvalidDrive;
  if (!rest.empty() && isSeparator(rest.front())) {
    rest.remove_prefix(1);
  } else {
    // No leading separator: the path continues from this drive's own current directory, so "D:X"
    // depends on D: even while C: is current.
    out.dirs = splitDirectory(s.drives[out.drive].currentDir);
  }

  // Every piece but the last names a directory.
  for (;;) {
    std::size_t end = 0;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    // What is left has no separator and is the last piece. It is empty after a trailing separator,
    // so "C:\A\" names the directory A.
    if (end == rest.size()) break;
    if (!applyComponent(rest.substr(0, end), out.dirs)) return kDosErrPathNotFound;
    rest.remove_prefix(end + 1);
  }
  // Has to precede the removal of a final dot, which would turn ".." into ".".
  if (rest == "." || rest == "..") {
    if (!applyComponent(rest, out.dirs)) return kDosErrPathNotFound;
    rest = {};
  }
  if (!rest.empty()) {
    if (rest.back() == '.') rest.remove_suffix(1);
    const bool pattern = wildcards && hasWildcards(rest);
    if (pattern ? !isPatternForm(rest) : !dosIsShortNameForm(rest)) return kDosErrFileNotFound;
    out.name = AnsiUpper(rest);
  }

  const std::string dirText = dosDirectoryText(out.drive, out.dirs);
  // The limits apply to the finished absolute path, with the current directory put in and ".."
  // worked out, not to the text as given.
  if (dirText.size() > kDosMaxDirectoryPath) return kDosErrPathNotFound;
  if (!out.name.empty() && dosChildPathLength(dirText, out.name) > kDosMaxPath) return kDosErrFileNotFound;
  return 0;
}

// Success does not mean that the file exists: for a missing last name the result is 0 with a null
// `entry`, and `path` is where a new file would go. A missing directory on the way is an error.
std::uint16_t dosResolve(const char* path, bool wildcards, DosResolved& out) {
  out = DosResolved{};
  if (const std::uint16_t error = dosParsePath(path, wildcards, out.parsed); error != 0) return error;
  DosDriveBackend& backend = *dosState().drives[out.parsed.drive].backend;
  out.backend = &backend;
  backend.refresh();
  std::string dir = backend.root();
  // Walks down from the drive's root one listing at a time, turning each DOS name, which may be an
  // alias, into the host name that the next step needs.
  for (const std::string& name : out.parsed.dirs) {
    const DosListingRef listing = backend.list(dir);
    const DosListEntry* entry = listing ? listing->findDos(name) : nullptr;
    if (entry == nullptr || !entry->directory) return kDosErrPathNotFound;
    dir = backend.join(dir, std::string(listing->hostName(*entry)));
  }
  out.listing = backend.list(dir);
  if (out.listing == nullptr) return kDosErrPathNotFound;
  out.dosDir = dosDirectoryText(out.parsed.drive, out.parsed.dirs);
  out.dir = dir;
  const std::string& name = out.parsed.name;
  if (name.empty()) {
    out.path = dir;
    return 0;
  }
  // A pattern stands for no single file, so `entry` and `path` are left unset and the caller has
  // `listing` to search.
  if (hasWildcards(name)) return 0;
  const DosListEntry* entry = out.listing->findDos(name);
  if (entry != nullptr) {
    const std::size_t length = dosChildPathLength(out.dosDir, name);
    // Parsing could not know whether the last name is a directory, which has a limit of its own.
    // An entry beyond its limit is treated as if it were not there.
    if (length > (entry->directory ? kDosMaxDirectoryPath : kDosMaxPath)) entry = nullptr;
  }
  out.entry = entry;
  out.path = entry != nullptr ? backend.join(dir, std::string(out.listing->hostName(*entry)))
                              : backend.pathForNewName(dir, name);
  return 0;
}

// Also succeeds for a file that does not exist yet, giving the path it would be created at;
// installing the default files relies on this. Fails on a drive whose backend has no host path for
// it.
bool dosDosToHostPath(std::string_view dosPath, std::string& hostPath) {
  const std::string path(dosPath);
  DosResolved resolved;
  if (dosResolve(path.c_str(), false, resolved) != 0) return false;
  hostPath = resolved.backend->hostPath(resolved.path);
  return !hostPath.empty();
}

// For a drive on an image the result is a composed name, not a path to open: partition 2 of
// "disk.img" starts as "disk.img:2::", followed by the path inside. Partition 0 adds no number.
bool dosHostNameOf(std::string_view dosPath, std::string& hostName) {
  if (dosPath.size() < 2 || dosPath[1] != ':') return false;
  const char letter = AnsiUpperChar(dosPath[0]);
  if (letter < 'A' || letter > 'Z') return false;
  const std::uint8_t drive = static_cast<std::uint8_t>(letter - 'A');
  if (!dosDriveExists(drive)) return false;
  const DosDrive& d = dosState().drives[drive];
  if (d.image.empty()) return dosDosToHostPath(dosPath, hostName);
  hostName = d.imageName.empty() ? d.image : d.imageName;
  if (d.partition != 0) {
    hostName += ':';
    hostName += std::to_string(d.partition);
  }
  hostName += "::";
  std::string inside(dosPath.substr(2));
  if (inside.empty() || inside[0] != '\\') inside.insert(inside.begin(), '\\');
  hostName += d.backend != nullptr ? d.backend->insideName(inside) : inside;
  return true;
}

bool dosDriveHasHostFiles(std::uint8_t drive) {
  if (!dosDriveExists(drive)) return false;
  const DosDriveBackend& backend = *dosState().drives[drive].backend;
  return !backend.hostPath(backend.root()).empty();
}

bool dosHostToDosPath(const std::string& hostPath, std::string& dosPath) {
  std::error_code ec;
  fs::path absolute = fs::absolute(hostPath, ec).lexically_normal();
  if (ec) return false;
  std::string text = absolute.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  // A slash left at the end would make filename() below return an empty name.
  absolute = text;

  // The last name stays as given (a link counts as the file it names);
  // the directories above it are resolved.
  std::string real;
  std::string lastName;
  if (absolute == absolute.root_path()) {
    real.assign(1, '/');  // (a literal here trips a false -Wrestrict in g++ 12)
  } else {
    const std::unique_ptr<char, decltype(&std::free)> parent(hostRealpath(absolute.parent_path().c_str()), &std::free);
    if (!parent) return false;
    lastName = absolute.filename().string();
    real = dosHostJoin(parent.get(), lastName);
    struct stat st {};
    // lstat does not follow links, so a link to a directory stays a last name. For a real
    // directory `lastName` is cleared, and from here on an empty `lastName` means that the whole
    // path is directories.
    if (hostLstat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      const std::unique_ptr<char, decltype(&std::free)> dir(hostRealpath(real.c_str()), &std::free);
      if (!dir) return false;
      real = dir.get();
      lastName.clear();
    }
  }

  const DosState& s = dosState();
  int best = -1;
  for (int i = 0; i < kDosDriveCount; ++i) {
    const DosDrive& drive = s.drives[static_cast<std::size_t>(i)];
    if (!drive.mapped || !dosDriveHasHostFiles(static_cast<std::uint8_t>(i)) || !isInsideRoot(real, drive.root)) {
      continue;
    }
    // The deepest root wins: with H: on /home/u and C: on /home/u/p/drive_c, a file below drive_c
    // gets a C: path. Between equal roots the lowest letter stays.
    if (best < 0 || drive.root.size() > s.drives[static_cast<std::size_t>(best)].root.size()) best = i;
  }
  if (best < 0) return false;
  const DosDrive& drive = s.drives[static_cast<std::size_t>(best)];
  DosDriveBackend& backend = *drive.backend;
  backend.refresh();

  std::vector<std::string> hostParts;
  // Except for the root "/", the rest begins with a slash, whose empty piece the loop skips. For
  // the drive's root itself no parts remain and the result is "C:\".
  const std::string below = real.substr(drive.root == "/" ? 1 : drive.root.size());
  for (std::size_t start = 0; start < below.size();) {
    const std::size_t end = std::min(below.find('/', start), below.size());
    if (end > start) hostParts.push_back(below.substr(start, end - start));
    start = end + 1;
  }

  std::string host = drive.root;
  std::vector<std::string> dirs;
  for (std::size_t i = 0; i < hostParts.size(); ++i) {
    const bool last = i + 1 == hostParts.size();
    const DosListingRef listing = backend.list(host);
    if (listing == nullptr) return false;
    const DosListEntry* entry = listing->findHost(hostParts[i]);
    std::string dosName;
    if (entry != nullptr) {
      dosName = entry->dosName();
      if (!last && !entry->directory) return false;
    } else {
      // A file that does not exist yet has the name a create gives it.
      std::string ansi;
      struct stat st {};
      // Only a last name that is a file, is absent on the host, has the 8.3 form and folds to a
      // free DOS name is accepted: a new "notes.txt" becomes NOTES.TXT. A file that exists but is
      // not in the listing is refused.
      if (!last || lastName.empty() || hostLstat(dosHostJoin(host, hostParts[i]).c_str(), &st) == 0 ||
          !utf8ToAnsi(hostParts[i], ansi) || !dosIsShortNameForm(ansi) ||
          listing->findDos(AnsiUpper(ansi)) != nullptr) {
        return false;
      }
      dosName = AnsiUpper(ansi);
    }
    if (last && !lastName.empty()) {
      const std::string dirText = dosDirectoryText(static_cast<std::uint8_t>(best), dirs);
      if (dosChildPathLength(dirText, dosName) > kDosMaxPath) return false;
      dosPath = dirText + (dirText.size() == 3 ? "" : "\\") + dosName;
      return true;
    }
    dirs.push_back(dosName);
    // `entry` cannot be null here: a name without one has either failed or returned as the last
    // name above.
    host = dosHostJoin(host, std::string(listing->hostName(*entry)));
  }
  dosPath = dosDirectoryText(static_cast<std::uint8_t>(best), dirs);
  // `dosPath` is set even when the directory is too long, so callers must go by the result.
  return dosPath.size() <= kDosMaxDirectoryPath;
}
