// The operator's side of the development relay: which agents are registered,
// sending them support requests, commands and session ends, and hearing their
// decisions, results and session ends. Used in-process by tests (blocking
// queues with bounded waits) and by consoles (callbacks on the relay's io
// thread). Safe to call from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gelistirme_relay/relay/ws_sunucu.h"
#include "protokol/mesaj.h"
#include "temel/hata.h"

namespace gelistirme {

// One registered agent as the operator sees it.
struct BagliAjan {
  std::uint64_t Baglanti = 0;  // the connection's number within the relay
  std::string Kod;             // six-digit access code
  std::string TakmaAd;         // registered nickname, or empty
  std::string ParmakIzi;       // of its public key
  std::string Ad;              // device name
  std::string Platform;
  std::string Surum;
  std::vector<std::string> Yetenekler;
  bool UI = false;
};

// Which agent a message goes to: by connection number, access code or
// nickname; the newest registration wins when several match.
struct AjanSecimi {
  enum class Tur { Baglanti, Kod, TakmaAd };
  Tur Ne = Tur::Baglanti;
  std::uint64_t Baglanti = 0;
  std::string Deger;  // the code or the nickname

  static AjanSecimi BaglantiNo(std::uint64_t no) { return {Tur::Baglanti, no, {}}; }
  static AjanSecimi Kodla(std::string kod) { return {Tur::Kod, 0, std::move(kod)}; }
  static AjanSecimi TakmaAdla(std::string ad) { return {Tur::TakmaAd, 0, std::move(ad)}; }
  // From a person's text: "#12" a connection, six digits (a space in the
  // middle allowed) a code, anything else a nickname.
  static AjanSecimi Metinden(std::string_view metin);
  bool Uyar(const BagliAjan& a) const;
};

enum class OlayTuru {
  AjanBaglandi,  // registration accepted
  AjanAyrildi,   // the registered connection ended
  TakmaAdDegisti,
  Karar,         // the agent's decision on a request
  Sonuc,         // a command's result
  Kapat,         // the agent ended a session (the user pressed "Kes")
};

std::string_view OlayTuruAdi(OlayTuru t);

// Something the operator hears. Karar, Sonuc and Kapat carry the frame as
// the agent sent it and the unpacked message.
struct OperatorOlayi {
  std::uint64_t Sira = 0;  // 1, 2, … in the order the relay saw them
  OlayTuru Tur = OlayTuru::AjanBaglandi;
  BagliAjan Ajan;          // the agent as it was at that moment
  std::string Ham;         // the frame (Karar, Sonuc, Kapat)
  std::shared_ptr<const protokol::Mesaj> Mesaj;

  const protokol::Karar* KararMi() const { return dynamic_cast<const protokol::Karar*>(Mesaj.get()); }
  const protokol::Sonuc* SonucMu() const { return dynamic_cast<const protokol::Sonuc*>(Mesaj.get()); }
  const protokol::Kapat* KapatMi() const { return dynamic_cast<const protokol::Kapat*>(Mesaj.get()); }
  // The message's session identifier, or empty.
  std::string OturumID() const;
};

using OlayPtr = std::shared_ptr<const OperatorOlayi>;
using OlaySuzgeci = std::function<bool(const OperatorOlayi&)>;

// Filters for the common waits.
OlaySuzgeci TuruOlan(OlayTuru t);
OlaySuzgeci OturumdanOlan(OlayTuru t, std::string oturumID);

// Events kept from the moment the queue was opened, until taken; for tests.
// It keeps the latest kEnFazla of them.
class OlayKuyrugu {
 public:
  static constexpr std::size_t kEnFazla = 1024;

  OlayKuyrugu() = default;
  OlayKuyrugu(const OlayKuyrugu&) = delete;
  OlayKuyrugu& operator=(const OlayKuyrugu&) = delete;

