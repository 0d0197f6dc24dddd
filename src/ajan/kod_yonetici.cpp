#include "ajan/kod_yonetici.h"

#include <cstdio>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "protokol/metin_kurallari.h"
#include "temel/baglam_asio.h"

namespace ajan {

namespace asio = boost::asio;

namespace {

// Standard output, one flushed line at a time, so a reader on a pipe sees
// the code at once.
void standartCiktiyaYaz(std::string_view satir) {
  std::fwrite(satir.data(), 1, satir.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

kodYonetici::kodYonetici(asio::any_io_executor ex, std::shared_ptr<ui::Arayuz> arayuz_, bool konsol_,
                         std::shared_ptr<temel::Gunlukcu> log_, SatirYazici yazici_)
    : arayuz(std::move(arayuz_)),
      konsol(konsol_),
      log(std::move(log_)),
      yazici(yazici_ ? std::move(yazici_) : SatirYazici(standartCiktiyaYaz)),
      kanal(ex, kKodKuyruguBoyu),
      soruSaati(ex, asio::steady_timer::time_point::max()) {}

std::shared_ptr<kodYonetici> yeniKodYonetici(asio::any_io_executor ex, std::shared_ptr<ui::Arayuz> arayuz,
                                             bool konsol, std::shared_ptr<temel::Gunlukcu> log,
                                             kodYonetici::SatirYazici yazici) {
  return std::make_shared<kodYonetici>(std::move(ex), std::move(arayuz), konsol, std::move(log), std::move(yazici));
}

void kodYonetici::yaz(std::string satir) const {
  satir += '\n';
  yazici(satir);
}

void kodYonetici::sun(const std::string& kod) {
  // Only the dialog loop reads the queue; a full one simply loses this code.
  (void)kanal.try_send(boost::system::error_code{}, kod);
}

void kodYonetici::kodGeldi(const std::string& kod) {
  bool yedek = false;
  std::string neden;
  {
    std::lock_guard k(adKilit);
    sonKod = kod;
    yedek = yedekKonsol;
    neden = std::exchange(yedekNedeni, {});
  }
  if (!konsol && !neden.empty()) yaz(std::move(neden));
  if (konsol || yedek) yaz("Erişim kodu: " + protokol::KodBicimle(kod));
  sun(kod);
}

void kodYonetici::takmaAdGeldi(const std::string& ad) {
  {
    std::lock_guard k(adKilit);
    takmaAd = ad;
  }
  if (konsol && !ad.empty()) yaz("Takma ad: " + ad);
}

void kodYonetici::takmaAdSonuc(const protokol::TakmaAdSonuc& sonuc) {
  if (sonuc.Ok && sonuc.TakmaAd.empty()) {
    yaz("Takma ad silindi.");
  } else if (sonuc.Ok) {
    yaz("Takma ad kaydedildi: " + sonuc.TakmaAd + " — telefonda ID yerine bu adı söyleyebilirsiniz.");
  } else if (sonuc.Neden == "dolu") {
    yaz("Bu takma ad başka bir cihazda kayıtlı: " + sonuc.TakmaAd + " — farklı bir ad deneyin.");
  } else {
    yaz("Takma ad geçersiz (4-20 harf/rakam, boşluk ve işaret yok).");
  }
  log->Bilgi("takma ad sonucu", {{"ok", sonuc.Ok}, {"takma_ad", sonuc.TakmaAd}, {"neden", sonuc.Neden}});
  if (!sonuc.Ok) return;

  takmaAdGeldi(sonuc.TakmaAd);
  std::string kod;
  {
    std::lock_guard k(adKilit);
    kod = sonKod;
  }
  // An open window keeps its text; the new nickname shows when it opens next.
  if (!kod.empty()) sun(kod);
}

void kodYonetici::pencere(bool goster) {
  temel::IptalFn iptal;
  std::string kod;
  {
    std::lock_guard k(adKilit);
    iptal = pencereIptal;
    kod = sonKod;
  }
  if (goster) {
    if (!kod.empty()) sun(kod);
  } else if (iptal) {
    iptal();
  }
}

void kodYonetici::yenidenGoster() {
  temel::IptalFn iptal;
  std::string kod;
  {
    std::lock_guard k(adKilit);
    iptal = pencereIptal;
    kod = sonKod;
  }
  if (kod.empty()) return;
  // The loop takes this code as soon as the open window is gone, so the
  // window comes back in front instead of staying buried.
  sun(kod);
  if (iptal) iptal();
}

void kodYonetici::soru(bool acik) {
  temel::IptalFn iptal;
  {
    std::lock_guard k(adKilit);
    soruAcik = acik;
    if (acik) iptal = pencereIptal;
  }
  if (iptal) iptal();
  // The loop may be waiting for the answer: wake it on its own executor.
  if (!acik) asio::post(soruSaati.get_executor(), [ben = shared_from_this()] { ben->soruSaati.cancel(); });
}

asio::awaitable<bool> kodYonetici::soruBitsin(const temel::BaglamPtr& baglam) {
  for (;;) {
    {
      std::lock_guard k(adKilit);
      if (!soruAcik) co_return true;
    }
    soruSaati.expires_at(asio::steady_timer::time_point::max());
    auto beklendi = co_await temel::Sinirla(baglam, soruSaati.async_wait(asio::as_tuple(asio::use_awaitable)));
    if (!beklendi) co_return false;
  }
}

void kodYonetici::konsolaGec(std::string_view neden, const std::string& kod) {
  {
    std::lock_guard k(adKilit);
    if (yedekKonsol) return;
    yedekKonsol = true;
    // Without a code yet, the reason comes with the first one.
    if (kod.empty()) yedekNedeni = neden;
  }
  if (konsol || kod.empty()) return;  // with the console on, the code is there already
  yaz(std::string(neden));
  yaz("Erişim kodu: " + protokol::KodBicimle(kod));
}

std::string kodYonetici::gosterimMetni(const std::string& kod) {
  std::string ad;
  {
    std::lock_guard k(adKilit);
    ad = takmaAd;
  }
  std::string metin = protokol::KodBicimle(kod);
  if (!ad.empty()) metin += "\n\nTakma ad: " + ad;
  return metin;
}

void kodYonetici::baslat(temel::BaglamPtr baglam) {
  if (!arayuz || !arayuz->Kullanilabilir()) {
    std::string kod;
    {
      std::lock_guard k(adKilit);
      kod = sonKod;
    }
    konsolaGec(kDiyalogYokSatiri, kod);
    return;
  }
  std::call_once(baslatma, [&] {
    asio::co_spawn(kanal.get_executor(), dongu(shared_from_this(), std::move(baglam)), asio::detached);
  });
}

// `ben`, taken when the loop is started, keeps the record alive until it ends,
// also when the record's owner lets it go before the loop first runs.
asio::awaitable<void> kodYonetici::dongu(std::shared_ptr<kodYonetici> /*ben*/, temel::BaglamPtr baglam) {
  for (;;) {
    auto alinan = co_await temel::Sinirla(baglam, kanal.async_receive(asio::as_tuple(asio::use_awaitable)));
    if (!alinan) co_return;  // the run is over
    auto& [ec, kod] = *alinan;
    if (ec) co_return;
    // One window that asks something at a time: a question's answer comes first.
    if (!co_await soruBitsin(baglam)) co_return;

    auto [pencereBaglami, iptal] = temel::IptalIle(baglam);
    {
      std::lock_guard k(adKilit);
      pencereIptal = iptal;
    }
    auto sonuc = co_await arayuz->KodGoster(pencereBaglami, gosterimMetni(kod));
    {
      std::lock_guard k(adKilit);
      pencereIptal = nullptr;
    }
    iptal();

    if (!sonuc) {
      log->Uyari("kod penceresi gösterilemedi", {{"hata", sonuc.error()}});
      konsolaGec(kPencereYokSatiri, kod);
      continue;
    }
    if (*sonuc == ui::KodYeni) {
      // The new code arrives later through kodGeldi.
      if (istemci) istemci();
    } else if (*sonuc == ui::KodKapat) {
      log->Bilgi("kullanıcı kod penceresini kapattı; uygulama kapatılıyor");
      if (cikis) cikis();
      co_return;
    }
  }
}

}  // namespace ajan
