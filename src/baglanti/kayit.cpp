// Registration on a fresh connection (announce the key, sign the relay's
// challenge, take the code) and the once-per-process nickname request.
#include <utility>

#include <boost/asio/this_coro.hpp>

#include "baglanti/istemci.h"
#include "baglanti/websocket.h"
#include "protokol/anahtar_islemleri.h"
#include "protokol/mesaj.h"
#include "protokol/metin_kurallari.h"

namespace baglanti {

namespace asio = boost::asio;
using temel::BaglamPtr;
using temel::Belki;
using temel::Hata;

namespace {

// One read of the handshake under its own 5 s deadline, cancelled on return.
struct SureliOkuma {
  BaglamPtr Baglam;
  temel::IptalFn Iptal;
  explicit SureliOkuma(const BaglamPtr& ust) { std::tie(Baglam, Iptal) = temel::ZamanAsimiIle(ust, kKayitZamanAsimi); }
  SureliOkuma(const SureliOkuma&) = delete;
  SureliOkuma& operator=(const SureliOkuma&) = delete;
  ~SureliOkuma() { Iptal(); }
};

}  // namespace

Hata Istemci::kayitHatasiCevir(const std::string& neden) {
  if (neden == "cakisma") return Hata(ErrKodCakismasi);
  if (neden == "guncelle") return Hata(ErrSurumGuncellenmeli);
  return Hata(fmt::format("baglanti: kayıt reddedildi: {}", neden));
}

// GCC 12 at -O1 and above inlines Asio's recycling frame allocator into this
// coroutine and then reports its operator delete as mismatched with the
// operator new it cannot see through (GCC bug 109224, a false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
asio::awaitable<Belki<std::unique_ptr<protokol::KayitOk>>> Istemci::kayitOl(BaglamPtr baglam, WebSocket& ws) {
  const anahtar::AnahtarlikPtr anahtarlik = yap.Anahtarlik;
  auto ozet = anahtarlik->KurulumAnahtariOzeti();
  if (!ozet) co_return temel::Sarf(std::move(ozet).error(), "baglanti: kurulum özeti");

  protokol::Kayit kayit;
  kayit.Proto = 1;
  kayit.Pubkey = anahtarlik->Pubkey();
  kayit.Platform = yap.Platform;
  kayit.Ad = yap.Ad;
  kayit.Surum = yap.Surum;
  kayit.Yetenekler = yap.Yetenekler;
  kayit.AnahtarOzeti = std::move(*ozet);
  kayit.UI = yap.UI;
  if (auto g = co_await yaz(baglam, ws, kayit); !g) co_return temel::Hatali(std::move(g).error());

  protokol::MesajPtr ilk;
  {
    SureliOkuma sure(baglam);
    auto m = co_await oku(sure.Baglam, ws);
    if (!m) co_return temel::Sarf(std::move(m).error(), "baglanti: meydan beklenirken");
    ilk = std::move(*m);
  }
  if (auto* red = dynamic_cast<const protokol::KayitHata*>(ilk.get())) co_return temel::Hatali(kayitHatasiCevir(red->Neden));
  const auto* meydan = dynamic_cast<const protokol::Meydan*>(ilk.get());
  if (!meydan) co_return temel::Hataf("baglanti: meydan yerine {} geldi", ilk->MesajTipi());

  auto nonce = protokol::NonceCoz(meydan->Nonce);
  if (!nonce) co_return temel::Sarf(std::move(nonce).error(), "baglanti: nonce");
  // The host always comes from our own address, never from the relay.
  auto host = protokol::RelayHost(yap.RelayURL);
  if (!host) co_return temel::Sarf(std::move(host).error(), "baglanti: relay host");
  const protokol::Bayt metin = protokol::MeydanMesaji(*nonce, *host, meydan->Zaman);
  auto imza = anahtarlik->Imzala(metin);
  if (!imza) co_return temel::Sarf(std::move(imza).error(), "baglanti: imzalama");

  protokol::Imza imzaMesaji;
  imzaMesaji.Imza = std::move(*imza);
  if (auto g = co_await yaz(baglam, ws, imzaMesaji); !g) co_return temel::Hatali(std::move(g).error());

  protokol::MesajPtr sonuc;
  {
    SureliOkuma sure(baglam);
    auto m = co_await oku(sure.Baglam, ws);
    if (!m) co_return temel::Sarf(std::move(m).error(), "baglanti: kayıt sonucu beklenirken");
    sonuc = std::move(*m);
  }
  if (auto* red = dynamic_cast<const protokol::KayitHata*>(sonuc.get())) co_return temel::Hatali(kayitHatasiCevir(red->Neden));
  if (dynamic_cast<const protokol::KayitOk*>(sonuc.get()) == nullptr)
    co_return temel::Hataf("baglanti: kayıt sonucu yerine {} geldi", sonuc->MesajTipi());
  co_return std::unique_ptr<protokol::KayitOk>(static_cast<protokol::KayitOk*>(sonuc.release()));
}
#pragma GCC diagnostic pop

asio::awaitable<Belki<>> Istemci::takmaAdIsteGerekiyorsa(BaglamPtr baglam, WebSocket& ws, std::string mevcut) {
  if (yap.TakmaAd.empty() && !yap.TakmaAdSil) co_return Belki<>{};
  bool dahaOnce = false;
  {
    std::lock_guard k(takmaAdKilit);
    dahaOnce = std::exchange(takmaAdGonderildi, true);
  }
  if (dahaOnce) co_return Belki<>{};

  // Deletion wins when both are asked for.
  const std::string istenen = yap.TakmaAdSil ? std::string() : yap.TakmaAd;
  if (auto n = protokol::TakmaAdNormalize(istenen); n && *n == mevcut) {
    log->Bilgi("takma ad zaten kayıtlı", {{"takma_ad", mevcut}});
    if (yap.TakmaAdSonuc) {
      protokol::TakmaAdSonuc sonuc;
      sonuc.Ok = true;
      sonuc.TakmaAd = mevcut;
      yap.TakmaAdSonuc(sonuc);
    }
    co_return Belki<>{};
  }

  log->Bilgi("takma ad isteği gönderiliyor", {{"silme", istenen.empty()}});
  protokol::TakmaAd istek;
  istek.TakmaAd = istenen;  // as configured: the relay normalises it
  co_return co_await yaz(baglam, ws, istek);
}

}  // namespace baglanti
