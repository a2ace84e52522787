// Shared libraries that only some runs need (archives and CD images, disk
// containers), opened the first time a drive needs one instead of at the
// program's start: a run on host drives maps and relocates none of them.
//
// A library is a record of its functions (one member per name of a list,
// typed by the header of its -dev package), filled once under call_once by
// dlopen of its soname and dlsym of each name. Invariant: after the first
// call of lazyCalls, `loaded` and `calls` never change again; either every
// member is a function of the library, or the record answers null and
// `failure` says why ("libarchive.so.13 cannot be loaded: ..."), so that
// the archive or container that needed it is named as left out.
#pragma once

#include <mutex>
#include <string>

// One member of a calls record: the declaration of `name` from its header.
#define ZEK_LAZY_DECLARE(name) decltype(&::name) name = nullptr;
// One line of a record's resolver (lazyCalls): `calls.name` from the library.
#define ZEK_LAZY_RESOLVE(name) calls.name = reinterpret_cast<decltype(calls.name)>(symbol(#name));

// dlopen of `soname` alone (RTLD_NOW | RTLD_LOCAL): no path, so only the
// loader's own search finds it. Null, with `failure` set, when it cannot
// be loaded.
void* lazyOpen(const char* soname, std::string& failure);

// The functions of one opened library, by name; remembers the first name
// the library lacks.
class LazyResolver {
 public:
  LazyResolver(const char* soname, void* handle) : soname_(soname), handle_(handle) {}
  void* operator()(const char* name);
  // True when every name was found; else `failure` names the first missing.
  bool complete(std::string& failure) const;

 private:
  const char* soname_;
  void* handle_;
  const char* missing_ = nullptr;
};

template <typename Calls>
struct LazyLibrary {
  explicit LazyLibrary(const char* name) : soname(name) {}
  const char* soname;
  std::once_flag once{};
  Calls calls{};
  bool loaded = false;
  std::string failure;
};

// The library's calls, loaded at the first call; null when it cannot be
// loaded, with the reason in `why` (when given). `resolve` fills the record
// with ZEK_LAZY_RESOLVE lines.
template <typename Calls>
const Calls* lazyCalls(LazyLibrary<Calls>& library, void (*resolve)(Calls&, LazyResolver&), std::string* why) {
  std::call_once(library.once, [&library, resolve] {
    void* handle = lazyOpen(library.soname, library.failure);
    if (handle == nullptr) return;
    LazyResolver symbol(library.soname, handle);
    resolve(library.calls, symbol);
    if (!symbol.complete(library.failure)) {
      library.calls = Calls{};
      return;
    }
    library.loaded = true;
  });
  if (!library.loaded && why != nullptr) *why = library.failure;
  return library.loaded ? &library.calls : nullptr;
}
