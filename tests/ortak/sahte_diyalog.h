// Stand-in dialog programs: a shell script in a fresh directory that is the
// whole search path while the value lives (what is there decides which
// dialog programs the code under test finds), with DISPLAY naming a display
// no dialog needs. Files beside the script steer it and it leaves files
// telling what it was asked. Two steerings share that directory:
// - SahteDiyalog, for the dialog code: every start is alike, steered by
//   files (exit status, outputs, hanging, deaf to SIGINT) and able to record
//   what it inherited;
// - TureGoreSahteDiyalog, for whole sessions: each start tells its dialog
//   kind from its arguments and does what the test chose for that kind.
#pragma once

#include <signal.h>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ortak/gecici_dizin.h"
#include "ortak/ortam_degiskeni.h"

namespace testler {

// The display the stand-ins are told about: no dialog starts without one
// named. It names another host, which the agent does not ask whether it
// answers (it asks a local display after an exit status 1).
inline constexpr const char* kSahteEkran = "sahte-makine:99";

// The directory both stand-ins live in, with the script under `betikAdi`.
class SahteDiyalogDizini {
 public:
  SahteDiyalogDizini(std::string_view betikAdi, std::string_view betik)
      : betikAdi_(betikAdi), yol_("PATH", dizin_.yol()), ekran_("DISPLAY", std::string(kSahteEkran)) {
    const auto yol = dizin_.Yol() / betikAdi_;
    DosyaYaz(yol, betik);
    std::filesystem::permissions(yol, std::filesystem::perms::owner_all);
  }
  SahteDiyalogDizini(const SahteDiyalogDizini&) = delete;
  SahteDiyalogDizini& operator=(const SahteDiyalogDizini&) = delete;

  const std::filesystem::path& Yol() const { return dizin_.Yol(); }
  // Puts the script on the search path under one more name.
  void Bagla(std::string_view ad) const { std::filesystem::create_symlink(betikAdi_, dizin_.Yol() / ad); }
  // Writes a file that steers the script.
  void Yaz(std::string_view ad, std::string_view icerik) const { DosyaYaz(dizin_.Yol() / ad, icerik); }
  // A file the script wrote; nothing when it did not.
  std::optional<std::string> Oku(std::string_view ad) const { return DosyaOku(dizin_.Yol() / ad); }
  // The lines of such a file.
  std::vector<std::string> Satirlar(std::string_view ad) const {
    std::vector<std::string> v;
    std::istringstream s(Oku(ad).value_or(""));
    for (std::string satir; std::getline(s, satir);) v.push_back(satir);
    return v;
  }
  // The NUL-separated parts of such a file (arguments survive with their newlines); nothing without the file.
  std::optional<std::vector<std::string>> Parcalar(std::string_view ad) const {
    auto ham = Oku(ad);
    if (!ham) return std::nullopt;
    std::vector<std::string> parcalar;
    std::string parca;
    for (char c : *ham) {
      if (c == '\0') {
        parcalar.push_back(std::move(parca));
        parca.clear();
      } else {
        parca.push_back(c);
      }
    }
    return parcalar;
  }

