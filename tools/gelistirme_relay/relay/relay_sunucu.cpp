#include "gelistirme_relay/relay/relay_sunucu.h"

#include <array>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>

#include <openssl/rand.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "gelistirme_relay/relay/imza_dogrulama.h"
#include "gelistirme_relay/relay/kayit_defteri.h"
#include "protokol/anahtar_islemleri.h"
#include "protokol/mesaj.h"
#include "protokol/metin_kurallari.h"

namespace gelistirme {

namespace asio = boost::asio;

namespace {

constexpr std::size_t kNonceBoyu = 32;
// One byte more than the agent accepts.
constexpr std::size_t kBuyukMesajBoyu = 16 * 1024 * 1024 + 1;

// UTC, to the second: "2026-09-23T18:56:00Z".
std::string simdi() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  std::array<char, 32> metin{};
  std::strftime(metin.data(), metin.size(), "%Y-%m-%dT%H:%M:%SZ", &tm);
  return metin.data();
}

std::int64_t no64(std::uint64_t no) { return static_cast<std::int64_t>(no); }

}  // namespace

struct RelaySunucu::Ic {
  RelayAyari ayar;
  std::shared_ptr<temel::Gunlukcu> log;
  KayitDefteri defter;
  OperatorMasasi masa;

  mutable std::mutex kilit;  // guards everything below but the server
  mutable std::condition_variable degisti;
  Davranis duran;
  std::deque<Davranis> sira;
  // The latest frames, only when the tests ask for them (AlinanSiniri);
  // `alindi` marks those taken by AlinanBekle.
  std::deque<Alinan> alinanlar;
  std::deque<bool> alindi;
  // The latest registrations (for tests), at most kTutulanKayit; their count ever.
  static constexpr std::size_t kTutulanKayit = 256;
  std::deque<KayitBilgisi> kayitlar;
  std::size_t kayitSayisi = 0;
  std::map<std::uint64_t, std::weak_ptr<SunucuBaglantisi>> kayitli;  // registered agents

  std::unique_ptr<WsSunucu> sunucu;  // last: its thread goes first

  Davranis davranisAl() {
    std::lock_guard k(kilit);
    if (sira.empty()) return duran;
    Davranis d = std::move(sira.front());
    sira.pop_front();
    return d;
  }

  // The result of reading one frame: the end of the connection, or a frame
  // that may or may not hold a valid message.
  struct Okunan {
    bool bitti = false;
    protokol::MesajPtr mesaj;
    std::string hata;
    std::string ham;
  };

  asio::awaitable<Okunan> oku(const BaglantiPtr& b) {
    auto gelen = co_await b->Oku();
    if (!gelen) {
      log->Bilgi("bağlantı kapandı", {{"baglanti", no64(b->No())}, {"hata", gelen.error()}});
      co_return Okunan{.bitti = true, .mesaj = nullptr, .hata = {}, .ham = {}};
    }
    if (ayar.AlinanSiniri > 0) {
      Alinan a{b->No(), gelen->Metin, "", gelen->Veri};
      if (auto zarf = protokol::ZarfCoz(gelen->Veri)) a.Tip = zarf->Tip;
      {
        std::lock_guard k(kilit);
        alinanlar.push_back(std::move(a));
        alindi.push_back(false);
        while (alinanlar.size() > ayar.AlinanSiniri) {
          alinanlar.pop_front();
          alindi.pop_front();
        }
      }
      degisti.notify_all();
    }
    if (!gelen->Metin) co_return Okunan{.bitti = false, .mesaj = nullptr, .hata = "ikili çerçeve", .ham = {}};
    auto mesaj = protokol::Coz(gelen->Veri);
    if (!mesaj) co_return Okunan{.bitti = false, .mesaj = nullptr, .hata = mesaj.error().Metin(), .ham = {}};
    co_return Okunan{.bitti = false, .mesaj = std::move(*mesaj), .hata = {}, .ham = std::move(gelen->Veri)};
  }

