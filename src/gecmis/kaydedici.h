// The session history's writer: every session event becomes one line
// appended to gecmis.jsonl in the history directory (0700, ours), the file
// 0600 and ours, never reached through a symbolic link. The file is opened
// for each event (a few per session), so a file moved away or removed
// meanwhile is simply made again.
//
// A failed write never touches the session: the first failure of a run is
// logged once as a WARN, later ones silently, and each event tries again.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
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

  void IstekGeldi(const protokol::Istek& istek) override;
  void KararVerildi(const protokol::Karar& karar) override;
  void KomutGeldi(const protokol::Komut& komut) override;
  void Gonderildi(const protokol::Mesaj& mesaj, std::size_t bayt) override;
  void OturumBitti(const std::string& oturumID, baglanti::OturumSonu neden, std::string_view relayNedeni) override;

  // Appends one event with the present time; the error when it could not.
  temel::Belki<void> Ekle(protokol::json::Nesne olay);

 private:
  void kaydet(protokol::json::Nesne olay);

  const std::string dizin_;
  const std::shared_ptr<temel::Gunlukcu> log_;
  const Saat saat_;
  std::mutex kilit_;  // one event at a time, whole, and the warning once
  bool uyarildi_ = false;
};

}  // namespace gecmis
