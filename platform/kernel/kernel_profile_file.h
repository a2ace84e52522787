// Reading a profile file from the host and replacing it whole: the new text
// is written beside the file, synced, and renamed over it, so a crash or a
// full disk leaves either the old file or the new one, never a part.
#pragma once

#include <string>
#include <string_view>

enum class ProfileFileState { kMissing, kRead, kUnreadable };

// Largest profile file read; a larger one is left alone as unreadable.
constexpr std::size_t kProfileFileLimit = 16u * 1024u * 1024u;

// Reads the regular file at `hostPath` (UTF-8). kUnreadable for a file that
// exists but cannot be read, is not a regular file, or is too large.
ProfileFileState profileReadFile(const std::string& hostPath, std::string& bytes);

// Replaces (or creates) the file with `bytes`. A read-only file is not
// replaced. False when the new file could not be made complete; the old
// file is then as it was and no temporary file is left.
bool profileReplaceFile(const std::string& hostPath, std::string_view bytes);
