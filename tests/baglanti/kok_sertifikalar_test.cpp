#include "baglanti/kok_sertifikalar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include "baglanti/test_sunucu.h"
#include "baglanti/websocket.h"
#include "ortak/ad_alani.h"
#include "temel/baglam.h"

namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using temel::Belki;

// The subject hash name OpenSSL looks a certificate up by ("1a2b3c4d.0").
std::string haslanmisAd(const fs::path& pem) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(pem.c_str(), "r"), &std::fclose);
  if (!f) return {};
  std::unique_ptr<X509, void (*)(X509*)> x(PEM_read_X509(f.get(), nullptr, nullptr, nullptr), &X509_free);
  if (!x) return {};
  char ad[16];
  std::snprintf(ad, sizeof ad, "%08lx.0", X509_NAME_hash_ex(X509_get_subject_name(x.get()), nullptr, nullptr, nullptr));
  return ad;
}

// Keeps SSL_CERT_FILE and SSL_CERT_DIR as they were before the test.
class OrtamKoruyucu {
 public:
  OrtamKoruyucu() : dosya_(oku("SSL_CERT_FILE")), dizin_(oku("SSL_CERT_DIR")) {}
  ~OrtamKoruyucu() {
    geriYaz("SSL_CERT_FILE", dosya_);
    geriYaz("SSL_CERT_DIR", dizin_);
  }
  OrtamKoruyucu(const OrtamKoruyucu&) = delete;
  OrtamKoruyucu& operator=(const OrtamKoruyucu&) = delete;

 private:
  static std::optional<std::string> oku(const char* ad) {
    const char* d = std::getenv(ad);
    return d ? std::optional<std::string>(d) : std::nullopt;
  }
  static void geriYaz(const char* ad, const std::optional<std::string>& d) {
    if (d) ::setenv(ad, d->c_str(), 1);
    else ::unsetenv(ad);
  }
  std::optional<std::string> dosya_, dizin_;
};

class KokSertifikalarTest : public testing::Test {
 protected:
  void SetUp() override {
    dizin_ = sert.Dizin / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dizin_ / "haslanmis");
    fs::create_directories(dizin_ / "duz");
    fs::create_directories(dizin_ / "yabanci");
    fs::copy_file(sert.Ca, dizin_ / "haslanmis" / haslanmisAd(sert.Ca));
    fs::copy_file(sert.Ca, dizin_ / "duz" / "ca.pem");
    const auto& baska = sert.KendindenImzali.Sertifika;
    fs::copy_file(baska, dizin_ / "yabanci" / haslanmisAd(baska));
  }
  void TearDown() override { fs::remove_all(dizin_); }

  fs::path dizin(const char* ad) const { return dizin_ / ad; }

  // How many certificates the context's store holds right after loading.
  static int yuklenenSertifikalar(SSL_CTX* tls) {
    int n = 0;
    auto* nesneler = X509_STORE_get0_objects(SSL_CTX_get_cert_store(tls));
    for (int i = 0; i < sk_X509_OBJECT_num(nesneler); ++i) {
      if (X509_OBJECT_get_type(sk_X509_OBJECT_value(nesneler, i)) == X509_LU_X509) ++n;
    }
    return n;
  }

  // Dials a server with the CA-signed localhost certificate.
  Belki<> baglan() {
    auto sunucu = testyardim::SunucuBaslat(&sert.Localhost, [](gelistirme::BaglantiPtr b) -> asio::awaitable<void> {
      while (co_await b->Oku()) {
      }
    });
    if (!sunucu) return temel::Hataf("sunucu başlamadı");
    return testyardim::Calistir([&]() -> asio::awaitable<Belki<>> {
      auto baglam = temel::ZamanAsimiIle(temel::Baglam::Kok(), 20s).first;
      auto ws = co_await baglanti::WebSocket::Bagla(baglam, sunucu->Adres("localhost"));
      if (!ws) co_return temel::Hatali(ws.error());
      co_return Belki<>{};
    }());
  }

  const testyardim::TestSertifikalari& sert = testyardim::TestSertifikalari::Hazirla();
  OrtamKoruyucu koruyucu_;

 private:
  fs::path dizin_;
};

