// The session history's writer: every session event becomes one line
// appended to gecmis.jsonl in the history directory (0700, ours), the file
// 0600 and ours, never reached through a symbolic link. The file is opened
// for each event (a few per session), so a file moved away or removed
// meanwhile is simply made again.
//
// A failed write never touches the session: the first failure of a run is
// logged once as a WARN, later ones silently, and each event tries again.
//
// What a relay can repeat without the user is counted, not written one by
// one: requests answered "gosterilemedi" (no dialog shown) and commands of
// a session that its request did not name. A request is held until its
// decision, so one that is answered "gosterilemedi" joins the count; each
// run of them becomes one line with the count and its first and last time
// (a new line at least every minute, and when anything else happens).
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "baglanti/oturum_gozlemcisi.h"
#include "protokol/json.h"
#include "temel/gunlukcu.h"
#include "temel/hata.h"

namespace gecmis {

class Kaydedici final : public baglanti::OturumGozlemcisi {
 public:
  using Saat = std::function<std::chrono::system_clock::time_point()>;

  // Writes into `dizin` (empty: nowhere, and the first event warns).
  Kaydedici(std::string dizin, std::shared_ptr<temel::Gunlukcu> log, Saat saat = std::chrono::system_clock::now);
  // Writes what is still held: the count in progress, requests not yet decided.
  ~Kaydedici() override;
  Kaydedici(const Kaydedici&) = delete;
  Kaydedici& operator=(const Kaydedici&) = delete;

  void IstekGeldi(const protokol::Istek& istek) override;
  void KararVerildi(const protokol::Karar& karar) override;
  void KomutGeldi(const protokol::Komut& komut) override;
  void Gonderildi(const protokol::Mesaj& mesaj, std::size_t bayt) override;
  void OturumBitti(const std::string& oturumID, baglanti::OturumSonu neden, std::string_view relayNedeni) override;

  // Appends one event with the present time; the error when it could not.
  temel::Belki<void> Ekle(protokol::json::Nesne olay);

 private:
  struct BekleyenIstek {
    std::string oturum;
    std::string zaman;
    protokol::json::Nesne olay;
    std::set<std::string> komutlar;
  };
  struct Sayim {
    std::string tur;  // "gosterilmeyen_istekler" or "onaysiz_komutlar"
    std::string oturum;
    std::int64_t sayi = 0;
    std::chrono::system_clock::time_point ilk, son;
  };

  template <class F>
  void kilitliYap(F&& f);
  // All below with kilit_ held.
  void yaz(const std::string& zaman, protokol::json::Nesne olay);
  void sayimiYaz();
  void say(std::string_view tur, const std::string& oturum);

  const std::string dizin_;
  const std::shared_ptr<temel::Gunlukcu> log_;
  const Saat saat_;
  std::mutex kilit_;  // one event at a time, whole, and the warning once; never held across the log
  bool uyarildi_ = false;
  std::optional<temel::Hata> uyari_;  // the first failure, logged after the lock is let go
  std::deque<BekleyenIstek> bekleyenler_;
  // The commands each recent accepted session may run, newest last.
  std::deque<std::pair<std::string, std::set<std::string>>> onaylilar_;
  std::optional<Sayim> sayim_;
};

}  // namespace gecmis
