// The threads of the test's own process, as the kernel lists them.
#pragma once

#include <filesystem>

namespace testler {

inline int isParcacigiSayisi() {
  int n = 0;
  for ([[maybe_unused]] const auto& g : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

}  // namespace testler
