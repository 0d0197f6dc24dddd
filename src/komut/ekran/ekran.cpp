#include "komut/ekran/ekran.h"

#include <algorithm>
#include <chrono>
#include <expected>
#include <memory>

#include "komut/ayri_is.h"
#include "komut/ekran/ekran_isleme.h"
#include "komut/ekran/ekran_olcum.h"
#include "komut/sonuc.h"
#include "protokol/anahtar_islemleri.h"

namespace komut {
namespace {

namespace asio = boost::asio;

bool tumMu(const protokol::Komut& komut) {
  const auto it = komut.Parametreler.find("ekran");
  if (it == komut.Parametreler.end()) return false;
  const auto* metin = std::get_if<std::string>(&it->second.v);
  return metin != nullptr && *metin == "tum";
}

// A result message carries at most 16 displays and 12 MiB of base64, which
// holds 9 MiB of PNG.
constexpr int kEnCokEkran = 16;
constexpr std::size_t kEnBuyukPng = 12u * 1024 * 1024 / 4 * 3;
// A preparation takes a few tens of milliseconds; one held up by a stuck X
// server does not hold the shot longer than this (the shot then maps its own).
constexpr auto kHazirlikBekleme = std::chrono::seconds(2);

// The PNG of display p, or the result's failure code. The raw capture lives
// only in here, so one is held at a time and none while base64 is written.
std::expected<Png, std::string> ekranPng(EkranYakalayici& yakalayici, int p) {
  const auto goruntu = ekranYakala(yakalayici, p);
  if (!goruntu) return std::unexpected("ekran_alinamadi");
  bool tekRenk = false;
  {
    AsamaSayaci sayac(atisAsamasi(&EkranOlcumu::TekRenk));
    tekRenk = tekRenkMi(*goruntu);
  }
  if (tekRenk) return std::unexpected("ekran_kilitli");
  auto png = PngUret(&*goruntu, kHedefGenislik);
  // The budget lets an image of the minimum width through whatever its size;
  // one that would not fit a result message is a failure, not a lost result.
  if (!png || png->Bayt.size() > kEnBuyukPng) return std::unexpected("kodlama_hatasi");
  return std::move(*png);
}

}  // namespace

std::vector<protokol::Sonuc> ekranGoruntusuYap(const temel::BaglamPtr& baglam, const protokol::Komut& komut,
                                               EkranYakalayici& yakalayici) {
  std::vector<protokol::Sonuc> sonuclar;
  const int n = yakalayici.EkranAdet();
  if (n < 1) {
    // A server that was reached but did not answer in time is a failed capture, not a missing display.
    sonuclar.push_back(hata(temel(komut), n < 0 ? "ekran_alinamadi" : "desteklenmiyor"));
    return sonuclar;
  }
  const int adet = tumMu(komut) ? std::min(n, kEnCokEkran) : 1;
  for (int p = 0; p < adet; ++p) {
    if (baglam->Bitti()) break;
    protokol::Sonuc s = temel(komut);
    s.EkranNo = p + 1;
    s.EkranSayisi = adet;
    auto png = ekranPng(yakalayici, p);
    if (!png) {
      sonuclar.push_back(hata(std::move(s), png.error()));
      continue;
    }
    s.Ok = true;
    {
      AsamaSayaci sayac(atisAsamasi(&EkranOlcumu::Base64));
      s.VeriB64 = protokol::Base64Kodla(png->Bayt);
    }
    s.Alanlar["genislik"] = std::int64_t{png->Genislik};
    s.Alanlar["yukseklik"] = std::int64_t{png->Yukseklik};
    sonuclar.push_back(std::move(s));
  }
  if (sonuclar.empty()) sonuclar.push_back(hata(temel(komut), "ekran_alinamadi"));
  return sonuclar;
}

asio::awaitable<std::vector<protokol::Sonuc>> ekranGoruntusuCalistir(temel::BaglamPtr baglam,
                                                                     const protokol::Komut& komut,
                                                                     std::shared_ptr<SicakBellek> sicak,
                                                                     std::shared_ptr<AtisHazirligi> hazirlik) {
  // Capture and encoding block for tens of milliseconds, the portal for up to a
  // minute: never on the io thread, and never holding it. Once `baglam` ends
  // (the session or the agent does) the command ends at once; the facility
  // shuts its X or bus socket down, so the thread soon ends as well, and its
  // late result is dropped.
  protokol::Sonuc alinamadi = hata(temel(komut), "ekran_alinamadi");
  // One deadline for the whole command, however many displays and strips it
  // has: the facility's sockets are shut down when it passes.
  auto cift = temel::ZamanAsimiIle(baglam, kEkranKomutSiniri);
  baglam = cift.first;
  struct Bitir {
    temel::IptalFn f;
    ~Bitir() { f(); }
  } bitir{cift.second};
  // Named: a lambda temporary inside co_await is destroyed twice by GCC 12.
  auto is = [baglam, komut, sicak = std::move(sicak), hazirlik = std::move(hazirlik)] {
    if (etkinEkranOlcumu == nullptr) etkinEkranOlcumu = komutEkranOlcumu.load();
    if (hazirlik) {
      // Mapping the same memory beside the preparation would cost the faults twice.
      AsamaSayaci sayac(atisAsamasi(&EkranOlcumu::HazirlikBekleme));
      hazirlik->Bekle(kHazirlikBekleme);
    }
    auto yakalayici = VarsayilanYakalayici(baglam);
    return ekranGoruntusuYap(baglam, komut, *yakalayici);
  };
  auto sonuclar = co_await ayriCalistir(baglam, std::move(is));
  if (sonuclar) co_return std::move(*sonuclar);
  std::vector<protokol::Sonuc> yok;
  yok.push_back(std::move(alinamadi));
  co_return yok;
}

asio::awaitable<int> ekranSayisiCalistir(temel::BaglamPtr baglam) {
  auto is = [baglam] { return VarsayilanYakalayici(baglam)->EkranAdet(); };
  auto adet = co_await ayriCalistir(baglam, std::move(is));
  co_return adet.value_or(0);
}

}  // namespace komut
