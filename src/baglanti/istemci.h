// The relay client: keeps one WebSocket connection to the relay, registers
// the device on it, runs the message loop, and reconnects with a doubling,
// jittered delay when it breaks.
//
// Threading: everything runs as coroutines on the agent's single io thread.
// `Calistir` is the connection task; callbacks of `Yapilandirma` are called on
// it and must not block (hand the work to your own task instead).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "anahtar/anahtarlik.h"
#include "baglanti/oturum_gozlemcisi.h"
#include "baglanti/soru_temposu.h"
#include "baglanti/yazma_kilidi.h"
#include "temel/baglam.h"
#include "temel/gunlukcu.h"
#include "temel/hata.h"
#include "ui/oturum_bitti.h"

namespace protokol {
class Mesaj;
struct KayitOk;
struct TakmaAdSonuc;
struct Istek;
struct Komut;
}  // namespace protokol

namespace ui {
class Arayuz;
class OturumPenceresi;
}  // namespace ui

namespace komut {
class Yurutucu;
}  // namespace komut

namespace baglanti {

class WebSocket;

// The relay refused registration because this agent is too old; the run ends.
inline const temel::HataKimligi ErrSurumGuncellenmeli{"baglanti: istemci sürümü güncellenmeli"};
// The relay refused registration because the device's code collides; the key is renewed.
inline const temel::HataKimligi ErrKodCakismasi{"baglanti: kod çakışması, anahtar yenilenecek"};

// How long a dial (TCP, TLS and the WebSocket upgrade) may take.
inline constexpr std::chrono::seconds kDialZamanAsimi{15};
// How long one message may take to be written, counted from before the write lock.
inline constexpr std::chrono::seconds kYazmaZamanAsimi{30};
// How long the relay may take for the challenge and for the registration result.
inline constexpr std::chrono::seconds kKayitZamanAsimi{5};
// How long the installation question waits for the user.
inline constexpr std::chrono::seconds kKurulumZamanAsimi{60};
// How long the screens may take to be counted before a question names them.
inline constexpr std::chrono::seconds kEkranSayimSuresi{2};
// How long the notice of a session's end stays before it closes itself.
inline constexpr std::chrono::seconds kBitisBildirimiSuresi{20};
// How long a session runs before the user is asked whether it goes on, and how long they have to answer.
inline constexpr std::chrono::minutes kYenilemeAraligi{30};
inline constexpr std::chrono::seconds kYenilemeCevapSuresi{60};
// A renewal that meets another question on screen is asked this much later.
inline constexpr std::chrono::seconds kYenilemeErtelemesi{60};
// Shortens kYenilemeAraligi to this many milliseconds; for tests only.
inline constexpr const char* kYenilemeOrtamDegiskeni = "UZAK_TEST_OTURUM_YENILEME_MS";
// The kapat reason when the session window could not be opened: the agent ended the session.
inline constexpr std::string_view kPencereYokNedeni = "ajan";
// The title of the session window.
inline constexpr std::string_view kOturumBasligi = "Tervan uzak destek";
// The session window's status line while no command runs or waits.
inline constexpr std::string_view kOturumAcikKesMetni = "Uzak destek oturumu açık… Bitirmek için “Kes” düğmesine basın.";
// How many commands of one session run at once; the others wait in arrival order.
inline constexpr std::size_t kAyniAndaKomut = 2;
// How many commands of one session wait behind the running ones; a command
// beyond them is answered at once with kSiraDoluKodu.
inline constexpr std::size_t kEnCokBekleyenKomut = 32;
// The failure code of a command refused because the line is full: the
// session's allowance is used up, the quota's word (the catalog has no other).
inline constexpr std::string_view kSiraDoluKodu = "ag_tani_kotasi_doldu";
// A result was not written because its session had ended by its turn.
inline const temel::HataKimligi ErrOturumBitti{"baglanti: oturum bitti"};

// The client's configuration. Every callback may be empty; the client tests
// each one before calling it. Callbacks run on the connection task.
struct Yapilandirma {
  std::string RelayURL;                   // "wss://host/uzak/ws"; also the host signed at registration
  anahtar::AnahtarlikPtr Anahtarlik;      // required; replaced by the client after every key renewal
  std::shared_ptr<ui::Arayuz> Arayuz;     // null: no dialog is ever shown
  std::string Platform;                   // sent at registration
  std::string Ad;                         // device name, sent at registration
  std::string Surum;                      // agent version, sent at registration
  std::vector<std::string> Yetenekler;    // offered command names, sent at registration
  bool UI = false;                        // dialogs available, sent at registration
  bool IcAgIzin = false;                  // copied into every session's executor
  std::function<void(const std::string& kod)> KodGeldi;         // after every accepted registration
  std::function<void(bool goster)> KodPencere;                   // off: close the code window; on: may show
  std::function<void(bool acik)> SoruAcik;                       // a consent question opens (on) or is answered (off)
  std::shared_ptr<temel::Gunlukcu> Gunlukcu;                     // null: the process-wide default logger
  std::string TakmaAd;                    // nickname to request once per process; empty: none
  bool TakmaAdSil = false;                // request deletion of the registered nickname instead
  std::function<void(const std::string& takmaAd)> TakmaAdGeldi;  // registered nickname, just before KodGeldi
  std::function<void(const protokol::TakmaAdSonuc& sonuc)> TakmaAdSonuc;  // outcome of a nickname request
  std::shared_ptr<OturumGozlemcisi> Gozlemci;  // null: sessions are recorded nowhere
};

// What one session sent, counted for the notice at its end.
struct OturumSayaci {
  std::mutex kilit;
  std::chrono::steady_clock::time_point baslangic = std::chrono::steady_clock::now();
  ui::GonderimSayimi sayim;

