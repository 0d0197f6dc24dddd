// The scripted relay: a relay peer in the test's process, a real WebSocket
// server (TLS with the test CA) that plays the registration side of the
// protocol by a script per connection, checks the agent's signature with its
// own nonce and the host it expects, and records everything the agent sent.
// A script may then play a session, over a connection whose kernel buffers
// it first makes narrow (dar_tampon.h). Shared by the relay-client tests and
// the session tests that need a relay misbehaving on cue.
#pragma once

#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "baglanti/test_sunucu.h"
#include "gelistirme_relay/relay/imza_dogrulama.h"
#include "ortak/dar_tampon.h"
#include "protokol/anahtar_islemleri.h"
#include "protokol/mesaj.h"

namespace testyardim {

// What the relay does on one connection after reading the agent's `kayit`.
enum class Oyun {
  Kabul,                // challenge, signature check, kayit_ok (kayit_hata "imza" for a bad signature)
  RedMeydanYerine,      // kayit_hata with Neden instead of the challenge
  RedImzadanSonra,      // challenge, then kayit_hata with Neden after the signature
  KayitOkMeydanYerine,  // kayit_ok instead of the challenge
  Sessiz,               // answers nothing
};

struct Betik {
  Oyun oyun = Oyun::Kabul;
  std::string neden{};                          // for the refusals
  std::chrono::milliseconds meydanGecikmesi{0};  // before the challenge
  std::chrono::milliseconds sonucGecikmesi{0};   // before the result
  std::string kod = "123456";
  std::string takmaAd{};                        // reported in kayit_ok
  // Both ends of the connection get narrow kernel buffers once kayit_ok has
  // gone out (TamponlariDaralt), so a large write lasts until the relay reads.
  bool darTampon = false;
  std::vector<gelistirme::Gelen> sonra{};       // sent after kayit_ok
  bool sonraKopar = false;                      // drop the connection after `sonra`
  // Plays the rest of the connection after `sonra`; the connection drops
  // when it returns. Empty: everything the agent sends is recorded.
  std::function<boost::asio::awaitable<void>(gelistirme::BaglantiPtr)> oturum{};
};

// One connection as the relay saw it.
struct Gorulen {
  std::uint64_t no = 0;
  std::chrono::steady_clock::time_point baslangic;
  std::string kayitHam{};             // the agent's first frame, byte for byte
  std::string pubkey{};               // from that kayit
  bool imzaGeldi = false;
  bool imzaGecerli = false;
  Tamponlar tamponlar{};              // with darTampon: both buffers as narrowed
  std::vector<std::string> sonraGelen{};  // text frames after the registration step
  bool kapandi = false;
};

// A message as the relay sends it (empty when it does not pack).
inline std::string Paket(const protokol::Mesaj& m) {
  auto p = protokol::Paketle(&m);
  return p ? *p : std::string();
}

// For a script's session: the next frame from the agent that decodes as a
// T; none when the connection ends first.
template <class T>
boost::asio::awaitable<std::optional<T>> MesajBekle(gelistirme::BaglantiPtr b) {
  for (;;) {
    auto gelen = co_await b->Oku();
    if (!gelen) co_return std::nullopt;
    if (auto m = protokol::Coz(gelen->Veri))
      if (auto* t = dynamic_cast<T*>(m->get())) co_return std::move(*t);
  }
}

// For a script's session: waits until `bayrak` is set (by the test's
// thread), looking every 2 ms, for at most two minutes.
inline boost::asio::awaitable<void> BayrakBekle(gelistirme::BaglantiPtr b, const std::atomic<bool>& bayrak) {
  boost::asio::steady_timer t(b->Yurutucu());
  const auto son = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!bayrak && std::chrono::steady_clock::now() < son) {
    t.expires_after(std::chrono::milliseconds(2));
    boost::system::error_code yoksay;
    co_await t.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, yoksay));
  }
}

class BetikliRelay {
 public:
  // Serves with `sertifika` (null: plain ws); connection n follows betikler[n-1],
  // the last one repeating. Signatures are checked against `beklenenHost`.
  BetikliRelay(const gelistirme::PemDosyalari* sertifika, std::vector<Betik> betikler,
               std::string beklenenHost = "localhost")
      : betikler_(std::move(betikler)), host_(std::move(beklenenHost)) {
    sunucu_ = SunucuBaslat(sertifika, [this](gelistirme::BaglantiPtr b) { return hizmet(std::move(b)); });
  }
  BetikliRelay(const BetikliRelay&) = delete;
  BetikliRelay& operator=(const BetikliRelay&) = delete;
  ~BetikliRelay() { sunucu_.reset(); }

  bool Hazir() const { return sunucu_ != nullptr; }
  std::string Adres(std::string_view host = "localhost") const { return sunucu_->Adres(host, "/uzak/ws"); }
  gelistirme::WsSunucu& Sunucu() { return *sunucu_; }

