// The test process's resident memory as the kernel counts it: the current
// and peak resident size (VmRSS, VmHWM) and the reset of the peak.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

namespace testler {

// A field of /proc/self/status in kB; -1 when missing.
inline long durumKiB(std::string_view ad) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char satir[256];
  long deger = -1;
  while (std::fgets(satir, sizeof satir, f)) {
    const std::string_view s(satir);
    if (s.starts_with(ad) && s.size() > ad.size() && s[ad.size()] == ':') {
      std::sscanf(satir + ad.size() + 1, "%ld", &deger);
      break;
    }
  }
  std::fclose(f);
  return deger;
}

// Sets the peak resident size back to the current one (clear_refs 5).
inline bool tepeyiSifirla() {
  const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool tamam = ::write(fd, "5", 1) == 1;
  ::close(fd);
  return tamam;
}

}  // namespace testler
