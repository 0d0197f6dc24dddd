#include "baglanti/test_sunucu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace testyardim {

namespace {

gelistirme::PemDosyalari yaz(const std::filesystem::path& dizin, const std::string& ad,
                             const gelistirme::SertifikaIstegi& istek, const gelistirme::PemCifti* imzalayan,
                             gelistirme::PemCifti* cikti = nullptr) {
  auto cift = gelistirme::SertifikaUret(istek, imzalayan);
  if (!cift) {
    ADD_FAILURE() << cift.error().Metin();
    std::abort();
  }
  auto dosyalar = gelistirme::PemYaz(dizin, ad, *cift);
  if (!dosyalar) {
    ADD_FAILURE() << dosyalar.error().Metin();
    std::abort();
  }
  if (cikti) *cikti = *cift;
  return *dosyalar;
}

// Removes the directory when the process ends.
struct DizinSilici {
  std::filesystem::path dizin;
  ~DizinSilici() {
    std::error_code yoksay;
    if (!dizin.empty()) std::filesystem::remove_all(dizin, yoksay);
  }
};

TestSertifikalari hazirla() {
  std::string sablon = (std::filesystem::temp_directory_path() / "baglanti-test-XXXXXX").string();
  if (!::mkdtemp(sablon.data())) std::abort();
  TestSertifikalari s;
  s.Dizin = sablon;

  gelistirme::PemCifti ca;
  s.Ca = yaz(s.Dizin, "ca", {.OrtakAd = "uzak-destek test CA", .DnsAdlari = {}, .IpAdresleri = {}, .Ca = true}, nullptr, &ca).Sertifika;
  s.Localhost = yaz(s.Dizin, "localhost",
                    {.OrtakAd = "localhost", .DnsAdlari = {"localhost"}, .IpAdresleri = {"127.0.0.1", "::1"}}, &ca);
  s.BaskaAd = yaz(s.Dizin, "baska", {.OrtakAd = "baska.example", .DnsAdlari = {"baska.example"}, .IpAdresleri = {}}, &ca);
  s.IpAdOlarak = yaz(s.Dizin, "ip-ad", {.OrtakAd = "127.0.0.1", .DnsAdlari = {"127.0.0.1"}, .IpAdresleri = {}}, &ca);
  s.KendindenImzali = yaz(s.Dizin, "kendinden",
                          {.OrtakAd = "localhost", .DnsAdlari = {"localhost"}, .IpAdresleri = {"127.0.0.1"}}, nullptr);
  ::setenv("SSL_CERT_FILE", s.Ca.c_str(), 1);
  ::unsetenv("SSL_CERT_DIR");
  return s;
}

}  // namespace

const TestSertifikalari& TestSertifikalari::Hazirla() {
  static const TestSertifikalari s = hazirla();
  static const DizinSilici silici{s.Dizin};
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
