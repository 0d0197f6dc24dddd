#include "ajan/cihaz_adi.h"

#include <climits>
#include <cstring>

#include <unistd.h>

namespace ajan {

std::string cihazAdi() {
  // HOST_NAME_MAX bytes plus the terminating zero, which gethostname may
  // leave out when the name fills the buffer.
  char ad[HOST_NAME_MAX + 2] = {};
  if (gethostname(ad, sizeof ad - 1) != 0) return "cihaz";
  const std::string sonuc(ad, strnlen(ad, sizeof ad - 1));
  return sonuc.empty() ? "cihaz" : sonuc;
}

}  // namespace ajan
