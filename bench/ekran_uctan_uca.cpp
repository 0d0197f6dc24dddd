// A screenshot end to end, as the operator waits for it: the development
// relay on loopback sends `komut` over wss, the real client and executor in
// this process capture a 3840x2160 Xvfb screen that shows the anchor kit's
// desktop, and the time runs until the relay has the `sonuc`. The first shot
// of the fresh process, then warm shots; for each, the stages (capture,
// conversion, single-colour test, scaling, PNG, base64, packing, and the rest:
// the WebSocket and TLS write and the relay's read), beside the kit's C
// pipeline timed in the same run on the same image (which does not capture).
//   ekran_uctan_uca DIR [REPS]   DIR holds the kit's desktop-3840x2160.rgba and results.tsv
// Exits 1 when a result is missing or its pixels are not the scaled desktop;
// missed targets are printed as "HEDEF TUTMADI".
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "baglanti/ekranli_oturum.h"
#include "capa_sonuclari.h"
#include "komut/ekran/ekran_isleme.h"
#include "komut/ekran/ekran_olcum.h"
#include "komut/goruntu_referans.h"
#include "protokol/anahtar_islemleri.h"
#include "protokol/mesaj.h"

namespace {

using Saat = std::chrono::steady_clock;

std::string capaDizini;
int tekrar = 7;
constexpr int kW = 3840, kH = 2160;
constexpr const char* kGirdi = "desktop-3840x2160";

void hedefKacti(const std::string& neden) { fmt::print("HEDEF TUTMADI: {}\n", neden); }

std::string girdiYolu() { return capaDizini + "/" + kGirdi + ".rgba"; }

std::optional<komut::Goruntu> masaustuYukle() {
  komut::Goruntu g;
  g.Alan = {0, 0, kW, kH};
  g.Piksel.resize(std::size_t{kW} * kH * 4);
  std::ifstream f(girdiYolu(), std::ios::binary);
  if (!f.read(reinterpret_cast<char*>(g.Piksel.data()), static_cast<std::streamsize>(g.Piksel.size()))) {
    return std::nullopt;
  }
  // The screen has no alpha: what is drawn comes back opaque.
  for (std::size_t i = 3; i < g.Piksel.size(); i += 4) g.Piksel[i] = 0xff;
  return g;
}

// Draws the desktop a band of rows at a time: the agent's first shot must
// meet the memory a fresh agent meets, not pages this process has just freed.
bool masaustuCiz(const ekrantest::SanalEkran& ekran) {
  std::ifstream f(girdiYolu(), std::ios::binary);
  constexpr int kBant = 64;
  for (int y = 0; y < kH; y += kBant) {
    komut::Goruntu bant;
    bant.Alan = {0, y, kW, std::min(kH, y + kBant)};
    bant.Piksel.resize(std::size_t{kW} * static_cast<std::size_t>(bant.Yukseklik()) * 4);
    if (!f.read(reinterpret_cast<char*>(bant.Piksel.data()), static_cast<std::streamsize>(bant.Piksel.size())) ||
        !ekrantest::Ciz(ekran, bant)) {
      return false;
    }
  }
  return true;
}

// The median TOTAL of the kit's C pipeline on the 4K desktop, in ms; 0 when absent.
double capaMs() {
  const auto m = bench::capalar(capaDizini);
  const auto c = m.find("c-stb-libpng");
  if (c == m.end() || !c->second.contains(kGirdi)) return 0;
  return c->second.at(kGirdi);
}

using bench::medyan;

struct Atis {
  double toplamMs = 0;  // komut sent to sonuc taken, at the relay
  double paketMs = 0;   // packing this sonuc again, the same bytes
  long sayfaHatasi = 0; // minor page faults of the whole process during the shot
  komut::EkranOlcumu olcum;
  double asamalarMs() const {
    double t = olcum.HazirlikBekleme.DuvarMs + olcum.Yakalama.DuvarMs + olcum.Donusum.DuvarMs +
               olcum.TekRenk.DuvarMs + olcum.Base64.DuvarMs;
    for (const auto& g : olcum.Gecisler) t += g.Olcek.DuvarMs + g.Filtre.DuvarMs + g.Deflate.DuvarMs;
    return t + paketMs;
  }
};

long sayfaHatasi() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return r.ru_minflt;
}

