// The relay client under test, for the tests that run it: access to its
// internal steps, its log kept for reading, a test configuration, and a
// runner on an io thread of its own.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>

#include "anahtar/anahtarlik.h"
#include "baglanti/istemci.h"
#include "baglanti/websocket.h"
#include "komut/yurutucu.h"
#include "protokol/mesaj.h"
#include "temel/baglam.h"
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
  static std::chrono::milliseconds& bitisBildirimiSuresi(Istemci& i) { return i.bitisBildirimiSuresi; }
  static std::chrono::milliseconds& yenilemeCevapSuresi(Istemci& i) { return i.yenilemeCevapSuresi; }
  // Commands of a session running now (past their place in line), and the most at once so far.
  static std::size_t calisanKomut(const Istemci& i) { return i.calisanKomut.load(); }
  static std::size_t enCokCalisanKomut(const Istemci& i) { return i.enCokCalisanKomut.load(); }
  // The active session's executor; null without a session.
  static std::shared_ptr<komut::Yurutucu> yurutucu(Istemci& i) {
    std::lock_guard k(i.kilit);
    return i.yurutucu;
  }
  // Whether the active session's window is recorded (the one a newer acceptance closes).
  static bool oturumPenceresiKayitli(Istemci& i) {
    std::lock_guard k(i.kilit);
    return i.oturumPencere != nullptr;
  }
};

}  // namespace baglanti

namespace testyardim {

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