  asio::awaitable<bool> gonder(const BaglantiPtr& b, const protokol::Mesaj& m) {
    auto paket = protokol::Paketle(&m);
    if (!paket) {
      log->Hatali("mesaj paketlenemedi", {{"tip", std::string(m.MesajTipi())}, {"hata", paket.error()}});
      co_return false;
    }
    auto y = co_await b->Yaz(std::move(*paket));
    if (!y) log->Uyari("gönderilemedi", {{"baglanti", no64(b->No())}, {"hata", y.error()}});
    co_return y.has_value();
  }

  static asio::awaitable<void> bekle(std::chrono::milliseconds sure) {
    if (sure <= std::chrono::milliseconds::zero()) co_return;
    asio::steady_timer t(co_await asio::this_coro::executor, sure);
    co_await t.async_wait(asio::as_tuple(asio::use_awaitable));
  }

  // Reads and notes what the agent still sends until it goes.
  asio::awaitable<void> bosalt(const BaglantiPtr& b) {
    for (;;) {
      auto o = co_await oku(b);
      if (o.bitti) co_return;
      log->Bilgi("mesaj yok sayıldı", {{"baglanti", no64(b->No())}, {"tip", o.mesaj ? std::string(o.mesaj->MesajTipi()) : o.hata}});
    }
  }

  asio::awaitable<void> reddet(const BaglantiPtr& b, std::string neden, std::string url = {}) {
    log->Uyari("kayıt reddedildi", {{"baglanti", no64(b->No())}, {"neden", neden}});
    protokol::KayitHata h;
    h.Neden = std::move(neden);
    h.URL = std::move(url);
    if (co_await gonder(b, h)) co_await bosalt(b);
  }

  // Misbehaves as `d` says, in place of the proper answer.
  asio::awaitable<void> aksa(const BaglantiPtr& b, const Davranis& d, const std::string& pubkey) {
    const auto no = no64(b->No());
    switch (d.Ne) {
      case Aksaklik::Yok: co_return;
      case Aksaklik::Reddet: co_await reddet(b, d.Neden, d.URL); co_return;
      case Aksaklik::KayitOkGonder: {
        protokol::KayitOk ok;
        ok.Kod = defter.Kod(pubkey);
        ok.TakmaAd = defter.TakmaAd(pubkey);
        log->Bilgi("sırasız kayit_ok gönderiliyor", {{"baglanti", no}});
        if (co_await gonder(b, ok)) co_await bosalt(b);
        co_return;
      }
      case Aksaklik::IkiliCerceve:
        log->Bilgi("ikili çerçeve gönderiliyor", {{"baglanti", no}});
        if (co_await b->Yaz(std::string("\x00\x01\x02", 3), false)) co_await bosalt(b);
        co_return;
      case Aksaklik::BuyukMesaj:
        log->Bilgi("büyük mesaj gönderiliyor", {{"baglanti", no}, {"bayt", static_cast<std::int64_t>(kBuyukMesajBoyu)}});
        if (co_await b->Yaz(std::string(kBuyukMesajBoyu, 'x'))) co_await bosalt(b);
        co_return;
      case Aksaklik::BaglantiyiKes: log->Bilgi("bağlantı kesiliyor", {{"baglanti", no}}); co_return;
    }
  }

  asio::awaitable<void> takmaAdIsle(const BaglantiPtr& b, const std::string& pubkey, const protokol::TakmaAd& istek) {
    auto cevap = defter.TakmaAdIste(pubkey, istek.TakmaAd);
    log->Bilgi("takma ad isteği", {{"baglanti", no64(b->No())}, {"istenen", istek.TakmaAd}, {"ok", cevap.Ok},
                                    {"takma_ad", cevap.TakmaAd}, {"neden", cevap.Neden}});
    protokol::TakmaAdSonuc s;
    s.Ok = cevap.Ok;
    s.TakmaAd = cevap.TakmaAd;
    s.Neden = cevap.Neden;
    // The desk knows the new nickname before the agent can hear it.
    if (cevap.Ok) masa.TakmaAdKondu(b->No(), cevap.TakmaAd);
    co_await gonder(b, s);
  }

