#include "ajan/relay_guvenli.h"

#include <cstdlib>
#include <string>

#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include "ajan/derleme_sabitleri.h"
#include "temel/harf_katlama.h"
#include "temel/tirnak.h"
#include "temel/utf8.h"

namespace ajan {

namespace {

bool gelistirmeKipi() {
  const char* deger = std::getenv("UZAK_GELISTIRME");
  return deger != nullptr && std::string_view(deger) == "1";
}

std::string kucukHarf(std::string_view metin) {
  std::string s(metin);
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace

bool esitHarfDuyarsiz(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ka = temel::utf8::Coz(a, i);
    const auto kb = temel::utf8::Coz(b, j);
    if (!ka.gecerli || !kb.gecerli) {
      if (ka.gecerli != kb.gecerli || a[i] != b[j]) return false;
    } else if (ka.nokta != kb.nokta && temel::BasitKatla(ka.nokta) != temel::BasitKatla(kb.nokta)) {
      return false;
    }
    i += static_cast<std::size_t>(ka.uzunluk);
    j += static_cast<std::size_t>(kb.uzunluk);
  }
  return i == a.size() && j == b.size();
}

temel::Belki<void> relayGuvenli(std::string_view relay) {
  if (gelistirmeKipi()) return {};

  // A reference rather than an absolute URI: a text without a scheme (even
  // an empty one) parses and is then refused for its missing scheme.
  auto adres = boost::urls::parse_uri_reference(relay);
  if (!adres) {
    return temel::Hataf("relay adresi çözümlenemedi: {}", adres.error().message());
  }
  const std::string sema = kucukHarf(adres->scheme());
  if (sema == "wss") {
    // The host without port and without the brackets of an IPv6 literal.
    const std::string host = adres->host_address();
    if (esitHarfDuyarsiz(host, kRelayHost)) return {};
    return temel::Hataf("relay yalnız {} olabilir; {} reddedildi — sahte sunucu koruması", kRelayHost,
                        temel::Tirnakla(host));
  }
  return temel::Hataf("relay yalnız şifreli (wss://) olabilir; {} reddedildi — sahte/şifresiz sunucu koruması",
                      temel::Tirnakla(sema));
}

}  // namespace ajan
