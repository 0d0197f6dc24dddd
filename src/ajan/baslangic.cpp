#include "ajan/baslangic.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "ajan/calisan_surum.h"
#include "ajan/calisma_baglami.h"
#include "ajan/cihaz_adi.h"
#include "ajan/derleme_sabitleri.h"
#include "ajan/kod_yonetici.h"
#include "ajan/ikinci_ornek.h"
#include "ajan/komut_satiri.h"
#include "ajan/kurulum.h"
#include "ajan/tek_ornek.h"
#include "ajan/yetenekler.h"
#include "anahtar/anahtarlik.h"
#include "anahtar/dizin.h"
#include "baglanti/istemci.h"
#include "gecmis/gecmis_yolu.h"
#include "gecmis/kaydedici.h"
#include "protokol/mesaj.h"
#include "ui/diyalog_arayuzu.h"

namespace ajan {

namespace asio = boost::asio;

namespace {

constexpr std::string_view kPlatform = "linux";

// True only for the bare distinguished error, not for one wrapping it.
bool kendisi(const temel::Hata& h, const temel::HataKimligi& kimlik) {
  return h.Neden() == nullptr && h.Is(kimlik);
}

temel::Hata istisnaHatasi(std::exception_ptr e) {
  try {
    std::rethrow_exception(std::move(e));
  } catch (const std::exception& x) {
    return temel::Hata(x.what());
  } catch (...) {
    return temel::Hata("bilinmeyen istisna");
  }
}

// Prepares the device key: load (or create), renew on request, store the
// installation key named on the command line. Logs a failure and returns nothing.
std::optional<anahtar::AnahtarlikPtr> anahtariHazirla(const temel::Gunlukcu& log, const std::string& dizin,
                                                      const Secenekler& s) {
  auto anahtarlik = anahtar::Yukle(dizin);
  if (!anahtarlik) {
    log.Hatali("anahtar yüklenemedi", {{"hata", anahtarlik.error()}});
    return std::nullopt;
  }
  if (s.yeniKod) {
    anahtarlik = anahtar::Yenile(dizin);
    if (!anahtarlik) {
      log.Hatali("anahtar yenilenemedi", {{"hata", anahtarlik.error()}});
      return std::nullopt;
    }
  }
  if (!s.anahtarDosya.empty()) {
    auto kurulumAnahtari = dosyadanAnahtar(s.anahtarDosya);
    if (!kurulumAnahtari) {
      log.Hatali("kurulum anahtarı okunamadı", {{"hata", kurulumAnahtari.error()}});
      return std::nullopt;
    }
    if (auto r = (*anahtarlik)->KurulumAnahtariKaydet(*kurulumAnahtari); !r) {
      log.Hatali("kurulum anahtarı kaydedilemedi", {{"hata", r.error()}});
      return std::nullopt;
    }
  }
  return *anahtarlik;
}

// Another agent holds the lock: wake it, tell what needs telling, and end.
int ikinciOrnek(const std::shared_ptr<temel::Gunlukcu>& log, const std::string& dizin) {
  auto uyandirma = tekOrnekUyandir(dizin);
  auto surumMetni = surumUyusmazligiMetni(dizin);
  asio::io_context io(1);
  asio::co_spawn(io,
                 ikinciOrnekBildir(std::make_shared<ui::DiyalogArayuzu>(), log, std::move(uyandirma),
                                   std::move(surumMetni)),
                 [](std::exception_ptr e) {
                   if (e) std::rethrow_exception(e);
                 });
  try {
    io.run();
  } catch (...) {
    log->Uyari("bilgi penceresi gösterilemedi", {{"hata", istisnaHatasi(std::current_exception())}});
  }
  return kCikisTamam;
}

}  // namespace

Bitis bitisTuru(const temel::Belki<>& sonuc) {
  if (sonuc || kendisi(sonuc.error(), temel::ErrIptal)) return Bitis::Normal;
  if (kendisi(sonuc.error(), baglanti::ErrSurumGuncellenmeli)) return Bitis::Guncelleme;
  return Bitis::Beklenmeyen;
}

int bitisiBildir(const temel::Gunlukcu& log, const temel::Belki<>& sonuc) {
  switch (bitisTuru(sonuc)) {
    case Bitis::Normal:
      log.Bilgi("kapatılıyor");
      return kCikisTamam;
    case Bitis::Guncelleme:
      log.Uyari("istemci güncellenmeli; kapatılıyor");
      return kCikisTamam;
    case Bitis::Beklenmeyen:
      break;
  }
  log.Hatali("beklenmeyen çıkış", {{"hata", sonuc.error()}});
  return kCikisHata;
}

int ajaniCalistir(const Secenekler& s) {
  const auto log = std::make_shared<temel::Gunlukcu>();

  const auto dizin = anahtar::VarsayilanDizin();
  if (!dizin) {
    log->Hatali("anahtar dizini belirlenemedi", {{"hata", dizin.error()}});
    return kCikisHata;
  }

  // A runtime directory that is not ours alone is not used for the lock.
  if (auto neden = calismaDiziniReddi(); !neden.empty()) {
    log->Uyari("XDG_RUNTIME_DIR kullanılmadı; kilit anahtar dizininde", {{"neden", neden}, {"dizin", *dizin}});
  }
  auto kilit = tekOrnekKilitle(*dizin);
  if (!kilit) {
    log->Hatali("tek örnek kilidi alınamadı", {{"hata", kilit.error()}});
    return kCikisHata;
  }
  if (kilit->mesgul) return ikinciOrnek(log, *dizin);
  // This agent holds the lock from here; a normal end releases it.
  calisanSurumYaz(*dizin);

  auto anahtarlik = anahtariHazirla(*log, *dizin, s);
  if (!anahtarlik) return kCikisHata;

  // The dialog answer is taken once and holds for the whole run.
  auto arayuz = std::make_shared<ui::DiyalogArayuzu>();
  const bool diyalogVar = arayuz->Kullanilabilir();
  auto yetenekler = yetenekleriBelirle(diyalogVar);
  log->Bilgi("başlatılıyor",
             {{"surum", kSurum}, {"platform", kPlatform}, {"ui", diyalogVar}, {"yetenekler", yetenekler}});

  // One io thread (this one) runs every task of the run.
  asio::io_context io(1);

  auto kod = yeniKodYonetici(io.get_executor(), arayuz, s.kod, log);

  baglanti::Yapilandirma yap;
  yap.RelayURL = s.relay;
  yap.Anahtarlik = std::move(*anahtarlik);
  yap.Arayuz = arayuz;
  yap.Platform = std::string(kPlatform);
  yap.Ad = cihazAdi();
  yap.Surum = std::string(kSurum);
  yap.Yetenekler = std::move(yetenekler);
  yap.UI = diyalogVar;
  yap.IcAgIzin = s.icAgIzin;
  yap.KodGeldi = [kod](const std::string& k) { kod->kodGeldi(k); };
  yap.KodPencere = [kod](bool goster) { kod->pencere(goster); };
  yap.SoruAcik = [kod](bool acik) { kod->soru(acik); };
  yap.Gunlukcu = log;
  yap.TakmaAd = s.takmaAd;
  yap.TakmaAdSil = s.takmaAdSil;
  yap.TakmaAdGeldi = [kod](const std::string& ad) { kod->takmaAdGeldi(ad); };
  yap.TakmaAdSonuc = [kod](const protokol::TakmaAdSonuc& r) { kod->takmaAdSonuc(r); };
  // Without a history directory the first event warns, once; the run goes on.
  yap.Gozlemci = std::make_shared<gecmis::Kaydedici>(gecmis::GecmisDizini().value_or(""), log);

  const auto istemci = baglanti::Istemci::Yeni(std::move(yap));
  kod->istemci = [zayif = std::weak_ptr<baglanti::Istemci>(istemci)] {
    if (auto i = zayif.lock()) i->YeniKodIste();
  };

  auto calisma = CalismaBaglami::Yeni(io);
  if (!calisma) {
    log->Hatali("sinyaller dinlenemiyor", {{"hata", calisma.error()}});
    return kCikisHata;
  }
  const std::shared_ptr<CalismaBaglami> durdurulacak = *calisma;
  kod->cikis = [durdurulacak] { durdurulacak->Durdur(); };

  kod->baslat(durdurulacak->Baglam());

  tekOrnekDinle(io.get_executor(), durdurulacak->Baglam(), *dizin, [kod] { kod->yenidenGoster(); }, log);

  std::optional<int> durum;
  asio::co_spawn(io, istemci->Calistir(durdurulacak->Baglam()),
                 [&](std::exception_ptr e, temel::Belki<> sonuc) {
                   if (e) sonuc = temel::Hatali(istisnaHatasi(std::move(e)));
                   durum = bitisiBildir(*log, sonuc);
                   // A normal end stops the signal handling and releases the lock; the
                   // other tasks are not waited for.
                   if (*durum == kCikisTamam) {
                     durdurulacak->Durdur();
                     kilit->birak();
                   }
                   io.stop();
                 });
  try {
    io.run();
  } catch (...) {
    // A task let a library exception out: nothing of the run can be trusted.
    log->Hatali("beklenmeyen çıkış", {{"hata", istisnaHatasi(std::current_exception())}});
    return kCikisHata;
  }
  if (!durum) {
    log->Hatali("beklenmeyen çıkış", {{"hata", temel::Hata("istemci görevi bitmeden durdu")}});
    return kCikisHata;
  }
  return *durum;
}

}  // namespace ajan
