#include "baglanti/istemci.h"

#include <cstdlib>
#include <utility>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "baglanti/gecikme.h"
#include "temel/sonunda.h"
#include "baglanti/websocket.h"
#include "protokol/anahtar_islemleri.h"
#include "protokol/mesaj.h"
#include "protokol/metin_kurallari.h"
#include "temel/baglam_asio.h"

namespace baglanti {

namespace asio = boost::asio;
using temel::BaglamPtr;
using temel::Belki;
using temel::Hata;

namespace {

std::shared_ptr<temel::Gunlukcu> varsayilanGunlukcu() {
  static const auto gunlukcu = std::make_shared<temel::Gunlukcu>();
  return gunlukcu;
}

std::mt19937_64 tohumlanmisUretec() {
  std::random_device kaynak;
  std::seed_seq tohum{kaynak(), kaynak(), kaynak(), kaynak()};
  return std::mt19937_64(tohum);
}

asio::awaitable<void> zamanlayiciBekle(asio::steady_timer& saat) {
  boost::system::error_code yoksay;
  co_await saat.async_wait(asio::redirect_error(asio::use_awaitable, yoksay));
}

}  // namespace

std::shared_ptr<Istemci> Istemci::Yeni(Yapilandirma yap) {
  return std::make_shared<Istemci>(Gizli{}, std::move(yap));
}

Istemci::Istemci(Gizli, Yapilandirma y)
    : yap(std::move(y)), log(yap.Gunlukcu ? yap.Gunlukcu : varsayilanGunlukcu()), rastgele(tohumlanmisUretec()) {
  // Tests shorten the renewal period of sessions through the environment.
  if (const char* ms = std::getenv(kYenilemeOrtamDegiskeni); ms != nullptr && *ms != '\0') {
    char* son = nullptr;
    const long long n = std::strtoll(ms, &son, 10);
    if (son != nullptr && *son == '\0' && n > 0) yenilemeAraligi = std::chrono::milliseconds(n);
  }
}

Istemci::~Istemci() = default;

asio::awaitable<Belki<>> Istemci::Calistir(BaglamPtr baglam) {
  auto tut = shared_from_this();
  if (!yap.Anahtarlik) co_return temel::Hatali("baglanti: anahtarlık verilmedi");
  yurutucuEx = co_await asio::this_coro::executor;

  std::chrono::nanoseconds d = kIlkGecikme;
  int cakismalar = 0;  // code collisions in a row
  for (;;) {
    if (auto h = baglam->Hatasi()) co_return temel::Hatali(*h);
    anahtarYenileGerekiyorsa();
    Belki<> e = co_await birKez(baglam);
    cakismalar = !e && e.error().Is(ErrKodCakismasi) ? cakismalar + 1 : 0;

    bool yenile = false;
    {
      std::lock_guard k(yenileKilit);
      yenile = yenilenecek;
    }
    // Our own drops (a new code, the end of the run) reconnect at once, quietly.
    if (e || e.error().Is(temel::ErrIptal) || yenile) {
      if (auto h = baglam->Hatasi()) co_return temel::Hatali(*h);
      d = kIlkGecikme;
      continue;
    }
    if (e.error().Is(ErrSurumGuncellenmeli)) co_return temel::Hatali(ErrSurumGuncellenmeli);
    if (e.error().Is(ErrKodCakismasi)) {
      anahtariYenile("çakışmada anahtar yenilenemedi");
      // A relay that refuses every fresh key would otherwise drive a tight
      // loop of connections and key writes: only the first collision in a
      // row reconnects at once, the next ones wait like any failure.
      if (cakismalar == 1) {
        d = kIlkGecikme;
        continue;
      }
    }
    log->Uyari("bağlantı koptu, yeniden denenecek", {{"hata", e.error()}, {"bekleme", beklemeMetni(d)}});
    if (!co_await bekle(baglam, d)) co_return temel::Hatali(*baglam->Hatasi());
    d = sonrakiGeciken(d);
  }
}

asio::awaitable<bool> Istemci::bekle(BaglamPtr baglam, std::chrono::nanoseconds sure) {
  asio::steady_timer saat(co_await asio::this_coro::executor, sure);
  auto sonuc = co_await temel::Sinirla(baglam, zamanlayiciBekle(saat));
  saat.cancel();
  co_return sonuc.has_value();
}

std::chrono::nanoseconds Istemci::sonrakiGeciken(std::chrono::nanoseconds d) {
  return baglanti::sonrakiGeciken(d, rastgele);
}

void Istemci::anahtarYenileGerekiyorsa() {
  bool gerek = false;
  {
    std::lock_guard k(yenileKilit);
    gerek = std::exchange(yenilenecek, false);
  }
  if (gerek) anahtariYenile("yeni kod için anahtar yenilenemedi");
}

// A new key pair on disk, then the record loaded again from there. A failed
// reload keeps the old record: nothing better is at hand.
void Istemci::anahtariYenile(std::string_view hataMesaji) {
  const std::string dizin = yap.Anahtarlik->Dizin;
  if (auto yeni = anahtar::Yenile(dizin); !yeni) {
    log->Hatali(hataMesaji, {{"hata", yeni.error()}});
    return;
  }
  if (auto yuklenen = anahtar::Yukle(dizin)) yap.Anahtarlik = std::move(*yuklenen);
}

asio::awaitable<Belki<>> Istemci::birKez(BaglamPtr baglam) {
  std::shared_ptr<WebSocket> ws;
  {
    auto [dialBaglam, dialIptal] = temel::ZamanAsimiIle(baglam, kDialZamanAsimi);
    auto baglanan = co_await WebSocket::Bagla(dialBaglam, yap.RelayURL);
    dialIptal();
    if (!baglanan) co_return temel::Hatali(std::move(baglanan).error());  // already "baglanti: dial: …"
    ws = std::move(*baglanan);
  }
  temel::Sonunda kapat([ws] { ws->HemenKapat(); });
  ws->OkumaSiniriKoy(kOkumaSiniri);

  auto [bagBaglam, bagIptal] = temel::IptalIle(baglam);
  bool yeniKodBekliyor = false;
  {
    std::lock_guard k(yenileKilit);
    baglantiIptal = bagIptal;
    yeniKodBekliyor = yenilenecek;
  }
  temel::Sonunda birak([this, iptal = bagIptal] {
    {
      std::lock_guard k(yenileKilit);
      baglantiIptal = nullptr;
    }
    iptal();
  });
  // A new code asked for while dialling: this connection would register the
  // old key, so give it up and let Calistir renew the key at once.
  if (yeniKodBekliyor) co_return temel::Hatali(temel::ErrIptal);

  auto kayit = co_await kayitOl(bagBaglam, *ws);
  if (!kayit) co_return temel::Hatali(std::move(kayit).error());
  const protokol::KayitOk& ok = **kayit;

  log->Bilgi("kayıt başarılı", {{"kod", protokol::KodMaskele(ok.Kod)},
                                 {"takma_ad", ok.TakmaAd},
                                 {"parmak_izi", protokol::ParmakIzi(yap.Anahtarlik->Pubkey())}});
  // The nickname first: a code window opened for this code shows both.
  if (yap.TakmaAdGeldi) yap.TakmaAdGeldi(ok.TakmaAd);
  if (yap.KodGeldi) yap.KodGeldi(ok.Kod);

  if (auto t = co_await takmaAdIsteGerekiyorsa(bagBaglam, *ws, ok.TakmaAd); !t)
    co_return temel::Hatali(std::move(t).error());
  co_return co_await oturumDongusu(bagBaglam, ws);
}

asio::awaitable<Belki<>> Istemci::yaz(BaglamPtr baglam, WebSocket& ws, const protokol::Mesaj& mesaj,
                                      BaglamPtr oturumBaglami) {
  if (oturumBaglami && oturumBaglami->Bitti()) co_return temel::Hatali(ErrOturumBitti);
  auto paket = protokol::Paketle(&mesaj);
  if (!paket) co_return temel::Sarf(std::move(paket).error(), "baglanti: paketleme");

  // The deadline covers the wait for the lock as well as the write.
  auto [yazBaglam, yazIptal] = temel::ZamanAsimiIle(baglam, kYazmaZamanAsimi);
  auto alindi = co_await yazKilit.Al(yazBaglam);
  if (!alindi) {
    yazIptal();
    co_return temel::Sarf(std::move(alindi).error(), "baglanti: yazma");
  }
  if (oturumBaglami && oturumBaglami->Bitti()) {
    yazIptal();
    co_return temel::Hatali(ErrOturumBitti);
  }
  const std::size_t bayt = paket->size();
  auto yazildi = co_await ws.MetinYaz(yazBaglam, std::move(*paket));
  alindi->Birak();
  yazIptal();
  if (!yazildi) co_return temel::Hatali(std::move(yazildi).error());  // already "baglanti: yazma: …"
  if (yap.Gozlemci) yap.Gozlemci->Gonderildi(mesaj, bayt);
  co_return Belki<>{};
}

asio::awaitable<Belki<protokol::MesajPtr>> Istemci::oku(BaglamPtr baglam, WebSocket& ws) {
  auto cerceve = co_await ws.Oku(baglam);
  if (!cerceve) co_return temel::Hatali(std::move(cerceve).error());
  if (cerceve->Tip != CerceveTipi::Metin)
    co_return temel::Hataf("baglanti: beklenmeyen çerçeve tipi: {}", CerceveTipiAdi(cerceve->Tip));
  auto mesaj = protokol::Coz(cerceve->Veri);
  if (!mesaj) co_return temel::Sarf(std::move(mesaj).error(), "baglanti: çözme");
  co_return std::move(*mesaj);
}

void Istemci::YeniKodIste() {
  temel::IptalFn iptal;
  {
    std::lock_guard k(yenileKilit);
    yenilenecek = true;
    iptal = baglantiIptal;
  }
  // Returns at once: the ended session's window closes on a task of its own.
  if (auto pencere = oturumBitir(OturumSonu::YeniKod); pencere && yurutucuEx) gorevBaslat(*yurutucuEx, pencereKapat(std::move(pencere)));
  if (iptal) iptal();
}

}  // namespace baglanti
