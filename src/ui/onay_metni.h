// The text of the consent question. The agent's own list of what is really
// being asked for comes first, each line naming what that command sends
// away; then how long the user has and, while a session is open, that
// accepting ends it; the operator's words follow under a label that says
// who wrote them. Whatever the operator writes (a list of its own, line
// separators, a thousand lines) it cannot come before the agent's list nor
// push the buttons off the screen.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ui/metin_duzeni.h"

namespace ui {

// The heading of the list of requested actions.
inline constexpr std::string_view kIstenenIslemler = "İstenen işlemler:";
// Each action's line begins with this.
inline constexpr std::string_view kIslemImi = "• ";
// Shown for a name the command catalog does not know (never the name itself).
inline constexpr std::string_view kTanimsizIslem = "Tanımsız işlem";
// Added to the line of a command this computer cannot carry out.
inline constexpr std::string_view kYapilamazImi = " (bu bilgisayarda yapılamaz)";
// Said when a session is open while the question is asked.
inline constexpr std::string_view kOturumBitecek = "Kabul ederseniz açık olan destek oturumu sona erer.";
// The label above the operator's words.
inline constexpr std::string_view kOperatorEtiketi = "Destek görevlisinin yazdığı mesaj:";
// The consent question's layout: the lines of every dialog, and a cap on
// all of its lines that keeps the window (and both buttons) on a 1024x768
// screen at an 11 pt font.
inline constexpr std::size_t kOnaySatirGenisligi = kSatirGenisligi;
inline constexpr std::size_t kOnayAzamiSatir = 34;
inline constexpr int kOnayPencereGenisligi = kPencereGenisligi;
// Most lines the operator's text may take; at least kOperatorEnAzSatir stay
// for it whatever the list takes.
inline constexpr std::size_t kOperatorSatirSiniri = 12;
inline constexpr std::size_t kOperatorEnAzSatir = 3;

// A clock time of the local day.
struct Saat {
  int saat = 0, dakika = 0, saniye = 0;
};

// What the question says around the lists besides the operator's words.
struct OnayDurumu {
  int ekranSayisi = 0;                   // this computer's screens; 0 or less when not known
  std::chrono::seconds sure{60};         // the time to answer
  Saat bitis;                            // when that time runs out, local time
  bool oturumAcik = false;               // a session is open and would end
};

// What the line of `komut` says: what the command sends away, in plain
// words for the four commands this computer runs, the catalog's
// description for the others; nothing for a name the catalog does not know.
std::string IslemAciklamasi(std::string_view komut, int ekranSayisi);

// The dative suffix of a clock time as it is read aloud ("14:05:30'a",
// "09:00:05'e", "10:00:06'ya"): it follows the last number spoken, the
// seconds (or "sıfır" for :00).
std::string_view SaatEki(int saniye);

// "Yanıt için N saniyeniz var (HH:MM:SS'a kadar); yanıt vermezseniz istek reddedilmiş sayılır."
std::string YanitSuresiSatiri(std::chrono::seconds sure, Saat bitis);

// `simdi` + `sure` on the local clock.
Saat YerelBitis(std::chrono::system_clock::time_point simdi, std::chrono::seconds sure);

// "İstenen işlemler:" and one line per command (IslemAciklamasi, marked
// when `calisir` says this platform cannot run it), a blank line, the
// session line when one is open, the time line, a blank line,
// kOperatorEtiketi and the operator's text, every line break in it made a
// line feed and the whole laid out at kOnaySatirGenisligi columns.
std::string OnayMetni(std::string_view operatorMetni, const std::vector<std::string>& komutlar,
                      bool (*calisir)(std::string_view komut), const OnayDurumu& durum = {});

}  // namespace ui