  // GCC 12 at -O1 and above inlines Asio's recycling frame allocator into this
  // coroutine and then reports its operator delete as mismatched with the
  // operator new it cannot see through (GCC bug 109224, a false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
  asio::awaitable<void> hizmet(BaglantiPtr b) {
    const auto no = no64(b->No());
    log->Bilgi("bağlantı açıldı", {{"baglanti", no}, {"yol", b->IstekHedefi()}});
    const Davranis d = davranisAl();
    // Until it has registered, a client may send only small frames, and only for a while.
    b->OkumaSiniriKoy(ayar.KayitOncesiOkumaSiniri);
    auto kayitOldu = std::make_shared<bool>(false);
    asio::steady_timer saat(co_await asio::this_coro::executor, ayar.KayitSiniri);
    saat.async_wait([zayif = std::weak_ptr<SunucuBaglantisi>(b), kayitOldu, this, no](boost::system::error_code ec) {
      if (ec || *kayitOldu) return;
      log->Uyari("kayıt süresinde bitmedi", {{"baglanti", no}});
      if (auto c = zayif.lock()) c->Kes();
    });

    auto ilk = co_await oku(b);
    if (ilk.bitti) co_return;
    auto* kayit = dynamic_cast<protokol::Kayit*>(ilk.mesaj.get());
    if (!kayit) {
      log->Uyari("kayıt beklenirken geçersiz mesaj",
                 {{"baglanti", no}, {"hata", ilk.mesaj ? std::string(ilk.mesaj->MesajTipi()) : ilk.hata}});
      co_await reddet(b, "gecersiz");
      co_return;
    }
    const std::string pubkey = kayit->Pubkey;
    log->Bilgi("kayıt isteği", {{"baglanti", no}, {"parmak_izi", protokol::ParmakIzi(pubkey)},
                                {"platform", kayit->Platform}, {"ad", kayit->Ad}, {"surum", kayit->Surum}, {"ui", kayit->UI}});

    co_await bekle(d.MeydanGecikmesi);
    if (d.Nerede == Asama::MeydanYerine && d.Ne != Aksaklik::Yok) {
      co_await aksa(b, d, pubkey);
      co_return;
    }

    protokol::Bayt nonce(kNonceBoyu);
    if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) {
      log->Hatali("nonce üretilemedi", {{"baglanti", no}});
      co_return;
    }
    protokol::Meydan meydan;
    meydan.Nonce = protokol::Base64Kodla(nonce);
    meydan.Zaman = simdi();
    if (!co_await gonder(b, meydan)) co_return;

    auto ikinci = co_await oku(b);
    if (ikinci.bitti) co_return;
    auto* imza = dynamic_cast<protokol::Imza*>(ikinci.mesaj.get());
    if (!imza) {
      log->Uyari("imza beklenirken geçersiz mesaj",
                 {{"baglanti", no}, {"hata", ikinci.mesaj ? std::string(ikinci.mesaj->MesajTipi()) : ikinci.hata}});
      co_await reddet(b, "gecersiz");
      co_return;
    }
    auto genel = protokol::PubkeyCoz(pubkey);
    auto imzaBaytlari = protokol::Base64Coz(imza->Imza);
    const auto metin = protokol::MeydanMesaji(nonce, ayar.Host, meydan.Zaman);
    if (!genel || !imzaBaytlari || !ImzaDogru(*genel, metin, *imzaBaytlari)) {
      log->Uyari("imza doğrulanamadı", {{"baglanti", no}, {"parmak_izi", protokol::ParmakIzi(pubkey)}, {"host", ayar.Host}});
      co_await reddet(b, "imza");
      co_return;
    }

