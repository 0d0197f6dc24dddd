#include "gelistirme_relay/relay/sertifika.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string_view>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fmt/format.h>

namespace gelistirme {

namespace {

template <class T, void (*Sil)(T*)>
struct Silici {
  void operator()(T* p) const { Sil(p); }
};
using AnahtarPtr = std::unique_ptr<EVP_PKEY, Silici<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Silici<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Silici<BIO, BIO_free_all>>;
using BnPtr = std::unique_ptr<BIGNUM, Silici<BIGNUM, BN_free>>;
using UzantiPtr = std::unique_ptr<X509_EXTENSION, Silici<X509_EXTENSION, X509_EXTENSION_free>>;

constexpr int kSeriBit = 127;
constexpr long kGeriyeTolerans = 3600;  // seconds: a clock slightly behind still accepts it

// "sertifika: <adim>: <OpenSSL's last error>".
std::unexpected<temel::Hata> sslHatasi(std::string_view adim) {
  unsigned long kod = ERR_get_error();
  char metin[256] = "bilinmeyen hata";
  if (kod != 0) ERR_error_string_n(kod, metin, sizeof metin);
  ERR_clear_error();
  return temel::Hataf("sertifika: {}: {}", adim, metin);
}

BioPtr bellekBio(const std::string& pem) { return BioPtr(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()))); }

std::string bioMetni(BIO* bio) {
  char* veri = nullptr;
  long n = BIO_get_mem_data(bio, &veri);
  return std::string(veri, static_cast<std::size_t>(n));
}

std::string sanMetni(const SertifikaIstegi& istek) {
  // Appended piece by piece: GCC 12 sees `const char* + std::string&&`
  // inlined and warns of an impossible overlap (-Wrestrict, GCC bug 105329).
  std::string san;
  auto ekle = [&san](std::string_view tur, const std::string& deger) {
    if (!san.empty()) san += ',';
    san += tur;
    san += deger;
  };
  for (const auto& ad : istek.DnsAdlari) ekle("DNS:", ad);
  for (const auto& ip : istek.IpAdresleri) ekle("IP:", ip);
  return san;
}

}  // namespace

