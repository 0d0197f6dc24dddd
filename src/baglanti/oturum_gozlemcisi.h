// What happens in support sessions, told to whoever keeps a record of it
// (the session history). The relay client calls these on its io thread, at
// the moment each thing happens; they must not block for long and never
// change what the client does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace protokol {
class Mesaj;
struct Istek;
struct Karar;
struct Komut;
}  // namespace protokol

namespace baglanti {

// Why a session ended.
enum class OturumSonu {
  Relay,      // the relay sent kapat
  Kullanici,  // the user pressed "Kes" or closed the session window
  YeniIstek,  // another request was accepted
  YeniKod,    // the user asked for a new code
  Baglanti,   // the connection ended (also when the agent stops)
  PencereYok, // the session window could not be opened, so the session could not run
};

class OturumGozlemcisi {
 public:
  virtual ~OturumGozlemcisi() = default;
  // A support request arrived (validated), before the user is asked.
  virtual void IstekGeldi(const protokol::Istek& istek) = 0;
  // The user's decision (or its time-out), before it is sent.
  virtual void KararVerildi(const protokol::Karar& karar) = 0;
  // A command of the active session arrived, before it is run or refused.
  virtual void KomutGeldi(const protokol::Komut& komut) = 0;
  // A message left for the relay: `bayt` is the size of its frame.
  virtual void Gonderildi(const protokol::Mesaj& mesaj, std::size_t bayt) = 0;
  // The active session `oturumID` ended; `relayNedeni` is the relay's word when it ended it.
  virtual void OturumBitti(const std::string& oturumID, OturumSonu neden, std::string_view relayNedeni) = 0;
};

}  // namespace baglanti