  // A command of `ad` ran and `ok` of its results went out.
  void Ekle(const std::string& ad, std::size_t ok) {
    std::lock_guard k(kilit);
    ++sayim.komut;
    if (ok > 0) sayim.gonderilen[ad] += ok;
  }
};

class Istemci : public std::enable_shared_from_this<Istemci> {
 public:
  // A client owning a copy of `yap`; it lives for the whole run.
  static std::shared_ptr<Istemci> Yeni(Yapilandirma yap);

  Istemci(const Istemci&) = delete;
  Istemci& operator=(const Istemci&) = delete;
  ~Istemci();

  // The reconnect loop, run once on the io thread. Ends only with an error:
  // the context's own (cancelled, deadline) or ErrSurumGuncellenmeli.
  boost::asio::awaitable<temel::Belki<>> Calistir(temel::BaglamPtr baglam);

  // Asks for a new access code: the key is renewed before the next
  // registration and a live connection is dropped at once. Returns at once;
  // call it from any task of the io thread (it never suspends).
  void YeniKodIste();

 private:
  friend struct IstemciTestErisimi;
  struct Gizli {};

 public:
  Istemci(Gizli, Yapilandirma yap);

 private:
  // Reconnect loop pieces.
  boost::asio::awaitable<temel::Belki<>> birKez(temel::BaglamPtr baglam);
  boost::asio::awaitable<bool> bekle(temel::BaglamPtr baglam, std::chrono::nanoseconds sure);
  std::chrono::nanoseconds sonrakiGeciken(std::chrono::nanoseconds d);
  void anahtarYenileGerekiyorsa();
  void anahtariYenile(std::string_view hataMesaji);

  // Framing onto the connection. With `oturumBaglami`, a message of that
  // session: not written (ErrOturumBitti) when the session has ended by the
  // time the write lock is ours.
  boost::asio::awaitable<temel::Belki<>> yaz(temel::BaglamPtr baglam, WebSocket& ws, const protokol::Mesaj& mesaj,
                                            temel::BaglamPtr oturumBaglami = nullptr);
  boost::asio::awaitable<temel::Belki<std::unique_ptr<protokol::Mesaj>>> oku(temel::BaglamPtr baglam,
                                                                             WebSocket& ws);

  // Registration and the once-per-process nickname step.
  boost::asio::awaitable<temel::Belki<std::unique_ptr<protokol::KayitOk>>> kayitOl(temel::BaglamPtr baglam,
                                                                                   WebSocket& ws);
  static temel::Hata kayitHatasiCevir(const std::string& neden);
  boost::asio::awaitable<temel::Belki<>> takmaAdIsteGerekiyorsa(temel::BaglamPtr baglam, WebSocket& ws,
                                                                 std::string mevcut);