 private:
  std::string betikAdi_;
  GeciciDizin dizin_;
  OrtamDegiskeni yol_;
  OrtamDegiskeni ekran_;
};

// The stand-in of the dialog code's tests, installed under the given names.
// Each start records its own name and its arguments (NUL-separated, so
// newlines survive) in "cagri". Files beside it steer it: "hata_cikti" and
// "cikti" are copied to its error and standard output, "asili" makes it
// hang after that, "durum" holds its exit status; with "--progress" it
// appends every input line to "girdi" and, once "kes" exists, leaves after
// the next line; "sagir" makes it ignore SIGINT. "yokla" makes it record
// what it inherited: its open descriptors ("fdler"), blocked and ignored
// signals ("sinyaller"), its pid and process group ("grup") and its
// environment ("ortam"). "yardimci" leaves a helper behind that holds its
// outputs for 30 s ("yardimci_pid").
class SahteDiyalog {
 public:
  // Installs the fake under no program name yet: nothing usable is on the path.
  SahteDiyalog() : SahteDiyalog(std::initializer_list<std::string_view>{}) {}
  SahteDiyalog(std::initializer_list<std::string_view> adlar)
      : dizin_(".sahte-diyalog", R"sh(#!/bin/sh
d=${0%/*}
# Read with builtins before anything is started: dash blocks every signal around its own vfork.
if [ -f "$d/yokla" ]; then
  while IFS= read -r l; do case "$l" in SigBlk:*|SigIgn:*) echo "$l";; esac; done < /proc/$$/status > "$d/sinyaller"
fi
{ printf '%s\0' "${0##*/}"; for a in "$@"; do printf '%s\0' "$a"; done; } > "$d/.cagri.$$"
/bin/mv -f "$d/.cagri.$$" "$d/cagri"
if [ -f "$d/yokla" ]; then
  for f in /proc/$$/fd/*; do echo "${f##*/} $(/bin/readlink "$f")"; done > "$d/fdler"
  read -r _ _ _ _ grup _ < /proc/$$/stat
  echo "$$ $grup" > "$d/grup"
  /usr/bin/env > "$d/ortam"
fi
if [ -f "$d/yardimci" ]; then /bin/sleep 30 & echo $! > "$d/yardimci_pid"; fi
if [ -f "$d/hata_cikti" ]; then /bin/cat "$d/hata_cikti" >&2; fi
if [ -f "$d/cikti" ]; then /bin/cat "$d/cikti"; fi
if [ -f "$d/asili" ]; then exec /bin/sleep 3600; fi
if [ -f "$d/sagir" ]; then trap '' INT; fi
if [ "$1" = "--progress" ]; then
  while IFS= read -r satir; do
    printf '%s\n' "$satir" >> "$d/girdi"
    if [ -f "$d/kes" ]; then break; fi
  done
fi
if [ -f "$d/durum" ]; then exit "$(/bin/cat "$d/durum")"; fi
exit 0
)sh") {
    for (auto ad : adlar) Ekle(ad);
  }

  // Installs the fake under one more name.
  void Ekle(std::string_view ad) { dizin_.Bagla(ad); }

  const std::filesystem::path& Dizin() const { return dizin_.Yol(); }
  void CikisDurumu(int durum) { dizin_.Yaz("durum", std::to_string(durum)); }
  void Cikti(std::string_view metin) { dizin_.Yaz("cikti", metin); }
  void HataCiktisi(std::string_view metin) { dizin_.Yaz("hata_cikti", metin); }
  void Asili() { dizin_.Yaz("asili", ""); }
  void Kes() { dizin_.Yaz("kes", ""); }
  void Sagir() { dizin_.Yaz("sagir", ""); }
  void Yokla() { dizin_.Yaz("yokla", ""); }
  void Yardimci() { dizin_.Yaz("yardimci", ""); }
  // A file the fake wrote; empty when it did not.
  std::string Dosya(std::string_view ad) const { return dizin_.Oku(ad).value_or(""); }

  // The last start: the program's name, then its arguments; nothing if it never ran.
  std::optional<std::vector<std::string>> SonCagri() const { return dizin_.Parcalar("cagri"); }

  // The arguments of the last start, without the program's name.
  std::vector<std::string> SonArgumanlar() const {
    auto c = SonCagri();
    if (!c || c->empty()) return {};
    return {c->begin() + 1, c->end()};
  }

  // The lines the fake has read from its standard input so far.
  std::vector<std::string> Girdi() const { return dizin_.Satirlar("girdi"); }

  // Waits in a coroutine until the fake has been started.
  boost::asio::awaitable<bool> CagriBekle(
      std::chrono::steady_clock::duration sinir = std::chrono::seconds(10)) const {
    const auto son = std::chrono::steady_clock::now() + sinir;
    boost::asio::steady_timer saat(co_await boost::asio::this_coro::executor);
    while (!std::filesystem::exists(dizin_.Yol() / "cagri")) {
      if (std::chrono::steady_clock::now() > son) co_return false;
      saat.expires_after(kYoklama);
      boost::system::error_code ec;
      co_await saat.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
    }
    co_return true;
  }

 private:
  static constexpr std::chrono::milliseconds kYoklama{20};
  SahteDiyalogDizini dizin_;
};

// Ends the helper a fake left behind (it is not our child: init reaps it).
inline void YardimciyiBitir(const SahteDiyalog& sahte) {
  const std::string pid = sahte.Dosya("yardimci_pid");
  if (!pid.empty()) ::kill(std::stoi(pid), SIGKILL);
}

