// The development relay: the relay's side of registration (challenge,
// signature check, access code, nickname) over a real WebSocket server, with
// knobs to misbehave on purpose and hooks for tests to talk to the agent.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gelistirme_relay/relay/operator_masasi.h"
#include "gelistirme_relay/relay/ws_sunucu.h"
#include "temel/gunlukcu.h"
#include "temel/hata.h"

namespace gelistirme {

// What the relay does instead of its proper answer.
enum class Aksaklik {
  Yok,            // behave
  Reddet,         // send kayit_hata with `Neden` (and `URL`)
  KayitOkGonder,  // send kayit_ok (instead of the challenge, say)
  IkiliCerceve,   // send a binary frame
  BuyukMesaj,     // send a text message longer than 16 MiB
  BaglantiyiKes,  // drop the connection without a word
};

// Which of its two answers the misbehaviour replaces.
enum class Asama {
  MeydanYerine,  // instead of the challenge, right after kayit
  SonucYerine,   // instead of the result, after a valid signature
};

// How the relay treats one connection.
struct Davranis {
  Aksaklik Ne = Aksaklik::Yok;
  Asama Nerede = Asama::MeydanYerine;
  std::string Neden;  // for Reddet: dolu, imza, cakisma, gecersiz, guncelle, zaten_bagli
  std::string URL;    // for Reddet with guncelle
  std::chrono::milliseconds MeydanGecikmesi{0};  // before the challenge
  std::chrono::milliseconds SonucGecikmesi{0};   // before the result
};

struct RelayAyari {
  SunucuAyari Sunucu;
  // The public host name the agents dial, as they sign it: lower case, no port.
  std::string Host = "localhost";
  // Where log lines go; null: standard error.
  std::shared_ptr<temel::Gunlukcu> Gunlukcu;
  // For tests: how many of the latest frames agents sent are kept for
  // Alinanlar and AlinanBekle. 0 (the default): none is kept once handled.
  std::size_t AlinanSiniri = 0;
  // The largest frame before registration (a `kayit` is small), and the time
  // registration may take from the upgrade on.
  std::size_t KayitOncesiOkumaSiniri = 64 * 1024;
  std::chrono::milliseconds KayitSiniri{10'000};
};

// One frame an agent sent.
struct Alinan {
  std::uint64_t Baglanti = 0;  // the connection's number
  bool Metin = true;
  std::string Tip;  // the envelope's `tip` ("" when it has none)
  std::string Ham;
};

// One accepted registration.
struct KayitBilgisi {
  std::uint64_t Baglanti = 0;
  std::string Pubkey;
  std::string Kod;
  std::string TakmaAd;
};

class RelaySunucu {
 public:
  // Starts listening with its own thread.
  static temel::Belki<std::unique_ptr<RelaySunucu>> Baslat(RelayAyari ayar);
  RelaySunucu(const RelaySunucu&) = delete;
  RelaySunucu& operator=(const RelaySunucu&) = delete;
  ~RelaySunucu();

  std::uint16_t Port() const;
  // The address agents dial: wss:// (or ws://) + Host + ":" + port + `yol`.
  std::string Adres(std::string_view yol = "/uzak/ws") const;
  // Connections whose WebSocket upgrade completed, so far.
  std::uint64_t BaglantiSayisi() const;

  // The behaviour of every coming connection that has no queued one.
  void DavranisKoy(Davranis d);
  // Behaviours for the next connections, one each, before the standing one.
  void DavranisSirala(std::vector<Davranis> sira);

  // Sends a frame to every registered agent; false when none is connected.
  bool Gonder(std::string metin);
  bool IkiliGonder(std::string veri);
  // The operator's side: agents, requests, commands, and what they answer.
  OperatorMasasi& Operator();

  // Drops every connection (the relay keeps listening).
  void HepsiniKes();

  // The frames agents sent, in order: the latest `AlinanSiniri` of them.
  std::vector<Alinan> Alinanlar() const;
  // The first frame of type `tip` not yet taken by this call, waiting up to `sinir`.
  std::optional<Alinan> AlinanBekle(std::string_view tip, std::chrono::milliseconds sinir);
  // Accepted registrations, in order: the latest 256 of them.
  std::vector<KayitBilgisi> Kayitlar() const;
  // Waits until at least `n` registrations were accepted in all.
  bool KayitBekle(std::size_t n, std::chrono::milliseconds sinir) const;

  struct Ic;

 private:
  explicit RelaySunucu(std::unique_ptr<Ic> ic);
  std::unique_ptr<Ic> ic_;
};

}  // namespace gelistirme
