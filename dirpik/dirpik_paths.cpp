// MAKEPATH and SPLITPATH. Every write is bounded by the field it goes to:
// their callers pass free text (a typed name, a setting), so a part that
// does not fit is left empty instead of running past its field.
#include <cstring>
#include <string_view>

#include "dirpik.h"

namespace {
std::string_view textOf(const char* text) { return text != nullptr ? std::string_view(text) : std::string_view(); }
}  // namespace

char* MAKEPATH(char* destination, const char* directory, const char* name) {
  if (destination == nullptr) return nullptr;
  const std::string_view dir = textOf(directory);
  const std::string_view file = textOf(name);
  const bool separator = !dir.empty() && dir.back() != ':' && dir.back() != '\\';
  const std::size_t length = dir.size() + (separator ? 1 : 0) + file.size();
  if (length >= kDirpikPathBytes) {
    destination[0] = '\0';
    return destination;
  }
  char* out = destination;
  std::memcpy(out, dir.data(), dir.size());
  out += dir.size();
  if (separator) *out++ = '\\';
  std::memcpy(out, file.data(), file.size());
  out += file.size();
  *out = '\0';
  return out;
}

void SPLITPATH(const char* path, char* directory, char* name) {
  const std::string_view text = textOf(path);
  const std::size_t cut = text.find_last_of("\\:");
  const std::size_t nameStart = cut == std::string_view::npos ? 0 : cut + 1;
  const std::string_view dir = text.substr(0, nameStart);
  const std::string_view file = text.substr(nameStart);
  if (directory != nullptr) {
    const std::size_t n = dir.size() < kDirpikPathBytes ? dir.size() : 0;
    std::memcpy(directory, dir.data(), n);
    directory[n] = '\0';
  }
  if (name != nullptr) {
    // The name's text, its terminator and one more zero byte.
    const std::size_t n = file.size() + 2 <= kDirpikNameBytes ? file.size() : 0;
    std::memcpy(name, file.data(), n);
    name[n] = '\0';
    name[n + 1] = '\0';
  }
}