class UctanUca : public testyardim::EkranliOturum {
 protected:
  UctanUca() : EkranliOturum(ekrantest::SanalEkran::Baslat(ekrantest::EkranAyari(kW, kH))) {}

  // One screenshot of the primary display, timed from the relay's side.
  std::optional<Atis> atis(std::optional<komut::Goruntu>* geri = nullptr) {
    Atis a;
    komut::komutEkranOlcumu.store(&a.olcum);
    const long hata0 = sayfaHatasi();
    const auto bas = Saat::now();
    const auto gonderilen = EkranGoruntusuIste(1);
    gelistirme::OlayPtr o;
    while (!o && Saat::now() < bas + kSinir) {
      o = kuyruk->Bekle(std::chrono::duration_cast<std::chrono::milliseconds>(kSinir),
                        gelistirme::OturumdanOlan(gelistirme::OlayTuru::Sonuc, oturum));
    }
    a.toplamMs = std::chrono::duration<double, std::milli>(Saat::now() - bas).count();
    a.sayfaHatasi = sayfaHatasi() - hata0;
    komut::komutEkranOlcumu.store(nullptr);
    if (!o || !o->SonucMu() || !o->SonucMu()->Ok || gonderilen.size() != 1 ||
        o->SonucMu()->KomutID != *gonderilen.begin()) {
      ADD_FAILURE() << "no screenshot result" << (o && o->SonucMu() ? ": " + o->SonucMu()->Hata : "");
      return std::nullopt;
    }
    const auto p0 = Saat::now();
    auto paket = protokol::Paketle(o->SonucMu());
    a.paketMs = std::chrono::duration<double, std::milli>(Saat::now() - p0).count();
    EXPECT_TRUE(paket && paket->size() == o->Ham.size()) << "packing again gives another frame";
    if (geri != nullptr) {
      auto png = protokol::Base64Coz(o->SonucMu()->VeriB64);
      if (png) *geri = referans::pngCoz(*png);
    }
    return a;
  }
};

// A stage's wall time and page faults in one shot.
struct Olcu {
  double ms = 0;
  double hata = -1;  // -1: not counted for this stage
};

void tablo(const Atis& ilk, const std::vector<Atis>& sicak) {
  fmt::print("  {:<34} {:>9} {:>9} {:>11} {:>11}\n", "aşama (ms, duvar)", "ilk", "sıcak", "ilk hata", "sıcak hata");
  auto asama = [&](const char* ad, auto f) {
    std::vector<double> ms, hata;
    for (const auto& a : sicak) {
      ms.push_back(f(a).ms);
      hata.push_back(f(a).hata);
    }
    const Olcu i = f(ilk);
    if (i.hata < 0) {
      fmt::print("  {:<34} {:>9.2f} {:>9.2f}\n", ad, i.ms, medyan(ms));
    } else {
      fmt::print("  {:<34} {:>9.2f} {:>9.2f} {:>11.0f} {:>11.0f}\n", ad, i.ms, medyan(ms), i.hata, medyan(hata));
    }
  };
  auto kayit = [](komut::AsamaSuresi komut::EkranOlcumu::*s) {
    return [s](const Atis& a) { return Olcu{(a.olcum.*s).DuvarMs, static_cast<double>((a.olcum.*s).SayfaHatasi)}; };
  };
  auto gecis = [](komut::AsamaSuresi komut::GecisOlcumu::*s) {
    return [s](const Atis& a) {
      Olcu o{0, 0};
      for (const auto& g : a.olcum.Gecisler) {
        o.ms += (g.*s).DuvarMs;
        o.hata += static_cast<double>((g.*s).SayfaHatasi);
      }
      return o;
    };
  };
  asama("oturum açılışındaki hazırlığı bekleme", kayit(&komut::EkranOlcumu::HazirlikBekleme));
  asama("yakalama (X sunucusunun kopyası)", kayit(&komut::EkranOlcumu::Yakalama));
  asama("dönüşüm (BGRX → RGBA)", kayit(&komut::EkranOlcumu::Donusum));
  asama("tek renk", kayit(&komut::EkranOlcumu::TekRenk));
  asama("ölçek", gecis(&komut::GecisOlcumu::Olcek));
  asama("PNG filtre", gecis(&komut::GecisOlcumu::Filtre));
  asama("PNG deflate", gecis(&komut::GecisOlcumu::Deflate));
  asama("base64", kayit(&komut::EkranOlcumu::Base64));
  asama("paketleme (sonuc → JSON)", [](const Atis& a) { return Olcu{a.paketMs}; });
  asama("gönderim ve geri kalan", [](const Atis& a) { return Olcu{std::max(0.0, a.toplamMs - a.asamalarMs())}; });
  asama("uçtan uca", [](const Atis& a) { return Olcu{a.toplamMs, static_cast<double>(a.sayfaHatasi)}; });
}

