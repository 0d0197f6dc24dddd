#include "web_sertifikalari.h"

#include <cstdlib>
#include <system_error>

#include <gtest/gtest.h>

namespace komuttest {

namespace {

using gelistirme::PemCifti;
using gelistirme::SertifikaIstegi;

PemCifti uret(const SertifikaIstegi& istek, const PemCifti* imzalayan) {
  auto cift = gelistirme::SertifikaUret(istek, imzalayan);
  if (!cift) {
    ADD_FAILURE() << cift.error().Metin();
    std::abort();
  }
  return *cift;
}

gelistirme::PemDosyalari yaz(const std::filesystem::path& dizin, const std::string& ad, const PemCifti& cift) {
  auto d = gelistirme::PemYaz(dizin, ad, cift);
  if (!d) {
    ADD_FAILURE() << d.error().Metin();
    std::abort();
  }
  return *d;
}

struct DizinSilici {
  std::filesystem::path dizin;
  ~DizinSilici() {
    std::error_code yoksay;
    if (!dizin.empty()) std::filesystem::remove_all(dizin, yoksay);
  }
};

WebSertifikalari hazirla() {
  std::string sablon = (std::filesystem::temp_directory_path() / "web-sertifika-XXXXXX").string();
  if (!::mkdtemp(sablon.data())) std::abort();
  WebSertifikalari s;
  s.Dizin = sablon;
  const auto ca = uret({.OrtakAd = "uzak-destek web test CA", .DnsAdlari = {}, .IpAdresleri = {}, .Ca = true}, nullptr);
  s.Ca = yaz(s.Dizin, "ca", ca).Sertifika;
  const auto site = [](std::vector<std::string> adlar) {
    return SertifikaIstegi{.OrtakAd = adlar.front(), .DnsAdlari = adlar, .IpAdresleri = {}};
  };
  s.Site = yaz(s.Dizin, "site", uret(site({"site.test", "alti.test"}), &ca));
  const auto ara = uret({.OrtakAd = "uzak-destek ara CA", .DnsAdlari = {}, .IpAdresleri = {}, .Ca = true}, &ca);
  auto araYaprak = uret(site({"site.test"}), &ara);
  araYaprak.Sertifika += ara.Sertifika;
  s.AraSertifikali = yaz(s.Dizin, "ara", araYaprak);
  s.Joker = yaz(s.Dizin, "joker", uret(site({"*.joker.test"}), &ca));
  s.IpSan = yaz(s.Dizin, "ip", uret({.OrtakAd = "ip", .DnsAdlari = {}, .IpAdresleri = {"198.51.100.1"}}, &ca));
  s.BaskaAd = yaz(s.Dizin, "baska", uret(site({"baska.test"}), &ca));
  auto dolmus = site({"site.test"});
  dolmus.Gecerlilik = std::chrono::hours(24 * 30);
  dolmus.Kaydirma = -std::chrono::hours(24 * 60);
  s.SuresiDolmus = yaz(s.Dizin, "dolmus", uret(dolmus, &ca));
  auto yeni = site({"site.test"});
  yeni.Gecerlilik = std::chrono::hours(24);
  yeni.Kaydirma = -std::chrono::hours(30);
  s.YeniDolmus = yaz(s.Dizin, "yeni-dolmus", uret(yeni, &ca));
  s.KendindenImzali = yaz(s.Dizin, "kendinden", uret(site({"site.test"}), nullptr));
  s.YalnizCn = yaz(s.Dizin, "cn", uret({.OrtakAd = "site.test", .DnsAdlari = {}, .IpAdresleri = {}}, &ca));
  ::setenv("SSL_CERT_FILE", s.Ca.c_str(), 1);
  ::unsetenv("SSL_CERT_DIR");
  return s;
}

}  // namespace

const WebSertifikalari& WebSertifikalari::Hazirla() {
  static const WebSertifikalari s = hazirla();
  static const DizinSilici silici{s.Dizin};
  return s;
}

}  // namespace komuttest
