// The command executor of one support session: its single entry point runs
// one validated command and always answers with at least one result.
//
// Threading: `Yurut` is an awaitable on the agent's io thread. Work that
// blocks (files, statfs, name lookup, capture, encoding) runs off that thread,
// so several commands of one session run at once and a command stuck on a
// slow file or a slow peer never delays another or the message loop.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "komut/ekran/atis_hazirligi.h"
#include "komut/ekran/buyuk_tampon.h"
#include "komut/sistem/sistem_bilgisi.h"
#include "komut/sonuc.h"
#include "protokol/mesaj.h"
#include "temel/baglam.h"

namespace komut {

class Yurutucu : public std::enable_shared_from_this<Yurutucu> {
 public:
  explicit Yurutucu(bool icAgIzin) : IcAgIzin(icAgIzin) {}
  Yurutucu(const Yurutucu&) = delete;
  Yurutucu& operator=(const Yurutucu&) = delete;

  // Private addresses may be probed too; fixed at creation.
  const bool IcAgIzin;

  // Prepares the memory of this session's first screenshot under `baglam`
  // (the session's context), off the calling thread. Called once, before the
  // executor runs any command, for a session that accepts screenshots.
  void EkranHazirla(temel::BaglamPtr baglam);

  // Runs `komut` under `baglam` (the session's context). Never empty; every
  // element carries the command's OturumID and KomutID. One element, except a
  // screenshot of every display, which gives one per display.
  boost::asio::awaitable<std::vector<protokol::Sonuc>> Yurut(temel::BaglamPtr baglam, protokol::Komut komut);

  // The commands that run here, each the pipeline of its folder (ekran/,
  // sistem/, ag/) behind the session's state it needs.
  boost::asio::awaitable<std::vector<protokol::Sonuc>> ekranGoruntusu(temel::BaglamPtr baglam,
                                                                      const protokol::Komut& komut);
  boost::asio::awaitable<protokol::Sonuc> sistemBilgisi(temel::BaglamPtr baglam, const protokol::Komut& komut);
  // Where sistem_bilgisi reads from (the machine's own unless tests point it elsewhere).
  void SistemKaynaklariKoy(SistemKaynaklari kaynaklar);
  boost::asio::awaitable<protokol::Sonuc> agTani(temel::BaglamPtr baglam, const protokol::Komut& komut);
  boost::asio::awaitable<protokol::Sonuc> webErisimTani(temel::BaglamPtr baglam, const protokol::Komut& komut);

  // The catalog's commands that this platform does not run; each answers "desteklenmiyor".
  protokol::Sonuc outlook(const protokol::Komut& komut);
  protokol::Sonuc programKur(const protokol::Komut& komut);
  protokol::Sonuc agSurucuEsle(const protokol::Komut& komut);
  protokol::Sonuc kuruluProgramlar(const protokol::Komut& komut);
  protokol::Sonuc yaziciListesi(const protokol::Komut& komut);
  protokol::Sonuc diskDurumu(const protokol::Komut& komut);
  protokol::Sonuc bekleyenYenidenBaslatma(const protokol::Komut& komut);
  protokol::Sonuc kaynakKullanimi(const protokol::Komut& komut);
  protokol::Sonuc olayGunluguOzeti(const protokol::Komut& komut);
  protokol::Sonuc postaIstemciTani(const protokol::Komut& komut);
  protokol::Sonuc proxyHostsTani(const protokol::Komut& komut);
  protokol::Sonuc vpnDurumu(const protokol::Komut& komut);

 private:
  // The dispatch; `tut` keeps this executor alive until the command ends.
  boost::asio::awaitable<std::vector<protokol::Sonuc>> yurut(std::shared_ptr<Yurutucu> tut, temel::BaglamPtr baglam,
                                                             protokol::Komut komut);

  // Takes one of the session's ten network tests (ag_tani and
  // web_erisim_tani share them); false when they are used up.
  bool agTaniKotasiAl();

  std::mutex kilit;     // guards agTaniSayac and sistemKaynaklari, for a copy or an increment only
  int agTaniSayac = 0;  // network tests (ag_tani, web_erisim_tani) accepted in this session
  // Keeps the screenshots' large blocks warm from one shot of the session
  // to the next; they go when the session's executor does.
  std::shared_ptr<SicakBellek> sicakBellek = std::make_shared<SicakBellek>();
  // The first shot's memory being prepared; null when the session accepts no screenshots.
  std::shared_ptr<AtisHazirligi> hazirlik;
  SistemKaynaklari sistemKaynaklari;
};

using YurutucuPtr = std::shared_ptr<Yurutucu>;

// A fresh executor for a new session: the ag_tani quota starts again.
YurutucuPtr YeniYurutucu(bool icAgIzin);

}  // namespace komut
