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
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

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

// A file descriptor closed when it goes.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The directory the files go into: made (0700) when missing, else ours, and
// never reached through a symbolic link.
temel::Belki<> dizinAc(const std::filesystem::path& dizin, Fd& d) {
  std::error_code ec;
  if (dizin.has_parent_path()) std::filesystem::create_directories(dizin.parent_path(), ec);
  if (::mkdir(dizin.c_str(), 0700) != 0 && errno != EEXIST) {
    return temel::Hataf("sertifika: {} oluşturulamadı: {}", dizin.string(), std::strerror(errno));
  }
  d.fd = ::open(dizin.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (d.fd < 0) return temel::Hataf("sertifika: {} açılamadı: {}", dizin.string(), std::strerror(errno));
  struct stat st {};
  if (::fstat(d.fd, &st) != 0) return temel::Hataf("sertifika: {}: {}", dizin.string(), std::strerror(errno));
  if (st.st_uid != ::geteuid()) {
    return temel::Hataf("sertifika: {} başka bir kullanıcıya ait; anahtar oraya yazılmaz", dizin.string());
  }
  return {};
}

// A name in the directory that may be written: absent, or a regular file
// of ours from an earlier run (replaced). A symbolic link or another's file
// planted there is refused, and then nothing is written at all.
temel::Belki<> yazilabilir(int dizinFd, const std::filesystem::path& yol) {
  struct stat st {};
  if (::fstatat(dizinFd, yol.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return temel::Hataf("sertifika: {}: {}", yol.string(), std::strerror(errno));
  }
  if (S_ISLNK(st.st_mode)) return temel::Hataf("sertifika: {} sembolik bağ; dokunulmadı", yol.string());
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    return temel::Hataf("sertifika: {} önceden var ve bizim değil; dokunulmadı", yol.string());
  }
  return {};
}

// Written into a new file (O_CREAT|O_EXCL|O_NOFOLLOW, with its final mode
// from the start) that then takes the name.
temel::Belki<> dosyaYaz(int dizinFd, const std::filesystem::path& yol, const std::string& icerik, mode_t kip) {
  unsigned char rastgele[6];
  if (RAND_bytes(rastgele, sizeof rastgele) != 1) return temel::Hatali("sertifika: rastgele ad üretilemedi");
  // Formatted whole: GCC 12 misreads a concatenation here (bug 105329).
  const std::string gecici = fmt::format(".{}.{:02x}", yol.filename().string(), fmt::join(rastgele, ""));
  Fd f;
  f.fd = ::openat(dizinFd, gecici.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kip);
  if (f.fd < 0) return temel::Hataf("sertifika: {} yazılamadı: {}", yol.string(), std::strerror(errno));
  auto sil = [&] { ::unlinkat(dizinFd, gecici.c_str(), 0); };
  std::size_t yazilan = 0;
  while (yazilan < icerik.size()) {
    ssize_t n = ::write(f.fd, icerik.data() + yazilan, icerik.size() - yazilan);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int e = errno;
      sil();
      return temel::Hataf("sertifika: {} yazılamadı: {}", yol.string(), std::strerror(e));
    }
    yazilan += static_cast<std::size_t>(n);
  }
  if (::fchmod(f.fd, kip) != 0 || ::renameat(dizinFd, gecici.c_str(), dizinFd, yol.filename().c_str()) != 0) {
    const int e = errno;
    sil();
    return temel::Hataf("sertifika: {} yazılamadı: {}", yol.string(), std::strerror(e));
  }
  return {};
}

}  // namespace

temel::Belki<PemDosyalari> PemYaz(const std::filesystem::path& dizin, const std::string& ad, const PemCifti& cift) {
  Fd d;
  DENE_V(dizinAc(dizin, d));
  PemDosyalari dosyalar{dizin / (ad + ".crt"), dizin / (ad + ".key")};
  DENE_V(yazilabilir(d.fd, dosyalar.Anahtar));
  DENE_V(yazilabilir(d.fd, dosyalar.Sertifika));
  DENE_V(dosyaYaz(d.fd, dosyalar.Anahtar, cift.Anahtar, 0600));
  DENE_V(dosyaYaz(d.fd, dosyalar.Sertifika, cift.Sertifika, 0644));
  return dosyalar;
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