// The stand-in of the session tests, told apart by dialog kind: the consent
// question ("onay"), the installation question ("kurulum"), the session
// renewal question ("yenileme"), a notice ("bilgi"), the session window
// ("pencere") and the access-code window of the real agent ("kod", told by
// its extra button). Installed as "zenity" by Kur.
//
// For each question a file of the kind's name holds what the next one does:
// an exit status, "asili" (hang until killed) or "rastgele" (one of accept,
// refuse, hang and failure, at random). A session window appends every
// input line to "girdi" and ends with status 1 (the user's "Kes") at the
// next line once "kes" exists, which it removes; it ignores SIGINT while
// "inatci" exists; a consent question removes "zenity" from the search path
// as it answers while "onaydan_sonra_git" exists. Every start appends "kind pid" to "baslayan" and leaves
// its arguments, NUL-separated, in "arg.kind".
class TureGoreSahteDiyalog {
 public:
  TureGoreSahteDiyalog()
      : dizin_(".sahte", R"sh(#!/bin/sh
d=${0%/*}
tur=diger
soru=
for a in "$@"; do
  case "$a" in
    --progress) tur=pencere ;;
    --extra-button|--extra-button=*) tur=kod ;;
    --question) soru=1 ;;
    --info) tur=bilgi ;;
    *"Kurulumu onaylıyor musunuz?"*) tur=kurulum ;;
    *"Sürdürülsün mü?"*) tur=yenileme ;;
  esac
done
if [ "$tur" = diger ] && [ -n "$soru" ]; then tur=onay; fi
# What this one does is read before it tells of its start, so a test that
# changes it once it sees the start changes the next one only.
c=0
if [ -f "$d/$tur" ]; then c=$(/bin/cat "$d/$tur"); fi
printf '%s %s\n' "$tur" "$$" >> "$d/baslayan"
{ for a in "$@"; do printf '%s\0' "$a"; done; } > "$d/.arg.$$"
/bin/mv -f "$d/.arg.$$" "$d/arg.$tur"
if [ "$tur" = pencere ]; then
  if [ -f "$d/inatci" ]; then trap '' INT; fi
  while IFS= read -r satir; do
    printf '%s\n' "$satir" >> "$d/girdi"
    if [ -f "$d/kes" ]; then /bin/rm -f "$d/kes"; exit 1; fi
  done
  exit 0
fi
if [ "$c" = rastgele ]; then
  r=$(/usr/bin/od -An -N1 -tu1 /dev/urandom)
  case $((r % 4)) in
    0) c=0 ;;
    1) c=1 ;;
    2) c=asili ;;
    3) c=7 ;;
  esac
fi
if [ "$tur" = onay ] && [ -f "$d/onaydan_sonra_git" ]; then /bin/rm -f "$d/zenity"; fi
if [ "$c" = asili ]; then exec /bin/sleep 3600; fi
exit "$c"
)sh") {}

  // The directory of the fake, which is the whole search path (for a program the test starts).
  std::string Dizin() const { return dizin_.Yol().string(); }
  // Puts the fake on the search path as "zenity"; until then no dialog program is there.
  void Kur() { dizin_.Bagla("zenity"); }
  // What the next dialog of `tur` ("onay", "kurulum", "yenileme", "bilgi", "kod") does: an exit status, "asili" or "rastgele".
  void Cevap(std::string_view tur, std::string_view ne) { dizin_.Yaz(tur, ne); }
  // The open session window ends at its next input line, as if "Kes" was pressed.
  void Kes() { dizin_.Yaz("kes", ""); }
  // Session windows started from now on ignore the interrupt (a window slow to close).
  void InatciPencere() { dizin_.Yaz("inatci", ""); }
  // The next consent question takes the fake off the search path as it answers:
  // the dialog program is gone by the time the session window would open.
  void OnaydanSonraKaldir() { dizin_.Yaz("onaydan_sonra_git", ""); }

  // The arguments of the last dialog of `tur`.
  std::vector<std::string> Argumanlar(std::string_view tur) const {
    return dizin_.Parcalar("arg." + std::string(tur)).value_or(std::vector<std::string>{});
  }
  // The text the last dialog of `tur` showed ("--text" and its value, or "--text=…").
  std::string Metin(std::string_view tur) const {
    auto a = Argumanlar(tur);
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i] == "--text" && i + 1 < a.size()) return a[i + 1];
      if (a[i].rfind("--text=", 0) == 0) return a[i].substr(7);
    }
    return {};
  }
  // The kinds of the dialogs started so far, in order.
  std::vector<std::string> Baslayanlar() const {
    std::vector<std::string> turler;
    for (const auto& s : dizin_.Satirlar("baslayan")) turler.push_back(s.substr(0, s.find(' ')));
    return turler;
  }
  // How many dialogs of `tur` were started.
  std::size_t Sayi(std::string_view tur) const {
    std::size_t n = 0;
    for (const auto& t : Baslayanlar()) n += t == tur;
    return n;
  }
  // Dialogs started and not yet ended (a process of that id still ours).
  std::size_t Acik() const {
    std::size_t n = 0;
    for (const auto& s : dizin_.Satirlar("baslayan")) {
      const pid_t pid = std::stoi(s.substr(s.find(' ') + 1));
      auto durum = DosyaOku("/proc/" + std::to_string(pid) + "/stat");
      if (durum && durum->find(") Z ") == std::string::npos) ++n;
    }
    return n;
  }
  // The lines the session windows read.
  std::vector<std::string> Girdi() const { return dizin_.Satirlar("girdi"); }

  // Waits on this thread until `kosul` holds.
  template <class F>
  static bool Bekle(F kosul, std::chrono::milliseconds sinir) {
    const auto son = std::chrono::steady_clock::now() + sinir;
    while (!kosul()) {
      if (std::chrono::steady_clock::now() > son) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

 private:
  SahteDiyalogDizini dizin_;
};

}  // namespace testler
