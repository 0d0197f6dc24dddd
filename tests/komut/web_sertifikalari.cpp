#include "web_sertifikalari.h"

#include <chrono>
#include <string>
#include <vector>

#include "ortak/test_ca.h"

namespace komuttest {

namespace {

using gelistirme::SertifikaIstegi;

SertifikaIstegi site(std::vector<std::string> adlar) {
  return SertifikaIstegi{.OrtakAd = adlar.front(), .DnsAdlari = adlar, .IpAdresleri = {}};
}

WebSertifikalari hazirla(const testler::TestCa& ca) {
  WebSertifikalari s;
  s.Dizin = ca.Dizin();
  s.Ca = ca.Sertifika();
  s.Site = ca.Imzala("site", site({"site.test", "alti.test"}));
  const auto ara =
      ca.Uret({.OrtakAd = "uzak-destek ara CA", .DnsAdlari = {}, .IpAdresleri = {}, .Ca = true}, &ca.Cift());
  auto araYaprak = ca.Uret(site({"site.test"}), &ara);
  araYaprak.Sertifika += ara.Sertifika;
  s.AraSertifikali = ca.Yaz("ara", araYaprak);
  s.Joker = ca.Imzala("joker", site({"*.joker.test"}));
  s.IpSan = ca.Imzala("ip", {.OrtakAd = "ip", .DnsAdlari = {}, .IpAdresleri = {"198.51.100.1"}});
  s.BaskaAd = ca.Imzala("baska", site({"baska.test"}));
  auto dolmus = site({"site.test"});
  dolmus.Gecerlilik = std::chrono::hours(24 * 30);
  dolmus.Kaydirma = -std::chrono::hours(24 * 60);
  s.SuresiDolmus = ca.Imzala("dolmus", dolmus);
  auto yeni = site({"site.test"});
  yeni.Gecerlilik = std::chrono::hours(24);
  yeni.Kaydirma = -std::chrono::hours(30);
  s.YeniDolmus = ca.Imzala("yeni-dolmus", yeni);
  s.KendindenImzali = ca.Yaz("kendinden", ca.Uret(site({"site.test"}), nullptr));
  s.YalnizCn = ca.Imzala("cn", {.OrtakAd = "site.test", .DnsAdlari = {}, .IpAdresleri = {}});
  ca.Guven();
  return s;
}

}  // namespace

const WebSertifikalari& WebSertifikalari::Hazirla() {
  static const testler::TestCa ca("uzak-destek web test CA");
  static const WebSertifikalari s = hazirla(ca);
  return s;
}

}  // namespace komuttest
