/*
 * Checks how a server certificate is matched against a host name and how a whole chain is judged
 * for a name at a given time. The certificates come as PEM files from WebSertifikalari; zincirOku
 * loads one into a vector whose first element is the leaf, and that vector goes to hostnameEslesir
 * or sertifikaDenetle. The time of judgement is an argument, so expiry can be tested without
 * touching the machine's clock.
 */
#include "komut/ag/sertifika_denetimi.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "komut/dosya_okuma.h"
#include "web_sertifikalari.h"

namespace {

using komut::X509Ptr;
using komuttest::WebSertifikalari;

// Every certificate of a PEM file, in order.
std::vector<X509Ptr> zincirOku(const std::filesystem::path& yol) {
  std::vector<X509Ptr> zincir;
  auto pem = komut::dosyaOku(yol.string(), 1 << 20);
  EXPECT_TRUE(pem.has_value()) << yol;
  // EXPECT_TRUE does not leave the function, so this return keeps the missing content from being
  // used. The caller gets an empty chain.
  if (!pem) return zincir;
  // The memory BIO reads the buffer in place without a copy, so `pem` has to outlive it.
  BIO* bio = BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size()));
  while (X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) zincir.emplace_back(x);
  BIO_free(bio);
  // The loop ends when PEM_read_bio_X509 finds no further certificate, which leaves an error in
  // OpenSSL's per-thread queue. Clearing it keeps later calls from reporting it as theirs.
  ERR_clear_error();
  return zincir;
}

class SertifikaDenetimi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { WebSertifikalari::Hazirla(); }
  const WebSertifikalari& s = WebSertifikalari::Hazirla();
};

TEST_F(SertifikaDenetimi, HostAdiEslesmesi) {
  const struct {
    std::filesystem::path sertifika;
    std::string host;
    bool eslesir;
  } durumlar[] = {
      {s.Site.Sertifika, "site.test", true},
      {s.Site.Sertifika, "site.test.", true},
      {s.Site.Sertifika, "SITE.Test", true},
      {s.Site.Sertifika, "alti.test", true},
      {s.Site.Sertifika, "site.test..", false},
      {s.Site.Sertifika, "x.site.test", false},
      {s.Site.Sertifika, "baska.test", false},
      {s.Site.Sertifika, "", false},
      {s.Joker.Sertifika, "a.joker.test", true},
      {s.Joker.Sertifika, "joker.test", false},
      {s.Joker.Sertifika, "b.a.joker.test", false},
      {s.IpSan.Sertifika, "198.51.100.1", true},
      {s.IpSan.Sertifika, "198.51.100.2", false},
      {s.Site.Sertifika, "198.51.100.1", false},
      {s.YalnizCn.Sertifika, "site.test", false},
  };
  for (const auto& d : durumlar) {
    auto zincir = zincirOku(d.sertifika);
    // Stops before zincir[0] would read past an empty vector.
    ASSERT_FALSE(zincir.empty());
    EXPECT_EQ(komut::hostnameEslesir(zincir[0].get(), d.host), d.eslesir) << d.sertifika << " " << d.host;
  }
  EXPECT_FALSE(komut::hostnameEslesir(nullptr, "site.test"));
}

TEST_F(SertifikaDenetimi, ZincirDegerlendirmesi) {
  const auto an = std::chrono::system_clock::now();
  const struct {
    const char* ad;
    std::filesystem::path sertifika;
    std::string host;
    bool gecerli, dolmus, adEslesir;
    // A range, because the whole days left depend on when `an` is read. The freshly expired row
    // has 0 days and yet counts as expired, so the day count cannot stand in for SuresiDolmus.
    std::int64_t gunEnAz, gunEnCok;
  } durumlar[] = {
      {"site", s.Site.Sertifika, "site.test", true, false, true, 29, 30},
      {"ara sertifikalı", s.AraSertifikali.Sertifika, "site.test", true, false, true, 29, 30},
      {"joker", s.Joker.Sertifika, "x.joker.test", true, false, true, 29, 30},
      {"joker kökte", s.Joker.Sertifika, "joker.test", false, false, false, 29, 30},
      {"ip", s.IpSan.Sertifika, "198.51.100.1", true, false, true, 29, 30},
      {"başka ad", s.BaskaAd.Sertifika, "site.test", false, false, false, 29, 30},
      {"süresi dolmuş", s.SuresiDolmus.Sertifika, "site.test", false, true, true, -30, -29},
      {"yeni dolmuş", s.YeniDolmus.Sertifika, "site.test", false, true, true, 0, 0},
      {"kendinden imzalı", s.KendindenImzali.Sertifika, "site.test", false, false, true, 29, 30},
      {"yalnız CN", s.YalnizCn.Sertifika, "site.test", false, false, false, 29, 30},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const auto b = komut::sertifikaDenetle(zincirOku(d.sertifika), d.host, an);
    EXPECT_TRUE(b.YaprakVar);
    EXPECT_EQ(b.Gecerli, d.gecerli);
    EXPECT_EQ(b.SuresiDolmus, d.dolmus);
    EXPECT_EQ(b.AdEslesir, d.adEslesir);
    EXPECT_GE(b.GunKaldi, d.gunEnAz);
    EXPECT_LE(b.GunKaldi, d.gunEnCok);
  }
  // The intermediate must come from the server: the leaf alone does not verify.
  auto yalnizYaprak = zincirOku(s.AraSertifikali.Sertifika);
  // Keeps the leaf and frees the rest of the chain.
  yalnizYaprak.resize(1);
  EXPECT_FALSE(komut::sertifikaDenetle(yalnizYaprak, "site.test", an).Gecerli);
  // The judgement's time decides, not the machine's: a clock 40 days ahead sees it expired.
  const auto ileri = komut::sertifikaDenetle(zincirOku(s.Site.Sertifika), "site.test", an + std::chrono::hours(24 * 40));
  // The same chain is valid at `an` with 29 to 30 days left, so 40 days is past its end.
  EXPECT_FALSE(ileri.Gecerli);
  EXPECT_TRUE(ileri.SuresiDolmus);
  EXPECT_FALSE(komut::sertifikaDenetle({}, "site.test", an).YaprakVar);
}

}  // namespace