temel::Belki<PemCifti> SertifikaUret(const SertifikaIstegi& istek, const PemCifti* imzalayan) {
  AnahtarPtr anahtar(EVP_EC_gen("P-256"));
  if (!anahtar) return sslHatasi("anahtar üretilemedi");

  X509Ptr ustSertifika;
  AnahtarPtr ustAnahtar;
  if (imzalayan) {
    auto b1 = bellekBio(imzalayan->Sertifika);
    ustSertifika.reset(PEM_read_bio_X509(b1.get(), nullptr, nullptr, nullptr));
    auto b2 = bellekBio(imzalayan->Anahtar);
    ustAnahtar.reset(PEM_read_bio_PrivateKey(b2.get(), nullptr, nullptr, nullptr));
    if (!ustSertifika || !ustAnahtar) return sslHatasi("imzalayan okunamadı");
  }

  X509Ptr x(X509_new());
  if (!x || X509_set_version(x.get(), 2) != 1) return sslHatasi("sertifika oluşturulamadı");
  BnPtr seri(BN_new());
  if (!seri || BN_rand(seri.get(), kSeriBit, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
      !BN_to_ASN1_INTEGER(seri.get(), X509_get_serialNumber(x.get())))
    return sslHatasi("seri numarası");
  const long sure = std::chrono::duration_cast<std::chrono::seconds>(istek.Gecerlilik).count();
  const long kaydirma = static_cast<long>(istek.Kaydirma.count());
  if (!X509_gmtime_adj(X509_getm_notBefore(x.get()), kaydirma - kGeriyeTolerans) ||
      !X509_gmtime_adj(X509_getm_notAfter(x.get()), kaydirma + sure))
    return sslHatasi("geçerlilik");
  if (X509_set_pubkey(x.get(), anahtar.get()) != 1) return sslHatasi("genel anahtar");

  X509_NAME* ad = X509_get_subject_name(x.get());
  if (X509_NAME_add_entry_by_txt(ad, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(istek.OrtakAd.c_str()),
                                 -1, -1, 0) != 1)
    return sslHatasi("ortak ad");
  X509* veren = ustSertifika ? ustSertifika.get() : x.get();
  if (X509_set_issuer_name(x.get(), X509_get_subject_name(veren)) != 1) return sslHatasi("veren");

  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, veren, x.get(), nullptr, nullptr, 0);
  std::vector<std::pair<int, std::string>> uzantilar = {
      {NID_basic_constraints, istek.Ca ? "critical,CA:TRUE" : "critical,CA:FALSE"},
      {NID_key_usage, istek.Ca ? "critical,keyCertSign,cRLSign,digitalSignature" : "critical,digitalSignature"},
      {NID_subject_key_identifier, "hash"},
  };
  if (!istek.Ca) uzantilar.emplace_back(NID_ext_key_usage, "serverAuth");
  if (auto san = sanMetni(istek); !san.empty()) uzantilar.emplace_back(NID_subject_alt_name, san);
  for (const auto& [nid, deger] : uzantilar) {
    UzantiPtr u(X509V3_EXT_conf_nid(nullptr, &ctx, nid, deger.c_str()));
    if (!u || X509_add_ext(x.get(), u.get(), -1) != 1) return sslHatasi(fmt::format("uzantı {}", deger));
  }
  // Needs the subject key identifier above (of the issuer, or of itself).
  UzantiPtr aki(X509V3_EXT_conf_nid(nullptr, &ctx, NID_authority_key_identifier, "keyid:always"));
  if (!aki || X509_add_ext(x.get(), aki.get(), -1) != 1) return sslHatasi("yetkili anahtar kimliği");

  EVP_PKEY* imzaAnahtari = ustAnahtar ? ustAnahtar.get() : anahtar.get();
  if (X509_sign(x.get(), imzaAnahtari, EVP_sha256()) <= 0) return sslHatasi("imzalama");

  BioPtr sb(BIO_new(BIO_s_mem())), ab(BIO_new(BIO_s_mem()));
  if (!sb || !ab || PEM_write_bio_X509(sb.get(), x.get()) != 1 ||
      PEM_write_bio_PrivateKey(ab.get(), anahtar.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return sslHatasi("PEM yazılamadı");
  return PemCifti{bioMetni(sb.get()), bioMetni(ab.get())};
}

namespace {

temel::Belki<> dosyaYaz(const std::filesystem::path& yol, const std::string& icerik, mode_t kip) {
  int fd = ::open(yol.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kip);
  if (fd < 0) return temel::Hataf("sertifika: {} yazılamadı: {}", yol.string(), std::strerror(errno));
  std::size_t yazilan = 0;
  while (yazilan < icerik.size()) {
    ssize_t n = ::write(fd, icerik.data() + yazilan, icerik.size() - yazilan);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int e = errno;
      ::close(fd);
      return temel::Hataf("sertifika: {} yazılamadı: {}", yol.string(), std::strerror(e));
    }
    yazilan += static_cast<std::size_t>(n);
  }
  ::fchmod(fd, kip);  // an existing file keeps its old bits otherwise
  ::close(fd);
  return {};
}

}  // namespace

temel::Belki<PemDosyalari> PemYaz(const std::filesystem::path& dizin, const std::string& ad, const PemCifti& cift) {
  std::error_code ec;
  std::filesystem::create_directories(dizin, ec);
  if (ec) return temel::Hataf("sertifika: {} oluşturulamadı: {}", dizin.string(), ec.message());
  PemDosyalari d{dizin / (ad + ".crt"), dizin / (ad + ".key")};
  DENE_V(dosyaYaz(d.Anahtar, cift.Anahtar, 0600));
  DENE_V(dosyaYaz(d.Sertifika, cift.Sertifika, 0644));
  return d;
}

temel::Belki<PemDosyalari> KendindenImzaliUret(const std::filesystem::path& dizin, const std::string& host) {
  SertifikaIstegi istek;
  istek.OrtakAd = host;
  istek.DnsAdlari = {"localhost"};
  istek.IpAdresleri = {"127.0.0.1", "::1"};
  unsigned char adres[sizeof(in6_addr)];
  const bool ip = ::inet_pton(AF_INET, host.c_str(), adres) == 1 || ::inet_pton(AF_INET6, host.c_str(), adres) == 1;
  auto& liste = ip ? istek.IpAdresleri : istek.DnsAdlari;
  if (std::find(liste.begin(), liste.end(), host) == liste.end()) liste.insert(liste.begin(), host);
  auto cift = DENE(SertifikaUret(istek));
  return PemYaz(dizin, "relay", cift);
}

}  // namespace gelistirme