  std::vector<Gorulen> Baglantilar() const {
    std::lock_guard k(kilit_);
    return gorulen_;
  }
  // Waits until `kosul` holds for the connections seen, or `sinir` passed.
  bool Bekle(const std::function<bool(const std::vector<Gorulen>&)>& kosul, std::chrono::milliseconds sinir) {
    std::unique_lock k(kilit_);
    return degisti_.wait_for(k, sinir, [&] { return kosul(gorulen_); });
  }

 private:
  template <class F>
  void degistir(std::size_t i, F f) {
    {
      std::lock_guard k(kilit_);
      f(gorulen_[i]);
    }
    degisti_.notify_all();
  }

  static boost::asio::awaitable<void> uyu(gelistirme::BaglantiPtr b, std::chrono::milliseconds sure) {
    if (sure.count() == 0) co_return;
    boost::asio::steady_timer t(b->Yurutucu(), sure);
    boost::system::error_code yoksay;
    co_await t.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, yoksay));
  }

  static bool imzaDogru(const std::string& pubkey, const protokol::Bayt& metin, const std::string& imzaB64) {
    auto genel = protokol::PubkeyCoz(pubkey);
    auto imza = protokol::Base64Coz(imzaB64);
    return genel && imza && gelistirme::ImzaDogru(*genel, metin, *imza);
  }

  boost::asio::awaitable<void> hizmet(gelistirme::BaglantiPtr b) {
    std::size_t i = 0;
    Betik betik;
    {
      std::lock_guard k(kilit_);
      i = gorulen_.size();
      betik = betikler_[std::min(i, betikler_.size() - 1)];
      gorulen_.push_back(Gorulen{.no = b->No(), .baslangic = std::chrono::steady_clock::now()});
    }
    degisti_.notify_all();
    co_await oyna(b, i, betik);
    degistir(i, [](Gorulen& g) { g.kapandi = true; });
  }

  boost::asio::awaitable<void> oyna(gelistirme::BaglantiPtr b, std::size_t i, const Betik& betik) {
    auto ilk = co_await b->Oku();
    if (!ilk) co_return;
    std::string pubkey;
    if (auto m = protokol::Coz(ilk->Veri))
      if (auto* kayit = dynamic_cast<protokol::Kayit*>(m->get())) pubkey = kayit->Pubkey;
    degistir(i, [&](Gorulen& g) {
      g.kayitHam = ilk->Veri;
      g.pubkey = pubkey;
    });

    if (betik.oyun == Oyun::RedMeydanYerine) {
      protokol::KayitHata red;
      red.Neden = betik.neden;
      co_await b->Yaz(Paket(red));
    } else if (betik.oyun == Oyun::KayitOkMeydanYerine) {
      protokol::KayitOk ok;
      ok.Kod = betik.kod;
      co_await b->Yaz(Paket(ok));
    } else if (betik.oyun != Oyun::Sessiz) {
      co_await uyu(b, betik.meydanGecikmesi);
      protokol::Bayt nonce(32);
      RAND_bytes(nonce.data(), static_cast<int>(nonce.size()));
      protokol::Meydan meydan;
      meydan.Nonce = protokol::Base64Kodla(nonce);
      meydan.Zaman = "2026-09-23T18:56:07.123456789+03:00";
      if (!co_await b->Yaz(Paket(meydan))) co_return;

      auto ikinci = co_await b->Oku();
      if (!ikinci) co_return;
      bool gecerli = false;
      if (auto m = protokol::Coz(ikinci->Veri))
        if (auto* imza = dynamic_cast<protokol::Imza*>(m->get()))
          gecerli = imzaDogru(pubkey, protokol::MeydanMesaji(nonce, host_, meydan.Zaman), imza->Imza);
      degistir(i, [&](Gorulen& g) {
        g.imzaGeldi = true;
        g.imzaGecerli = gecerli;
      });

      co_await uyu(b, betik.sonucGecikmesi);
      if (betik.oyun == Oyun::RedImzadanSonra || !gecerli) {
        protokol::KayitHata red;
        red.Neden = gecerli ? betik.neden : "imza";
        co_await b->Yaz(Paket(red));
      } else {
        protokol::KayitOk ok;
        ok.Kod = betik.kod;
        ok.TakmaAd = betik.takmaAd;
        co_await b->Yaz(Paket(ok));
        if (betik.darTampon) {
          const Tamponlar t = TamponlariDaralt(sunucu_->Port());
          degistir(i, [&](Gorulen& g) { g.tamponlar = t; });
        }
        for (const auto& g : betik.sonra) co_await b->Yaz(g.Veri, g.Metin);
        if (betik.sonraKopar) co_return;
        if (betik.oturum) {
          co_await betik.oturum(b);
          co_return;
        }
      }
    }
    for (;;) {
      auto m = co_await b->Oku();
      if (!m) co_return;
      degistir(i, [&](Gorulen& g) { g.sonraGelen.push_back(m->Veri); });
    }
  }

  std::vector<Betik> betikler_;
  std::string host_;
  mutable std::mutex kilit_;
  std::condition_variable degisti_;
  std::vector<Gorulen> gorulen_;
  std::unique_ptr<gelistirme::WsSunucu> sunucu_;
};

}  // namespace testyardim
