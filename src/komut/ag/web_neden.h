// The web diagnosis's single outcome code, and its summary line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace komut {

struct WebBulgulari {
  int HttpDurum = 0;           // 0: no answer read
  bool YaprakVar = false;      // the server presented a certificate
  bool Gecerli = false;        // it verifies
  bool SuresiDolmus = false;   // it expired before the diagnosis's time
  bool AdEslesir = false;      // it names the host
  std::int64_t SaatSapmaSn = 0;  // local clock minus server clock
};

// The first matching row: 503, other 5xx, a valid certificate's 1-399 or
// 401/403, an invalid one's clock, expiry, name and other faults, any
// status, else no conclusion.
std::string_view nedenBul(const WebBulgulari& b);

// "web erişim tanısı: <neden>", then " · ip <ip>" and " · tarayıcı <ad>" when not empty.
std::string webOzet(std::string_view neden, std::string_view yerelIp, std::string_view tarayici);

}  // namespace komut
