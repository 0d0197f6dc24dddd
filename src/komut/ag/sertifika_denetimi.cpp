/*
 * Judges a presented certificate chain against the system's roots and reports several findings
 * side by side, so a failed verdict can still be told apart as an expired leaf or a wrong name.
 * The leaf's dates are read first, then a root store is built afresh and OpenSSL verifies the
 * chain at the given time, and last the name is matched on the leaf alone. Both name checks use
 * the same flags and strip the same trailing dot. OpenSSL's error queue is emptied before results
 * go back.
 */
#include "komut/ag/sertifika_denetimi.h"

#include <openssl/err.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "komut/ag/adres_suzgeci.h"

namespace komut {

namespace {

constexpr unsigned kAdBayraklari = X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT;

struct DepoSilici {
  void operator()(X509_STORE* d) const { X509_STORE_free(d); }
};
struct BaglamSilici {
  void operator()(X509_STORE_CTX* b) const { X509_STORE_CTX_free(b); }
};
// Frees the stack but not its certificates, which the caller's X509Ptr vector still owns;
// sk_X509_pop_free here would free them twice.
struct YiginSilici {
  void operator()(STACK_OF(X509) * y) const { sk_X509_free(y); }
};

std::string_view noktasiz(std::string_view host) {
  if (host.ends_with('.')) host.remove_suffix(1);
  return host;
}

std::string ortam(const char* ad) {
  const char* deger = std::getenv(ad);
  return deger ? deger : "";
}

// "5ad8a5d6.0": the subject hash and a sequence number, as c_rehash names them.
bool haslanmisAd(std::string_view ad) {
  // At least one digit must follow the dot, so "5ad8a5d6.0" passes while "5ad8a5d6.r0" does not.
  // The length test also keeps ad[8] in range.
  if (ad.size() < 10 || ad[8] != '.') return false;
  for (std::size_t i = 0; i < ad.size(); ++i) {
    const char c = ad[i];
    const bool gecerli =
        i < 8 ? ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) : (i == 8 || (c >= '0' && c <= '9'));
    if (!gecerli) return false;
  }
  return true;
}

bool haslanmisDizinVar(const std::string& dizinler) {
  for (std::size_t bas = 0; bas <= dizinler.size();) {
    std::size_t son = dizinler.find(':', bas);
    if (son == std::string::npos) son = dizinler.size();
    std::error_code ec;
    // The error_code forms do not throw on a missing or unreadable directory; the search moves on
    // to the next entry of the list.
    for (std::filesystem::directory_iterator it(dizinler.substr(bas, son - bas), ec), bitis; !ec && it != bitis;
         it.increment(ec)) {
      if (haslanmisAd(it->path().filename().native())) return true;
    }
    bas = son + 1;
  }
  return false;
}

// The system's roots. A bundle named by SSL_CERT_FILE is read whole, as
// OpenSSL does; otherwise a hashed certificate directory is searched only for
// the roots a chain asks for, so a diagnosis does not parse the whole bundle
// (some 800 kB on the heap). A directory without hashed names falls back to
// OpenSSL's default paths.
std::unique_ptr<X509_STORE, DepoSilici> kokDeposu() {
  std::unique_ptr<X509_STORE, DepoSilici> depo(X509_STORE_new());
  if (!depo) return depo;
  if (ortam(X509_get_default_cert_file_env()).empty()) {
    std::string dizinler = ortam(X509_get_default_cert_dir_env());
    if (dizinler.empty()) dizinler = X509_get_default_cert_dir();
    if (haslanmisDizinVar(dizinler)) {
      X509_LOOKUP* arama = X509_STORE_add_lookup(depo.get(), X509_LOOKUP_hash_dir());
      // Any failure here falls through to the default paths.
      if (arama && X509_LOOKUP_add_dir(arama, dizinler.c_str(), X509_FILETYPE_PEM) == 1) return depo;
    }
  }
  X509_STORE_set_default_paths(depo.get());
  return depo;
}

bool zincirGecerli(const std::vector<X509Ptr>& zincir, std::string_view host, std::time_t an) {
  auto depo = kokDeposu();
  std::unique_ptr<STACK_OF(X509), YiginSilici> ara(sk_X509_new_null());
  std::unique_ptr<X509_STORE_CTX, BaglamSilici> baglam(X509_STORE_CTX_new());
  if (!depo || !ara || !baglam) return false;
  // Starts at 1 because the leaf goes to X509_STORE_CTX_init separately; these certificates only
  // help build the chain and are not trusted as roots.
  for (std::size_t i = 1; i < zincir.size(); ++i) {
    if (!sk_X509_push(ara.get(), zincir[i].get())) return false;
  }
  if (X509_STORE_CTX_init(baglam.get(), depo.get(), zincir[0].get(), ara.get()) != 1) return false;
  X509_VERIFY_PARAM* p = X509_STORE_CTX_get0_param(baglam.get());
  X509_VERIFY_PARAM_set_time(p, an);
  if (X509_STORE_CTX_set_purpose(baglam.get(), X509_PURPOSE_SSL_SERVER) != 1) return false;
  X509_VERIFY_PARAM_set_hostflags(p, kAdBayraklari);
  const std::string ad(noktasiz(host));
  const bool ip = ipCoz(ad).has_value();
  const int tamam =
      ip ? X509_VERIFY_PARAM_set1_ip_asc(p, ad.c_str()) : X509_VERIFY_PARAM_set1_host(p, ad.data(), ad.size());
  if (tamam != 1) return false;
  return X509_verify_cert(baglam.get()) == 1;
}

}  // namespace

bool hostnameEslesir(X509* sertifika, std::string_view host) {
  if (!sertifika) return false;
  const std::string ad(noktasiz(host));
  if (ad.empty()) return false;
  int sonuc = 0;
  if (ipCoz(ad)) {
    sonuc = X509_check_ip_asc(sertifika, ad.c_str(), 0);
  } else {
    sonuc = X509_check_host(sertifika, ad.data(), ad.size(), kAdBayraklari, nullptr);
  }
  // Leftover errors would otherwise be seen by later OpenSSL calls on this thread. The checks can
  // also return negative values, hence the comparison with 1.
  ERR_clear_error();
  return sonuc == 1;
}

SertifikaBulgusu sertifikaDenetle(const std::vector<X509Ptr>& zincir, std::string_view host,
                                  std::chrono::system_clock::time_point an) {
  SertifikaBulgusu b;
  if (zincir.empty() || !zincir[0]) return b;
  X509* yaprak = zincir[0].get();
  b.YaprakVar = true;
  const std::time_t anSn = std::chrono::system_clock::to_time_t(an);
  std::tm bitis{};
  // When the date cannot be read, GunKaldi stays 0 and SuresiDolmus false.
  if (ASN1_TIME_to_tm(X509_get0_notAfter(yaprak), &bitis) == 1) {
    // The fields are in UTC, so timegm; mktime would shift them by the local zone.
    const auto bitisAni = std::chrono::system_clock::from_time_t(timegm(&bitis));
    const double kalanSn = std::chrono::duration<double>(bitisAni - an).count();
    // Truncation goes toward zero: 36 hours left gives 1, and 12 hours past expiry gives 0, where
    // only SuresiDolmus shows the expiry.
    b.GunKaldi = static_cast<std::int64_t>(std::trunc(kalanSn / 86400.0));
    b.SuresiDolmus = bitisAni < an;
  }
  b.Gecerli = zincirGecerli(zincir, host, anSn);
  b.AdEslesir = hostnameEslesir(yaprak, host);
  ERR_clear_error();
  return b;
}

}  // namespace komut
