#include "lazy_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

enum class Refusal { kNone, kLoad, kSymbols };

// The tests' seam: ZEK_TEST_REFUSE_LIBRARY lists sonames, comma-separated,
// whose load is made to fail for real ("libarchive.so.13": dlopen is asked
// for a name that does not exist; "libarchive.so.13:symbols": dlsym for
// names that do not exist). It can only take a library away, never put
// another in its place.
Refusal refusalOf(const char* soname) {
  const char* value = std::getenv("ZEK_TEST_REFUSE_LIBRARY");
  if (value == nullptr) return Refusal::kNone;
  const std::string_view name(soname);
  std::string_view rest(value);
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (item == name) return Refusal::kLoad;
    if (item.size() == name.size() + 8 && item.substr(0, name.size()) == name && item.substr(name.size()) == ":symbols")
      return Refusal::kSymbols;
  }
  return Refusal::kNone;
}

std::string cannotLoad(const char* soname) {
  std::string text = soname;
  text += " cannot be loaded: ";
  return text;
}

}  // namespace

void* lazyOpen(const char* soname, std::string& failure) {
  std::string asked = soname;
  if (refusalOf(soname) == Refusal::kLoad) asked += ".refused";
  void* handle = dlopen(asked.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle != nullptr) return handle;
  const char* error = dlerror();
  std::string why = error != nullptr ? error : "the loader gives no reason";
  // The loader's text begins with the name it was asked for.
  if (why.rfind(asked + ": ", 0) == 0) why.erase(0, asked.size() + 2);
  failure = cannotLoad(soname) + why;
  return nullptr;
}

void* LazyResolver::operator()(const char* name) {
  std::string asked = name;
  if (refusalOf(soname_) == Refusal::kSymbols) asked += "_refused";
  void* function = dlsym(handle_, asked.c_str());
  if (function == nullptr && missing_ == nullptr) missing_ = name;
  return function;
}

bool LazyResolver::complete(std::string& failure) const {
  if (missing_ == nullptr) return true;
  failure = cannotLoad(soname_) + "it has no function " + missing_;
  return false;
}
