// A stand-in dialog program for the session tests, told apart by dialog
// kind: the consent question ("onay"), the installation question
// ("kurulum"), the session window ("pencere") and the access-code window of
// the real agent ("kod", told by its extra button). Installed as "zenity" in a
// directory that is the whole search path (what is there decides which
// dialogs the agent can show).
//
// For each question a file of the kind's name holds what the next one does:
// an exit status, "asili" (hang until killed) or "rastgele" (one of accept,
// refuse, hang and failure, at random). A session window appends every
// input line to "girdi" and ends with status 1 (the user's "Kes") at the
// next line once "kes" exists, which it removes; it ignores SIGINT while
// "inatci" exists. Every start appends "kind
// pid" to "baslayan" and leaves its arguments, NUL-separated, in "arg.kind".
#pragma once

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ui/ui_yardimci.h"

namespace testyardim {

class SahteDiyalog {
 public:
  SahteDiyalog() : yol_("PATH", dizin_.Yol().string()), ekran_("DISPLAY", uitest::kSahteEkran) {
    const auto betik = dizin_.Yol() / ".sahte";
    uitest::DosyaYaz(betik, R"sh(#!/bin/sh
d=${0%/*}
tur=diger
soru=
for a in "$@"; do
  case "$a" in
    --progress) tur=pencere ;;
    --extra-button|--extra-button=*) tur=kod ;;
    --question) soru=1 ;;
    *"Kurulumu onaylıyor musunuz?"*) tur=kurulum ;;
  esac
done
if [ "$tur" = diger ] && [ -n "$soru" ]; then tur=onay; fi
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
c=0
if [ -f "$d/$tur" ]; then c=$(/bin/cat "$d/$tur"); fi
if [ "$c" = rastgele ]; then
  r=$(/usr/bin/od -An -N1 -tu1 /dev/urandom)
  case $((r % 4)) in
    0) c=0 ;;
    1) c=1 ;;
    2) c=asili ;;
    3) c=7 ;;
  esac
fi
if [ "$c" = asili ]; then exec /bin/sleep 3600; fi
exit "$c"
)sh");
    std::filesystem::permissions(betik, std::filesystem::perms::owner_all);
  }
  SahteDiyalog(const SahteDiyalog&) = delete;
  SahteDiyalog& operator=(const SahteDiyalog&) = delete;

  // The directory of the fake, which is the whole search path (for a program the test starts).
  std::string Dizin() const { return dizin_.Yol().string(); }
  // Puts the fake on the search path as "zenity"; until then no dialog program is there.
  void Kur() { std::filesystem::create_symlink(".sahte", dizin_.Yol() / "zenity"); }
  // What the next question of `tur` ("onay", "kurulum", "kod") does: an exit status, "asili" or "rastgele".
  void Cevap(std::string_view tur, std::string_view ne) { uitest::DosyaYaz(dizin_.Yol() / std::string(tur), ne); }
  // The open session window ends at its next input line, as if "Kes" was pressed.
  void Kes() { uitest::DosyaYaz(dizin_.Yol() / "kes", ""); }
  // Session windows started from now on ignore the interrupt (a window slow to close).
  void InatciPencere() { uitest::DosyaYaz(dizin_.Yol() / "inatci", ""); }

  // The arguments of the last dialog of `tur`.
  std::vector<std::string> Argumanlar(std::string_view tur) const {
    auto ham = uitest::DosyaOku(dizin_.Yol() / ("arg." + std::string(tur))).value_or("");
    std::vector<std::string> parcalar;
    std::string parca;
    for (char c : ham) {
      if (c == '\0') {
        parcalar.push_back(std::move(parca));
        parca.clear();
      } else {
        parca.push_back(c);
      }
    }
    return parcalar;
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
    for (const auto& s : satirlar("baslayan")) turler.push_back(s.substr(0, s.find(' ')));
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
    for (const auto& s : satirlar("baslayan")) {
      const pid_t pid = std::stoi(s.substr(s.find(' ') + 1));
      auto durum = uitest::DosyaOku("/proc/" + std::to_string(pid) + "/stat");
      if (durum && durum->find(") Z ") == std::string::npos) ++n;
    }
    return n;
  }
  // The lines the session windows read.
  std::vector<std::string> Girdi() const { return satirlar("girdi"); }

  // Waits on this thread until `kosul` holds.
  template <class F>
  static bool Bekle(F kosul, std::chrono::milliseconds sinir) {
    const auto son = std::chrono::steady_clock::now() + sinir;
    while (!kosul()) {
      if (std::chrono::steady_clock::now() > son) return false;
      std::this_thread::sleep_for(uitest::kYoklamaAraligi);
    }
    return true;
  }

 private:
  std::vector<std::string> satirlar(const char* ad) const {
    std::vector<std::string> v;
    std::istringstream s(uitest::DosyaOku(dizin_.Yol() / ad).value_or(""));
    for (std::string satir; std::getline(s, satir);) v.push_back(satir);
    return v;
  }

  uitest::GeciciDizin dizin_;
  uitest::OrtamDegiskeni yol_;
  uitest::OrtamDegiskeni ekran_;  // no dialog starts without a display named
};

}  // namespace testyardim