// The system's layout (update-ca-certificates): the bundle lies in the
// hashed directory, so only the directory is searched, lazily.
TEST_F(KokSertifikalarTest, SistemDuzenindeHaslanmisDizinYalnizGerekenKokuOkur) {
  ::unsetenv("SSL_CERT_FILE");
  ::unsetenv("SSL_CERT_DIR");
  ASSERT_TRUE(fs::exists(X509_get_default_cert_file())) << "the system's root bundle is missing";
  std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> tls(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
  ASSERT_TRUE(baglanti::KokleriYukle(tls.get()));
  // Nothing is read before a chain needs it.
  EXPECT_EQ(yuklenenSertifikalar(tls.get()), 0);
}

// SSL_CERT_DIR names another directory: the system bundle is read as well,
// as OpenSSL's default paths do, and the relay is verified from the directory.
TEST_F(KokSertifikalarTest, BaskaDizinSistemDemetiniDusurmez) {
  ::unsetenv("SSL_CERT_FILE");
  ::setenv("SSL_CERT_DIR", dizin("haslanmis").c_str(), 1);
  std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> tls(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
  ASSERT_TRUE(baglanti::KokleriYukle(tls.get()));
  std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> sistem(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
  ASSERT_EQ(SSL_CTX_load_verify_file(sistem.get(), X509_get_default_cert_file()), 1);
  EXPECT_GT(yuklenenSertifikalar(tls.get()), 0);
  EXPECT_EQ(yuklenenSertifikalar(tls.get()), yuklenenSertifikalar(sistem.get()));
  auto sonuc = baglan();
  EXPECT_TRUE(sonuc) << sonuc.error().Metin();
}

// A system that keeps its roots only where Fedora does: OpenSSL's own places
// (/usr/lib/ssl, /etc/ssl) are hidden in a mount namespace of this thread
// alone, and /etc holds nothing but /etc/pki/tls/certs/ca-bundle.crt.
TEST_F(KokSertifikalarTest, YalnizPkiDemetiyleKoklerBulunur) {
  ::unsetenv("SSL_CERT_FILE");
  ::unsetenv("SSL_CERT_DIR");
  auto sunucu = testyardim::SunucuBaslat(&sert.Localhost, [](gelistirme::BaglantiPtr b) -> asio::awaitable<void> {
    while (co_await b->Oku()) {
    }
  });
  ASSERT_TRUE(sunucu);
  const std::string adres = sunucu->Adres("127.0.0.1");
  std::string hazirlik;
  std::optional<Belki<>> sonuc;
  int yuklenen = -1;
  std::thread ayri([&] {
    hazirlik = testyardim::YalnizPkiKokleri(sert.Ca);
    if (!hazirlik.empty()) return;
    std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> tls(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
    if (baglanti::KokleriYukle(tls.get())) yuklenen = yuklenenSertifikalar(tls.get());
    sonuc = testyardim::Calistir([&]() -> asio::awaitable<Belki<>> {
      auto baglam = temel::ZamanAsimiIle(temel::Baglam::Kok(), 20s).first;
      auto ws = co_await baglanti::WebSocket::Bagla(baglam, adres);
      if (!ws) co_return temel::Hatali(ws.error());
      co_return Belki<>{};
    }());
  });
  ayri.join();
  ASSERT_EQ(hazirlik, "");
  EXPECT_EQ(yuklenen, 1);
  ASSERT_TRUE(sonuc);
  EXPECT_TRUE(*sonuc) << sonuc->error().Metin();
}

TEST_F(KokSertifikalarTest, AdlandirilmisDemetButunOkunur) {
  ::setenv("SSL_CERT_FILE", sert.Ca.c_str(), 1);
  ::setenv("SSL_CERT_DIR", dizin("yabanci").c_str(), 1);
  std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> tls(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
  ASSERT_TRUE(baglanti::KokleriYukle(tls.get()));
  EXPECT_EQ(yuklenenSertifikalar(tls.get()), 1);
  auto sonuc = baglan();
  EXPECT_TRUE(sonuc) << sonuc.error().Metin();
}

struct GuvenilmeyenDizin {
  const char* ad;
  const char* dizin;
};

void PrintTo(const GuvenilmeyenDizin& d, std::ostream* os) { *os << d.ad; }

class KokSertifikalarGuvenilmeyen : public KokSertifikalarTest,
                                    public testing::WithParamInterface<GuvenilmeyenDizin> {};

// A hashed directory without the relay's CA, or a directory whose files are
// not looked up by hash (the bundle is read instead, and it lacks the test
// CA): the relay is not trusted.
TEST_P(KokSertifikalarGuvenilmeyen, KoksuzDizinleBaglanilmaz) {
  ::unsetenv("SSL_CERT_FILE");
  ::setenv("SSL_CERT_DIR", dizin(GetParam().dizin).c_str(), 1);
  auto sonuc = baglan();
  ASSERT_FALSE(sonuc);
  EXPECT_NE(sonuc.error().Metin().find("unable to get local issuer certificate"), std::string::npos)
      << sonuc.error().Metin();
}

INSTANTIATE_TEST_SUITE_P(Dizinler, KokSertifikalarGuvenilmeyen,
                         testing::Values(GuvenilmeyenDizin{"Yabanci", "yabanci"}, GuvenilmeyenDizin{"Duz", "duz"}),
                         [](const auto& bilgi) { return std::string(bilgi.param.ad); });

}  // namespace
