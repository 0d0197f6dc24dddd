// The access-code display: the one place that knows the current access code
// and nickname. It takes them from the relay client's callbacks, prints them
// when asked to, shows the code in the code window and acts on the window's
// two buttons ("Yeni kod üret" and "Kapat").
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/system/error_code.hpp>

#include "protokol/mesaj.h"
#include "temel/baglam.h"
#include "temel/gunlukcu.h"
#include "ui/arayuz.h"

namespace ajan {

// Codes waiting for the window; more are dropped, never waited for.
inline constexpr std::size_t kKodKuyruguBoyu = 4;
// Said once on standard output before the code when no window can show it.
inline constexpr std::string_view kPencereYokSatiri =
    "Kod penceresi gösterilemedi; erişim kodu burada yazılıyor.";
inline constexpr std::string_view kDiyalogYokSatiri =
    "Kod penceresi gösterilemiyor (diyalog programı yok); erişim kodu burada yazılıyor.";

class kodYonetici : public std::enable_shared_from_this<kodYonetici> {
 public:
  // Writes one whole console line (with its line feed) to standard output.
  using SatirYazici = std::function<void(std::string_view satir)>;

  // Use yeniKodYonetici.
  kodYonetici(boost::asio::any_io_executor ex, std::shared_ptr<ui::Arayuz> arayuz, bool konsol,
              std::shared_ptr<temel::Gunlukcu> log, SatirYazici yazici);
  kodYonetici(const kodYonetici&) = delete;
  kodYonetici& operator=(const kodYonetici&) = delete;

  // The relay client's YeniKodIste, for "Yeni kod üret". Set by start-up
  // before `baslat`; read only by the dialog loop.
  std::function<void()> istemci;
  // Ends the run (the stop function of the run's context), for "Kapat". Set
  // by start-up before `baslat`.
  std::function<void()> cikis;

  // A registration was accepted with `kod`: remember it, print it when the
  // console is on, and offer it to the window.
  void kodGeldi(const std::string& kod);
  // The relay reported the device's nickname (empty: none); print it when the console is on.
  void takmaAdGeldi(const std::string& takmaAd);
  // The relay answered a nickname request: one console line and one log line;
  // a confirmed nickname replaces the stored one and the code is offered again.
  void takmaAdSonuc(const protokol::TakmaAdSonuc& sonuc);
  // Off closes an open window (a support request is under way); on offers the
  // last code so the window opens again.
  void pencere(bool goster);
  // A second start woke this agent: bring the window back in front of the user.
  void yenidenGoster();
  // A question to the user opens (on) or is answered (off): while one is
  // open no code window opens; a code offered meanwhile waits for the answer.
  void soru(bool acik);
  // Starts the dialog loop under `baglam` on the executor given at creation,
  // once in the record's life, and only when dialogs can be shown.
  void baslat(temel::BaglamPtr baglam);
  // The text the window shows for `kod`: its display form, then the nickname if any.
  std::string gosterimMetni(const std::string& kod);

 private:
  using Kanal = boost::asio::experimental::concurrent_channel<void(boost::system::error_code, std::string)>;

  // Puts `kod` into the queue without waiting; a full queue drops it.
  void sun(const std::string& kod);
  void yaz(std::string satir) const;
  // No window can show the code: from now on it goes to standard output,
  // after one line that says why (nothing changes when the console is on).
  void konsolaGec(std::string_view neden, const std::string& kod);
  boost::asio::awaitable<bool> soruBitsin(const temel::BaglamPtr& baglam);
  boost::asio::awaitable<void> dongu(std::shared_ptr<kodYonetici> ben, temel::BaglamPtr baglam);

  const std::shared_ptr<ui::Arayuz> arayuz;
  const bool konsol;
  const std::shared_ptr<temel::Gunlukcu> log;
  const SatirYazici yazici;
  Kanal kanal;
  std::once_flag baslatma;

  std::mutex adKilit;  // guards the fields below, never held across anything else
  std::string takmaAd;
  std::string sonKod;
  temel::IptalFn pencereIptal;
  bool soruAcik = false;
  bool yedekKonsol = false;  // the code goes to standard output: no window can show it
  std::string yedekNedeni;   // said before the first code printed so, when none had come yet
  // Wakes the loop waiting for a question's answer; touched on the loop's executor only.
  boost::asio::steady_timer soruSaati;
};

// A new display with an empty code queue of kKodKuyruguBoyu; `ex` is where
// the dialog loop will run. Console lines go to standard output unless
// `yazici` is given (tests).
std::shared_ptr<kodYonetici> yeniKodYonetici(boost::asio::any_io_executor ex, std::shared_ptr<ui::Arayuz> arayuz,
                                             bool konsol, std::shared_ptr<temel::Gunlukcu> log,
                                             kodYonetici::SatirYazici yazici = {});

}  // namespace ajan