    co_await bekle(d.SonucGecikmesi);
    if (d.Nerede == Asama::SonucYerine && d.Ne != Aksaklik::Yok) {
      co_await aksa(b, d, pubkey);
      co_return;
    }

    protokol::KayitOk ok;
    ok.Kod = defter.Kod(pubkey);
    if (ok.Kod.empty()) {
      log->Uyari("boş erişim kodu bulunamadı", {{"baglanti", no}});
      co_await reddet(b, "dolu");
      co_return;
    }
    ok.TakmaAd = defter.TakmaAd(pubkey);
    // Queued, not awaited: frames pushed once the registration shows go out after it.
    auto paket = protokol::Paketle(&ok);
    if (!paket) {
      log->Hatali("mesaj paketlenemedi", {{"tip", std::string(ok.MesajTipi())}, {"hata", paket.error()}});
      co_return;
    }
    b->Gonder(std::move(*paket));
    *kayitOldu = true;
    saat.cancel();
    b->Yerlesti();
    b->OkumaSiniriKoy(ayar.Sunucu.OkumaSiniri);
    masa.Kaydedildi(BagliAjan{.Baglanti = b->No(),
                              .Kod = ok.Kod,
                              .TakmaAd = ok.TakmaAd,
                              .ParmakIzi = protokol::ParmakIzi(pubkey),
                              .Ad = kayit->Ad,
                              .Platform = kayit->Platform,
                              .Surum = kayit->Surum,
                              .Yetenekler = kayit->Yetenekler.value_or(std::vector<std::string>{}),
                              .UI = kayit->UI},
                    b);
    {
      std::lock_guard k(kilit);
      kayitlar.push_back({b->No(), pubkey, ok.Kod, ok.TakmaAd});
      if (kayitlar.size() > kTutulanKayit) kayitlar.pop_front();
      ++kayitSayisi;
      kayitli[b->No()] = b;
    }
    degisti.notify_all();
    log->Bilgi("kayıt kabul edildi", {{"baglanti", no}, {"kod", protokol::KodMaskele(ok.Kod)}, {"takma_ad", ok.TakmaAd},
                                      {"parmak_izi", protokol::ParmakIzi(pubkey)}});

    defter.Baglandi(pubkey);
    for (;;) {
      auto o = co_await oku(b);
      if (o.bitti) break;
      if (auto* t = dynamic_cast<protokol::TakmaAd*>(o.mesaj.get())) {
        co_await takmaAdIsle(b, pubkey, *t);
      } else if (o.mesaj) {
        log->Bilgi("mesaj alındı", {{"baglanti", no}, {"tip", std::string(o.mesaj->MesajTipi())}});
        masa.MesajGeldi(b->No(), std::move(o.ham), std::move(o.mesaj));
      } else {
        log->Uyari("geçersiz mesaj alındı", {{"baglanti", no}, {"hata", o.hata}});
      }
    }
    {
      std::lock_guard k(kilit);
      kayitli.erase(b->No());
    }
    defter.Ayrildi(pubkey);
    masa.Ayrildi(b->No());
  }
#pragma GCC diagnostic pop

  bool herkeseGonder(std::string veri, bool metin) {
    std::vector<BaglantiPtr> alicilar;
    {
      std::lock_guard k(kilit);
      for (auto& [no, zayif] : kayitli)
        if (auto b = zayif.lock()) alicilar.push_back(std::move(b));
    }
    for (auto& b : alicilar) b->Gonder(veri, metin);
    return !alicilar.empty();
  }
};

