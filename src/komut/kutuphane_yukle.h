// Shared libraries opened at run time, for facilities an idle agent should not
// map: opened by soname with every symbol bound at once, kept local to their
// callers, and never closed, so a resolved address stays valid for the life of
// the process.
#pragma once

#include "temel/hata.h"

namespace komut {

// The library `soname`; an error naming it when it is absent or unusable.
temel::Belki<void*> kutuphaneAc(const char* soname);

// The address of `simge` in `kutuphane` (opened as `soname`), or an error.
temel::Belki<void*> simgeBul(void* kutuphane, const char* soname, const char* simge);

// Sets `hedef` (a function or object pointer) to the address of `simge`.
template <class T>
temel::Belki<> simgeBagla(void* kutuphane, const char* soname, const char* simge, T& hedef) {
  void* adres = DENE(simgeBul(kutuphane, soname, simge));
  hedef = reinterpret_cast<T>(adres);
  return {};
}

}  // namespace komut
