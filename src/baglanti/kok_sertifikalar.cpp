#include "baglanti/kok_sertifikalar.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <openssl/err.h>
#include <openssl/x509.h>

namespace baglanti {

namespace {

// "5ad8a5d6.0": the subject hash and a sequence number, as c_rehash names them.
bool haslanmisAd(std::string_view ad) {
  auto nokta = ad.find('.');
  if (nokta != 8 || ad.size() == nokta + 1) return false;
  for (std::size_t i = 0; i < ad.size(); ++i) {
    char c = ad[i];
    bool gecerli = i < 8 ? ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) : (i == 8 || (c >= '0' && c <= '9'));
    if (!gecerli) return false;
  }
  return true;
}

bool haslanmisDizin(const std::string& dizin) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dizin, ec), son; !ec && it != son; it.increment(ec)) {
    if (haslanmisAd(it->path().filename().native())) return true;
  }
  return false;
}

std::string ortam(const char* ad) {
  const char* deger = std::getenv(ad);
  return deger ? deger : "";
}

std::string sonOpensslHatasi() {
  unsigned long kod = ERR_get_error();
  ERR_clear_error();
  if (kod == 0) return "bilinmeyen hata";
  char metin[256];
  ERR_error_string_n(kod, metin, sizeof metin);
  return metin;
}

}  // namespace

temel::Belki<> KokleriYukle(SSL_CTX* tls) {
  if (ortam(X509_get_default_cert_file_env()).empty()) {
    std::string dizinler = ortam(X509_get_default_cert_dir_env());
    if (dizinler.empty()) dizinler = X509_get_default_cert_dir();
    bool haslanmis = false;
    for (std::size_t bas = 0; bas <= dizinler.size() && !haslanmis;) {
      std::size_t son = dizinler.find(':', bas);
      if (son == std::string::npos) son = dizinler.size();
      if (son > bas) haslanmis = haslanmisDizin(dizinler.substr(bas, son - bas));
      bas = son + 1;
    }
    if (haslanmis) {
      if (SSL_CTX_load_verify_dir(tls, dizinler.c_str()) == 1) return {};
      return temel::Hataf("baglanti: dial: tls kök sertifikaları yüklenemedi: {}", sonOpensslHatasi());
    }
  }
  if (SSL_CTX_set_default_verify_paths(tls) == 1) return {};
  return temel::Hataf("baglanti: dial: tls kök sertifikaları yüklenemedi: {}", sonOpensslHatasi());
}

}  // namespace baglanti
