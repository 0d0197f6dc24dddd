// What the console knows of every support call it started: requests waiting
// for the user's decision, open sessions with their commands and results,
// and which pages follow each. It follows the agents' rules for sessions: an
// agent holds one session at a time, so an acceptance ends that agent's
// earlier one, and nothing of a session survives its end. The live channel
// asks it what to send to whom; it never sends anything itself. Not
// thread-safe: the console holds its lock around every call.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "protokol/json.h"
#include "protokol/mesaj.h"

namespace gelistirme {

// One text for some pages, or for all of them.
struct KonsolIletisi {
  bool Herkese = false;
  std::vector<std::uint64_t> Sayfalar;
  std::shared_ptr<const std::string> Metin;
};
using Iletiler = std::vector<KonsolIletisi>;

struct KonsolSiniri {
  std::size_t Oturum = 256;               // requests and sessions at once
  std::size_t KomutBasinaSonuc = 16;      // results of a screenshot of all displays (one per display)
  std::size_t SaklananBayt = 24u << 20;   // results kept for pages that come later
};

class KonsolOturumlari {
 public:
  explicit KonsolOturumlari(KonsolSiniri sinir = {}) : sinir_(sinir) {}

  // The page `sayfa` sent a request to agent `baglanti`; the page follows it.
  Iletiler IstekGitti(std::uint64_t sayfa, std::uint64_t baglanti, const protokol::Istek& istek);
  // Whether a command may be sent in that session now; an error text for the page, or empty.
  std::string KomutDenetle(std::uint64_t baglanti, const std::string& oturum, const std::string& komut) const;
  bool YerVar() const { return oturumlar_.size() < sinir_.Oturum; }
  Iletiler KomutGitti(std::uint64_t baglanti, const protokol::Komut& komut);
  // What a close from the operator may do now: a session is closed only
  // while it is open; a request still waiting is withdrawn instead.
  enum class KapatDurumu { Acik, Bekliyor, Yok };
  KapatDurumu KapatDenetle(std::uint64_t baglanti, const std::string& oturum) const;
  // The operator closed the session.
  Iletiler KapatGitti(std::uint64_t baglanti, const std::string& oturum);
  // The operator withdrew a request still waiting for the user: nothing goes
  // to the agent, the console stops waiting, and a late decision is dropped.
  Iletiler GeriCekildi(std::uint64_t baglanti, const std::string& oturum);
  // What the agent sent: a decision, a result or its own close. Anything
  // that belongs to no session of that agent is dropped (empty answer).
  Iletiler AjandanGeldi(std::uint64_t baglanti, const protokol::Mesaj& mesaj);
  Iletiler AjanGitti(std::uint64_t baglanti);
  // A page came: everything open, for it alone; it follows all of it.
  Iletiler SayfaGeldi(std::uint64_t sayfa);
  void SayfaGitti(std::uint64_t sayfa);
  // One kept result again, for a page that follows its session.
  Iletiler SonucIste(std::uint64_t sayfa, const std::string& oturum, const std::string& komut, std::size_t sira);

  // The agent's current session, or empty.
  std::string AjaninOturumu(std::uint64_t baglanti) const;
  std::size_t SaklananBayt() const { return saklanan_; }

 private:
  struct Sonuc {
    std::shared_ptr<const std::string> metin;  // null once dropped for room
  };
  struct Komut {
    std::string id, ad;
    protokol::json::Nesne parametreler;
    std::int64_t zaman = 0;
    std::vector<Sonuc> sonuclar;
  };
  struct Oturum {
    std::string id;
    std::uint64_t baglanti = 0;
    std::string metin;
    std::vector<std::string> komutlar;
    std::int64_t zamanAsimiSn = 0;
    std::int64_t zaman = 0;  // ms since the epoch, when the request went
    std::chrono::steady_clock::time_point son;
    bool acik = false;
    std::set<std::uint64_t> izleyenler;
    std::vector<Komut> giden;
    std::uint64_t sira = 0;  // for making room: older results go first
  };

  Iletiler bitir(std::map<std::string, Oturum>::iterator it, const std::string& neden);
  KonsolIletisi izleyenler(const Oturum& o, std::string metin) const;
  void yerAc();
  static std::string istekMetni(const Oturum& o, std::string_view olay);
  static std::string komutMetni(const Oturum& o, const Komut& k);
  Iletiler ajanDurumu(std::uint64_t baglanti) const;

  KonsolSiniri sinir_;
  std::map<std::string, Oturum> oturumlar_;
  std::size_t saklanan_ = 0;
  std::uint64_t sonSira_ = 0;
  struct Saklanan {
    std::uint64_t sira;
    std::string oturum;
    std::size_t komut, sonuc;
  };
  std::vector<Saklanan> saklananlar_;  // oldest first
};

}  // namespace gelistirme
