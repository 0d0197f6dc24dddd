#include "baglanti/test_sunucu.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ortak/test_ca.h"

namespace testyardim {

namespace {

TestSertifikalari hazirla(const testler::TestCa& ca) {
  TestSertifikalari s;
  s.Dizin = ca.Dizin();
  s.Ca = ca.Sertifika();
  s.Localhost = ca.Imzala(
      "localhost", {.OrtakAd = "localhost", .DnsAdlari = {"localhost"}, .IpAdresleri = {"127.0.0.1", "::1"}});
  s.BaskaAd =
      ca.Imzala("baska", {.OrtakAd = "baska.example", .DnsAdlari = {"baska.example"}, .IpAdresleri = {}});
  s.IpAdOlarak = ca.Imzala("ip-ad", {.OrtakAd = "127.0.0.1", .DnsAdlari = {"127.0.0.1"}, .IpAdresleri = {}});
  s.KendindenImzali = ca.Yaz(
      "kendinden",
      ca.Uret({.OrtakAd = "localhost", .DnsAdlari = {"localhost"}, .IpAdresleri = {"127.0.0.1"}}, nullptr));
  ca.Guven();
  return s;
}

}  // namespace

const TestSertifikalari& TestSertifikalari::Hazirla() {
  static const testler::TestCa ca("uzak-destek test CA");
  static const TestSertifikalari s = hazirla(ca);
  return s;
}

std::unique_ptr<gelistirme::WsSunucu> SunucuBaslat(const gelistirme::PemDosyalari* sertifika,
                                                   gelistirme::Isleyici isleyici) {
  gelistirme::SunucuAyari ayar;
  if (sertifika) {
    ayar.Sertifika = sertifika->Sertifika;
    ayar.Anahtar = sertifika->Anahtar;
  }
  auto sunucu = gelistirme::WsSunucu::Baslat(ayar, std::move(isleyici));
  if (!sunucu) {
    ADD_FAILURE() << sunucu.error().Metin();
    return nullptr;
  }
  return std::move(*sunucu);
}

SessizSunucu::SessizSunucu()
    : kabul_(io_, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)) {}

std::uint16_t SessizSunucu::Port() const { return kabul_.local_endpoint().port(); }

void Olaylar::Ekle(std::string olay) {
  {
    std::lock_guard k(kilit_);
    olaylar_.push_back(std::move(olay));
  }
  degisti_.notify_all();
}

bool Olaylar::Bekle(const std::string& olay, std::chrono::milliseconds sinir) {
  std::unique_lock k(kilit_);
  return degisti_.wait_for(k, sinir, [&] { return std::find(olaylar_.begin(), olaylar_.end(), olay) != olaylar_.end(); });
}

std::vector<std::string> Olaylar::Hepsi() const {
  std::lock_guard k(kilit_);
  return olaylar_;
}

std::uint16_t BosPort() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor a(io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
  return a.local_endpoint().port();
}

}  // namespace testyardim
