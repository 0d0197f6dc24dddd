// A relay peer for the relay-client tests: a real WebSocket server (TLS with
// the test CA) that plays the registration side of the protocol by a script
// per connection, checks the agent's signature with its own nonce and the
// host it expects, and records everything the agent sent. Also the test
// access to the client's internal steps.
#pragma once

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include "anahtar/anahtarlik.h"
#include "baglanti/istemci.h"
#include "baglanti/test_sunucu.h"
#include "baglanti/websocket.h"
#include "protokol/anahtar_islemleri.h"
#include "protokol/mesaj.h"
#include "temel/gunlukcu.h"

namespace baglanti {

// The client's internal steps, for the tests only.
struct IstemciTestErisimi {
  static boost::asio::awaitable<temel::Belki<std::unique_ptr<protokol::KayitOk>>> kayitOl(
      Istemci& i, temel::BaglamPtr b, WebSocket& ws) {
    return i.kayitOl(std::move(b), ws);
  }
  static temel::Hata kayitHatasiCevir(const std::string& neden) { return Istemci::kayitHatasiCevir(neden); }
  static boost::asio::awaitable<temel::Belki<>> yaz(Istemci& i, temel::BaglamPtr b, WebSocket& ws,
                                                    const protokol::Mesaj& m) {
    return i.yaz(std::move(b), ws, m);
  }
  static boost::asio::awaitable<temel::Belki<protokol::MesajPtr>> oku(Istemci& i, temel::BaglamPtr b,
                                                                      WebSocket& ws) {
    return i.oku(std::move(b), ws);
  }
  static boost::asio::awaitable<temel::Belki<>> takmaAdIsteGerekiyorsa(Istemci& i, temel::BaglamPtr b,
                                                                       WebSocket& ws, std::string mevcut) {
    return i.takmaAdIsteGerekiyorsa(std::move(b), ws, std::move(mevcut));
  }
  static const anahtar::AnahtarlikPtr& anahtarlik(const Istemci& i) { return i.yap.Anahtarlik; }
  static std::chrono::milliseconds& kurulumZamanAsimi(Istemci& i) { return i.kurulumZamanAsimi; }
  // Commands of a session running now (past their place in line), and the most at once so far.
  static std::size_t calisanKomut(const Istemci& i) { return i.calisanKomut.load(); }
  static std::size_t enCokCalisanKomut(const Istemci& i) { return i.enCokCalisanKomut.load(); }
};

}  // namespace baglanti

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
  std::vector<std::string> sonraGelen{};  // text frames after the registration step
  bool kapandi = false;
};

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

  static std::string paket(const protokol::Mesaj& m) {
    auto p = protokol::Paketle(&m);
    return p ? *p : std::string();
  }

  static bool imzaDogru(const std::string& pubkey, const protokol::Bayt& metin, const std::string& imzaB64) {
    auto genel = protokol::PubkeyCoz(pubkey);
    auto imza = protokol::Base64Coz(imzaB64);
    if (!genel || !imza || imza->size() != 64) return false;
    EVP_PKEY* k = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, genel->data(), genel->size());
    EVP_MD_CTX* c = EVP_MD_CTX_new();
    bool ok = k && c && EVP_DigestVerifyInit(c, nullptr, nullptr, nullptr, k) == 1 &&
              EVP_DigestVerify(c, imza->data(), imza->size(), metin.data(), metin.size()) == 1;
    EVP_MD_CTX_free(c);
    EVP_PKEY_free(k);
    return ok;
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
      co_await b->Yaz(paket(red));
    } else if (betik.oyun == Oyun::KayitOkMeydanYerine) {
      protokol::KayitOk ok;
      ok.Kod = betik.kod;
      co_await b->Yaz(paket(ok));
    } else if (betik.oyun != Oyun::Sessiz) {
      co_await uyu(b, betik.meydanGecikmesi);
      protokol::Bayt nonce(32);
      RAND_bytes(nonce.data(), static_cast<int>(nonce.size()));
      protokol::Meydan meydan;
      meydan.Nonce = protokol::Base64Kodla(nonce);
      meydan.Zaman = "2026-09-23T18:56:07.123456789+03:00";
      if (!co_await b->Yaz(paket(meydan))) co_return;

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
        co_await b->Yaz(paket(red));
      } else {
        protokol::KayitOk ok;
        ok.Kod = betik.kod;
        ok.TakmaAd = betik.takmaAd;
        co_await b->Yaz(paket(ok));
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

// Log lines kept for the test, safe to read while the client writes.
class GunlukKaydi {
 public:
  GunlukKaydi()
      : gunlukcu_(std::make_shared<temel::Gunlukcu>([this](std::string_view satir) {
          {
            std::lock_guard k(kilit_);
            satirlar_.emplace_back(satir);
          }
          degisti_.notify_all();
        })) {}
  GunlukKaydi(const GunlukKaydi&) = delete;
  GunlukKaydi& operator=(const GunlukKaydi&) = delete;

  std::shared_ptr<temel::Gunlukcu> Gunlukcu() const { return gunlukcu_; }
  std::vector<std::string> Satirlar() const {
    std::lock_guard k(kilit_);
    return satirlar_;
  }
  // The lines that contain `parca`.
  std::vector<std::string> Iceren(std::string_view parca) const {
    std::vector<std::string> sonuc;
    for (auto& s : Satirlar())
      if (s.find(parca) != std::string::npos) sonuc.push_back(s);
    return sonuc;
  }
  // Waits until `adet` lines contain `parca`.
  bool Bekle(std::string_view parca, std::size_t adet, std::chrono::milliseconds sinir) {
    std::unique_lock k(kilit_);
    return degisti_.wait_for(k, sinir, [&] {
      return static_cast<std::size_t>(std::count_if(satirlar_.begin(), satirlar_.end(), [&](const std::string& s) {
               return s.find(parca) != std::string::npos;
             })) >= adet;
    });
  }

 private:
  mutable std::mutex kilit_;
  std::condition_variable degisti_;
  std::vector<std::string> satirlar_;
  std::shared_ptr<temel::Gunlukcu> gunlukcu_;
};

// A client configuration for the tests: the key pair in `anahtarDizini`
// (made there on first use), a fixed platform, name and version, and the
// log into `gunluk`. Tests set capabilities and callbacks themselves.
inline baglanti::Yapilandirma TestYapilandirmasi(const std::string& url, const std::string& anahtarDizini,
                                                 const GunlukKaydi& gunluk) {
  baglanti::Yapilandirma y;
  y.RelayURL = url;
  auto a = anahtar::Yukle(anahtarDizini);
  EXPECT_TRUE(a) << a.error().Metin();
  y.Anahtarlik = a ? *a : nullptr;
  y.Platform = "linux";
  y.Ad = "masa-1";
  y.Surum = "20260923-1856";
  y.Gunlukcu = gunluk.Gunlukcu();
  return y;
}

// Runs an Istemci's Calistir on an io thread of its own until Durdur.
class CalisanIstemci {
 public:
  explicit CalisanIstemci(std::shared_ptr<baglanti::Istemci> istemci) : istemci_(std::move(istemci)) {
    auto [b, iptal] = temel::IptalIle(temel::Baglam::Kok());
    baglam_ = b;
    iptal_ = iptal;
    sonuc_ = boost::asio::co_spawn(io_, istemci_->Calistir(baglam_), boost::asio::use_future);
    is_ = std::thread([this] { io_.run(); });
  }
  CalisanIstemci(const CalisanIstemci&) = delete;
  CalisanIstemci& operator=(const CalisanIstemci&) = delete;
  ~CalisanIstemci() { Durdur(); }

  // YeniKodIste on the client's io thread, as the code window's task would.
  void YeniKodIste() {
    boost::asio::post(io_, [i = istemci_] { i->YeniKodIste(); });
  }
  // Waits for Calistir to end by itself.
  bool Bitti(std::chrono::milliseconds sinir) {
    return sonuc_.wait_for(sinir) == std::future_status::ready;
  }
  // Cancels the run and returns what Calistir returned.
  temel::Belki<> Durdur() {
    if (!durdu_) {
      durdu_ = true;
      iptal_();
      son_ = sonuc_.get();
      is_.join();
    }
    return son_;
  }

 private:
  std::shared_ptr<baglanti::Istemci> istemci_;
  boost::asio::io_context io_;
  temel::BaglamPtr baglam_;
  temel::IptalFn iptal_;
  std::future<temel::Belki<>> sonuc_;
  std::thread is_;
  bool durdu_ = false;
  temel::Belki<> son_;
};

}  // namespace testyardim
