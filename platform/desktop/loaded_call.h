// Libraries loaded at run time, and their functions looked up by name: a desktop's game starts where
// the libraries that only some desktops have are missing.
#pragma once

#include <dlfcn.h>

// The library of soname `name`, or null; it stays loaded for the life of the process.
inline void *load_library(const char *name) {
  return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

// Sets `call` to the function `name` of the loaded library `lib`; false where it has none.
template <typename Call> bool find_call(void *lib, const char *name, Call *call) {
  *call = reinterpret_cast<Call>(dlsym(lib, name));
  return *call != nullptr;
}