  // The message loop of one connection and the end of the active session.
  // The connection is shared so that tasks started by the loop can keep it alive.
  boost::asio::awaitable<temel::Belki<>> oturumDongusu(temel::BaglamPtr baglam, std::shared_ptr<WebSocket> ws);
  // Starts `is` as a task of its own on `ex`, keeping the client alive until it ends.
  void gorevBaslat(const boost::asio::any_io_executor& ex, boost::asio::awaitable<void> is);

  // Sessions (oturum.cpp, istek_isle.cpp, komut_isle.cpp). All of them run on
  // the io thread; each request and each command is a task of its own.
  boost::asio::awaitable<void> istekIsle(temel::BaglamPtr baglam, std::shared_ptr<WebSocket> ws, protokol::Istek istek);
  // A session just recorded: its context, and the window of the session it replaced (to close).
  struct YeniOturum {
    temel::BaglamPtr baglam;
    std::shared_ptr<ui::OturumPenceresi> eskiPencere;
    // Every place of the session's line (kept alive here), held until its
    // window is open: no command runs in a session the user cannot see.
    std::shared_ptr<YazmaKilidi> sira;
    std::vector<YazmaKilidi::Tutma> yerler;
    // What the replaced session sent, for the user's notice.
    std::shared_ptr<OturumSayaci> eskiSayac;
  };
  // Records the accepted request as the active session in one step, ending
  // the one it replaces (fields and context; its window is returned).
  YeniOturum oturumKaydet(const temel::BaglamPtr& baglam, const protokol::Istek& istek);
  // Closes the replaced window, then opens the session window if the session is still the active one.
  boost::asio::awaitable<void> oturumAc(temel::BaglamPtr baglam, std::shared_ptr<WebSocket> ws,
                                        const protokol::Istek& istek, YeniOturum yeni);
  boost::asio::awaitable<void> pencereIzle(std::shared_ptr<ui::OturumPenceresi> pencere, std::string oturumID,
                                           temel::BaglamPtr oturumBaglami, temel::BaglamPtr baglam,
                                           std::shared_ptr<WebSocket> ws);
  boost::asio::awaitable<void> komutIsle(temel::BaglamPtr baglam, std::shared_ptr<WebSocket> ws, protokol::Komut komut);
  // The consent question's text for `istek`, whose answer is due in `sure` (onay_sorusu.cpp).
  boost::asio::awaitable<std::string> onaySorusu(temel::BaglamPtr baglam, const protokol::Istek& istek,
                                                 std::chrono::seconds sure);
  // The context of the session `komut` belongs to when the command would run
  // but the session's line is full (two running, kEnCokBekleyenKomut
  // waiting); null otherwise. Logs the first of a burst.
  temel::BaglamPtr siraDolu(const protokol::Komut& komut);
  // Answers such a command at once. The message loop awaits it: a relay
  // that floods gets its answers before the loop reads on, so nothing piles up.
  boost::asio::awaitable<void> siraDoluReddet(temel::BaglamPtr baglam, WebSocket& ws, const protokol::Komut& komut,
                                              temel::BaglamPtr oturumBaglami);
  // One line for the commands still waiting in `sira` of the ending session `oturumID`.
  void bekleyenleriBirak(const std::shared_ptr<YazmaKilidi>& sira, const std::string& oturumID);
  // Ends the active session and waits until its window is gone; nothing without one.
  boost::asio::awaitable<void> oturumTemizle(OturumSonu neden);
  // Clears the session fields and cancels the session's context at once;
  // returns the window, which the caller closes (pencereKapat). With
  // `yalnizca`, only the session of that context ends (nothing otherwise).
  // `neden` (and the relay's word) goes to the observer when a session ended.
  // `bitenSayac` receives what the ended session sent.
  std::shared_ptr<ui::OturumPenceresi> oturumBitir(OturumSonu neden, std::string_view relayNedeni = {},
                                                   const temel::BaglamPtr& yalnizca = nullptr,
                                                   std::shared_ptr<OturumSayaci>* bitenSayac = nullptr);
  // Tells the user that a session they saw ended, and what it sent; closes
  // itself after bitisBildirimiSuresi and never holds anything up.
  void bitisBildir(ui::BitisNedeni neden, const std::shared_ptr<OturumSayaci>& sayac);
  boost::asio::awaitable<void> bildirimGoster(std::string metin);
  // Asks whether the session goes on (oturum_yenileme.cpp): true to go on.
  boost::asio::awaitable<bool> yenilemeSor(std::shared_ptr<ui::OturumPenceresi> pencere, temel::BaglamPtr oturumBaglami,
                                           int dakika, bool* ertelendi);
  boost::asio::awaitable<void> pencereKapat(std::shared_ptr<ui::OturumPenceresi> pencere);
  // Whether the desktop is locked; this platform never says so.
  bool kilitli() const { return false; }