TEST_F(UctanUca, EkranGoruntusuKomuttanSonuca) {
  ASSERT_TRUE(masaustuCiz(*ekran)) << girdiYolu() << " okunamadı ya da çizilemedi (önce çapa kiti çalışmalı)";
  ASSERT_TRUE(OturumAc());

  std::optional<komut::Goruntu> geri;
  const auto ilk = atis(&geri);
  ASSERT_TRUE(ilk);
  std::vector<Atis> sicak;
  for (int i = 0; i < tekrar; ++i) {
    auto a = atis();
    ASSERT_TRUE(a);
    sicak.push_back(std::move(*a));
  }
  // The pixels, once the timing is done.
  ASSERT_TRUE(geri) << "the result is not a PNG";
  EXPECT_EQ(geri->Genislik(), 1920);
  EXPECT_EQ(geri->Yukseklik(), 1080);
  const auto masaustu = masaustuYukle();
  ASSERT_TRUE(masaustu);
  EXPECT_EQ(referans::enBuyukFark(*geri, komut::olcekle(*masaustu, komut::kHedefGenislik)), 0)
      << "the screenshot is not the scaled desktop";

  fmt::print("uçtan uca ekran görüntüsü, {}x{} Xvfb, relay wss üzerinden; ilk: yeni süreçte, sıcak: {} atışın medyanı\n",
             kW, kH, tekrar);
  tablo(*ilk, sicak);
  std::vector<double> toplam;
  for (const auto& a : sicak) toplam.push_back(a.toplamMs);
  const double m = medyan(toplam);
  const double c = capaMs();
  if (c > 0) {
    fmt::print("  C boru hattı (stb+libpng, yakalamasız) {:.2f} ms: sıcak uçtan uca {:.2f}x hızlı (hedef 5x)\n", c,
               c / m);
    if (c / m < 5) hedefKacti("uçtan uca sıcak atış C boru hattının 5 katı hızlı değil");
  } else {
    hedefKacti("C boru hattının bu çalışmada sonucu yok");
  }
  fmt::print("  ilk atış / sıcak atış: {:.2f} (hedef ≤ 1.5)\n", ilk->toplamMs / m);
  if (ilk->toplamMs > 1.5 * m) hedefKacti("ilk atış sıcak atışın 1.5 katını aşıyor");
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "kullanım: ekran_uctan_uca DIZIN [TEKRAR]\n");
    return 2;
  }
  capaDizini = argv[1];
  if (argc > 2) tekrar = std::max(1, std::atoi(argv[2]));
  return RUN_ALL_TESTS();
}