temel::Belki<std::unique_ptr<RelaySunucu>> RelaySunucu::Baslat(RelayAyari ayar) {
  auto ic = std::make_unique<Ic>();
  ic->log = ayar.Gunlukcu ? ayar.Gunlukcu : std::make_shared<temel::Gunlukcu>();
  ic->ayar = std::move(ayar);
  Ic* p = ic.get();
  auto sunucuAyari = ic->ayar.Sunucu;
  if (!sunucuAyari.ElSikismaHatasi)
    sunucuAyari.ElSikismaHatasi = [p](const temel::Hata& h) { p->log->Uyari("el sıkışması başarısız", {{"hata", h}}); };
  auto sunucu = WsSunucu::Baslat(sunucuAyari, [p](BaglantiPtr b) { return p->hizmet(std::move(b)); });
  if (!sunucu) return temel::Hatali(std::move(sunucu).error());
  ic->sunucu = std::move(*sunucu);
  ic->log->Bilgi("relay dinliyor", {{"adres", ic->ayar.Sunucu.Adres}, {"port", static_cast<int>(ic->sunucu->Port())},
                                    {"tls", ic->sunucu->Tls()}, {"host", ic->ayar.Host}});
  return std::unique_ptr<RelaySunucu>(new RelaySunucu(std::move(ic)));
}

RelaySunucu::RelaySunucu(std::unique_ptr<Ic> ic) : ic_(std::move(ic)) {}

RelaySunucu::~RelaySunucu() { ic_->sunucu.reset(); }

std::uint16_t RelaySunucu::Port() const { return ic_->sunucu->Port(); }

std::string RelaySunucu::Adres(std::string_view yol) const {
  const std::string& h = ic_->ayar.Host;
  const bool ipv6 = h.find(':') != std::string::npos;
  return ic_->sunucu->Adres(ipv6 ? "[" + h + "]" : h, yol);
}

std::uint64_t RelaySunucu::BaglantiSayisi() const { return ic_->sunucu->BaglantiSayisi(); }

void RelaySunucu::DavranisKoy(Davranis d) {
  std::lock_guard k(ic_->kilit);
  ic_->duran = std::move(d);
}

void RelaySunucu::DavranisSirala(std::vector<Davranis> sira) {
  std::lock_guard k(ic_->kilit);
  ic_->sira.assign(std::make_move_iterator(sira.begin()), std::make_move_iterator(sira.end()));
}

bool RelaySunucu::Gonder(std::string metin) { return ic_->herkeseGonder(std::move(metin), true); }

bool RelaySunucu::IkiliGonder(std::string veri) { return ic_->herkeseGonder(std::move(veri), false); }

OperatorMasasi& RelaySunucu::Operator() { return ic_->masa; }

void RelaySunucu::HepsiniKes() { ic_->sunucu->HepsiniKes(); }

std::vector<Alinan> RelaySunucu::Alinanlar() const {
  std::lock_guard k(ic_->kilit);
  return {ic_->alinanlar.begin(), ic_->alinanlar.end()};
}

std::optional<Alinan> RelaySunucu::AlinanBekle(std::string_view tip, std::chrono::milliseconds sinir) {
  std::unique_lock k(ic_->kilit);
  std::optional<Alinan> bulunan;
  ic_->degisti.wait_for(k, sinir, [&] {
    for (std::size_t i = 0; i < ic_->alinanlar.size(); ++i) {
      if (!ic_->alindi[i] && ic_->alinanlar[i].Tip == tip) {
        ic_->alindi[i] = true;
        bulunan = ic_->alinanlar[i];
        return true;
      }
    }
    return false;
  });
  return bulunan;
}

std::vector<KayitBilgisi> RelaySunucu::Kayitlar() const {
  std::lock_guard k(ic_->kilit);
  return {ic_->kayitlar.begin(), ic_->kayitlar.end()};
}

bool RelaySunucu::KayitBekle(std::size_t n, std::chrono::milliseconds sinir) const {
  std::unique_lock k(ic_->kilit);
  return ic_->degisti.wait_for(k, sinir, [&] { return ic_->kayitSayisi >= n; });
}

}  // namespace gelistirme