  Yapilandirma yap;  // Anahtarlik is replaced and read only on the connection task, between connections
  std::shared_ptr<temel::Gunlukcu> log;

  // Session fields, set together (all but the window) and cleared together.
  // Only io-thread tasks touch them; the lock is held for a few instructions,
  // never across a suspension, a callback, a dialog or a cancel.
  std::mutex kilit;
  std::string aktifOturum;
  std::shared_ptr<ui::OturumPenceresi> oturumPencere;
  temel::IptalFn oturumIptal;
  temel::BaglamPtr oturumCtx;
  std::set<std::string> oturumKomutlar;
  std::shared_ptr<komut::Yurutucu> yurutucu;
  std::shared_ptr<YazmaKilidi> oturumSirasi;  // kAyniAndaKomut places, in arrival order
  std::shared_ptr<OturumSayaci> oturumSayac;
  // The line whose overflow was last logged, until a command gets into a
  // line again (io thread only): one WARN per burst, not one per frame.
  std::shared_ptr<YazmaKilidi> tasanSira;

  // The consent question on screen, if any (guarded by `kilit`): one at a time.
  bool soruAcik = false;
  SoruTemposu soruTemposu;  // guarded by `kilit` as well
  std::string acikSoru;  // its request's session identifier

  // This computer's screens as last counted for a question, for the session window's status line.
  std::atomic<int> sonEkranSayisi{0};

  // Commands running now (past their place in line) and the most at once; read by tests.
  std::atomic<std::size_t> calisanKomut{0};
  std::atomic<std::size_t> enCokCalisanKomut{0};
  class Calisan {
   public:
    explicit Calisan(Istemci& i) : i_(&i) {
      const std::size_t n = ++i.calisanKomut;
      std::size_t enCok = i.enCokCalisanKomut.load();
      while (n > enCok && !i.enCokCalisanKomut.compare_exchange_weak(enCok, n)) {
      }
    }
    Calisan(const Calisan&) = delete;
    Calisan& operator=(const Calisan&) = delete;
    ~Calisan() { Bitir(); }
    void Bitir() {
      if (i_) std::exchange(i_, nullptr)->calisanKomut--;
    }

   private:
    Istemci* i_;
  };

  // The new-code flag and the live connection's cancel function. Set by
  // YeniKodIste on any io-thread task, read by the connection task; held
  // only to read or swap them, never while the cancel function runs.
  std::mutex yenileKilit;
  bool yenilenecek = false;
  temel::IptalFn baglantiIptal;

  // The nickname step runs at most once per process.
  std::mutex takmaAdKilit;
  bool takmaAdGonderildi = false;

  // One message written at a time, in the order the lock was obtained; held
  // across the suspended write, so a coroutine lock (io thread only).
  YazmaKilidi yazKilit;

  // How long the installation question waits for an answer (shorter in tests).
  std::chrono::milliseconds kurulumZamanAsimi{kKurulumZamanAsimi};
  // The session-end notice's time, the renewal's period and answer time (shorter in tests).
  std::chrono::milliseconds bitisBildirimiSuresi{kBitisBildirimiSuresi};
  std::chrono::milliseconds yenilemeAraligi{kYenilemeAraligi};
  std::chrono::milliseconds yenilemeCevapSuresi{kYenilemeCevapSuresi};
  // The io thread's executor, noted by Calistir: YeniKodIste closes the
  // ended session's window on a task of its own there.
  std::optional<boost::asio::any_io_executor> yurutucuEx;

  // The general-purpose source of the reconnect jitter; never used for keys.
  std::mt19937_64 rastgele;
};

}  // namespace baglanti
