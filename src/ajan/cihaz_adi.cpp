#include "ajan/cihaz_adi.h"

#include <climits>
#include <cstring>

#include <unistd.h>

#include "komut/sistem/sistem_bilgisi_metni.h"

namespace ajan {

std::string cihazAdiMetni(std::string_view hostAdi) {
  auto ad = komut::TemizMetin(hostAdi, komut::kCihazAdiEnCok);
  return ad.empty() ? "cihaz" : ad;
}

std::string cihazAdi() {
  // HOST_NAME_MAX bytes plus the terminating zero, which gethostname may
  // leave out when the name fills the buffer.
  char ad[HOST_NAME_MAX + 2] = {};
  if (gethostname(ad, sizeof ad - 1) != 0) return "cihaz";
  return cihazAdiMetni(std::string_view(ad, strnlen(ad, sizeof ad - 1)));
}

}  // namespace ajan
