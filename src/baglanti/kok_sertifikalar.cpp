#include "baglanti/kok_sertifikalar.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/err.h>
#include <openssl/x509.h>

namespace baglanti {

namespace fs = std::filesystem;

namespace {

// Where the major distributions keep their roots when OpenSSL was built for
// another layout: bundles (the first found is read) and hashed directories.
constexpr std::array<const char*, 6> kBilinenDemetler = {
    "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Gentoo, Arch
    "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL
    "/etc/ssl/ca-bundle.pem",                             // openSUSE
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // CentOS, RHEL 7
    "/etc/pki/tls/cacert.pem",                            // OpenELEC
    "/etc/ssl/cert.pem",                                  // Alpine
};
constexpr std::array<const char*, 2> kBilinenDizinler = {"/etc/ssl/certs", "/etc/pki/tls/certs"};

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
  for (fs::directory_iterator it(dizin, ec), son; !ec && it != son; it.increment(ec)) {
    if (haslanmisAd(it->path().filename().native())) return true;
  }
  return false;
}

bool dosyaVar(const std::string& yol) {
  std::error_code ec;
  return !yol.empty() && fs::is_regular_file(yol, ec);
}

std::string ortam(const char* ad) {
  const char* deger = std::getenv(ad);
  return deger ? deger : "";
}

std::vector<std::string> parcala(const std::string& liste) {
  std::vector<std::string> parcalar;
  for (std::size_t bas = 0; bas <= liste.size();) {
    std::size_t son = liste.find(':', bas);
    if (son == std::string::npos) son = liste.size();
    if (son > bas) parcalar.push_back(liste.substr(bas, son - bas));
    bas = son + 1;
  }
  return parcalar;
}

// Whether the bundle is the one update-ca-certificates writes into the
// hashed directory from the very certificates it links there: reading it
// then adds no trust the directory does not give.
bool dizindekiDemet(const std::string& demet, const std::vector<std::string>& dizinler) {
  std::error_code ec;
  const fs::path gercek = fs::canonical(demet, ec);
  if (ec) return false;
  for (const auto& d : dizinler) {
    const fs::path dizin = fs::canonical(d, ec);
    if (!ec && gercek.parent_path() == dizin) return true;
  }
  return false;
}

std::string sonOpensslHatasi() {
  unsigned long kod = ERR_get_error();
  ERR_clear_error();
  if (kod == 0) return "bilinmeyen hata";
  char metin[256];
  ERR_error_string_n(kod, metin, sizeof metin);
  return metin;
}

temel::Belki<> hataMetni() {
  return temel::Hataf("baglanti: dial: tls kök sertifikaları yüklenemedi: {}", sonOpensslHatasi());
}

}  // namespace

temel::Belki<> KokleriYukle(SSL_CTX* tls) {
  const std::string dosyaOrtami = ortam(X509_get_default_cert_file_env());
  const std::string dizinOrtami = ortam(X509_get_default_cert_dir_env());
  std::string demet = dosyaOrtami.empty() ? X509_get_default_cert_file() : dosyaOrtami;
  std::vector<std::string> dizinler = parcala(dizinOrtami.empty() ? X509_get_default_cert_dir() : dizinOrtami);
  std::vector<std::string> haslanmislar;
  for (const auto& d : dizinler) {
    if (haslanmisDizin(d)) haslanmislar.push_back(d);
  }

  // OpenSSL's own places are empty (it was built for another layout): the
  // distributions' well-known ones.
  if (dosyaOrtami.empty() && dizinOrtami.empty() && !dosyaVar(demet) && haslanmislar.empty()) {
    demet.clear();
    for (const char* d : kBilinenDemetler) {
      if (dosyaVar(d)) {
        demet = d;
        break;
      }
    }
    for (const char* d : kBilinenDizinler) {
      if (haslanmisDizin(d)) haslanmislar.emplace_back(d);
    }
  }

  for (const auto& d : haslanmislar) {
    if (SSL_CTX_load_verify_dir(tls, d.c_str()) != 1) return hataMetni();
  }
  if (dosyaVar(demet) && !dizindekiDemet(demet, haslanmislar)) {
    if (SSL_CTX_load_verify_file(tls, demet.c_str()) != 1) return hataMetni();
  }
  ERR_clear_error();
  return {};
}

}  // namespace baglanti