  // Takes the first kept event that passes `suzgec` (any, when empty),
  // waiting up to `sinir` for one; null when none came.
  OlayPtr Bekle(std::chrono::milliseconds sinir, const OlaySuzgeci& suzgec = {});
  // Takes the first kept event at once, or null.
  OlayPtr Al();
  // Every kept event, left in place.
  std::vector<OlayPtr> Hepsi() const;

  void Ekle(OlayPtr olay);

 private:
  mutable std::mutex kilit_;
  std::condition_variable degisti_;
  std::vector<OlayPtr> olaylar_;
};

class OperatorMasasi {
 public:
  // Ends a callback subscription when dropped (or on Birak).
  class Abonelik {
   public:
    Abonelik() = default;
    Abonelik(Abonelik&&) noexcept = default;
    Abonelik& operator=(Abonelik&&) noexcept;
    Abonelik(const Abonelik&) = delete;
    Abonelik& operator=(const Abonelik&) = delete;
    ~Abonelik();
    // After it returns the callback is not started again; a call running on
    // another thread is waited for (from inside the callback itself it is not).
    void Birak();

    struct Abone;

   private:
    friend class OperatorMasasi;
    explicit Abonelik(std::shared_ptr<Abone> a) : abone_(std::move(a)) {}
    std::shared_ptr<Abone> abone_;
  };

  OperatorMasasi() = default;
  OperatorMasasi(const OperatorMasasi&) = delete;
  OperatorMasasi& operator=(const OperatorMasasi&) = delete;

  // The registered agents, by connection number.
  std::vector<BagliAjan> Ajanlar() const;
  std::optional<BagliAjan> AjanBul(const AjanSecimi& kime) const;
  // Waits up to `sinir` until an agent matching `kime` is registered.
  std::optional<BagliAjan> AjanBekle(const AjanSecimi& kime, std::chrono::milliseconds sinir) const;

  // Send to a registered agent after whatever was queued for it before. The
  // message must obey its field rules. An empty session or command identifier
  // is filled with a fresh one; the identifier used is returned.
  temel::Belki<std::string> IstekGonder(const AjanSecimi& kime, protokol::Istek istek);
  temel::Belki<std::string> KomutGonder(const AjanSecimi& kime, protokol::Komut komut);
  temel::Belki<> KapatGonder(const AjanSecimi& kime, protokol::Kapat kapat);
  // Any frame, unchecked: for trying the agent with what it must refuse.
  temel::Belki<> HamGonder(const AjanSecimi& kime, std::string veri, bool metin = true);

  // Calls `f` for every event from now on, on the relay's io thread, one at
  // a time in order; `f` must not block.
  [[nodiscard]] Abonelik Abone(std::function<void(const OlayPtr&)> f);
  // A queue that keeps every event from now on.
  std::shared_ptr<OlayKuyrugu> KuyrukAc();

  // Hooks of the relay (io thread).
  void Kaydedildi(BagliAjan ajan, std::weak_ptr<SunucuBaglantisi> baglanti);
  void Ayrildi(std::uint64_t baglanti);
  void TakmaAdKondu(std::uint64_t baglanti, std::string takmaAd);
  // A message the agent sent after registration; Karar, Sonuc and Kapat are told.
  void MesajGeldi(std::uint64_t baglanti, std::string ham, protokol::MesajPtr mesaj);

 private:
  struct Kayitli {
    BagliAjan ajan;
    std::weak_ptr<SunucuBaglantisi> baglanti;
  };

  temel::Belki<> gonder(const AjanSecimi& kime, const protokol::Mesaj& m);
  temel::Belki<std::shared_ptr<SunucuBaglantisi>> bul(const AjanSecimi& kime) const;
  void yay(OlayTuru tur, BagliAjan ajan, std::string ham, std::shared_ptr<const protokol::Mesaj> mesaj);

  mutable std::mutex kilit_;  // guards the fields below, never held while a callback runs
  mutable std::condition_variable degisti_;
  std::map<std::uint64_t, Kayitli> ajanlar_;
  std::vector<std::weak_ptr<Abonelik::Abone>> aboneler_;
  std::uint64_t sira_ = 0;
};

}  // namespace gelistirme
