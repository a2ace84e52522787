// Look-ups of a parsed module, and the two scripts embedded into the binary.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ansi.h"
#include "resources.h"

extern const std::uint8_t zek_zekwin_rc[];
extern const std::size_t zek_zekwin_rc_size;
extern const std::uint8_t zek_dirpik_rc[];
extern const std::size_t zek_dirpik_rc_size;

namespace {

template <typename T>
const T* findByName(const std::vector<T>& list, std::string_view name) {
  for (const T& entry : list) {
    if (lstrcmpi(entry.name, name) == 0) return &entry;
  }
  return nullptr;
}

// The embedded scripts are part of the program: one that does not parse is
// a defect of the build, which the resource tests catch before it ships.
ResourceModule parseEmbedded(const std::uint8_t* data, std::size_t size, const char* what) {
  ResourceModule module;
  std::string error;
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  if (!parseResourceScript(script, module, &error)) {
    std::fprintf(stderr, "%s: %s\n", what, error.c_str());
    std::abort();
  }
  return module;
}

}  // namespace

const std::string* ResourceModule::findString(std::uint16_t id) const {
  const auto it = strings.find(id);
  return it == strings.end() ? nullptr : &it->second;
}

const DialogTemplate* ResourceModule::findDialog(std::string_view name) const { return findByName(dialogs, name); }

const MenuTemplate* ResourceModule::findMenu(std::string_view name) const { return findByName(menus, name); }

const IconResource* ResourceModule::findIcon(std::string_view name) const { return findByName(icons, name); }

const ResourceModule& zekwinResources() {
  static const ResourceModule module = parseEmbedded(zek_zekwin_rc, zek_zekwin_rc_size, "zekwin.rc");
  return module;
}

const ResourceModule& dirpikResources() {
  static const ResourceModule module = parseEmbedded(zek_dirpik_rc, zek_dirpik_rc_size, "dirpik.rc");
  return module;
}

std::string zekwinString(std::uint16_t id) {
  const std::string* s = zekwinResources().findString(id);
  return s ? *s : std::string();
}
