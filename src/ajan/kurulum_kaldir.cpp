// The removal as the user meets it: what will go, the questions, stopping
// the running agent, and what went.
#include "ajan/kurulum_kaldir.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <vector>

#include <fmt/format.h>

#include "ajan/komut_satiri.h"
#include "ajan/kurulum.h"
#include "ajan/tek_ornek.h"
#include "anahtar/bosluk.h"
#include "gecmis/gecmis_yolu.h"

namespace ajan {

namespace {

constexpr int kKaldirmaBasarisiz = 1;
// Longer lines are still read up to their line feed, but the excess bytes are dropped, so they
// cannot become the answer to the next question.
constexpr std::size_t kCevapSiniri = 4096;

void yaz(std::string_view metin) {
  std::fwrite(metin.data(), 1, metin.size(), stdout);
  // Prompts end without a line feed, so they could stay in the buffer while cevapOku waits in
  // read.
  std::fflush(stdout);
}

// One line from standard input, a byte at a time so that nothing of the
// next answer is taken; empty at the end of input.
std::optional<std::string> cevapOku() {
  std::string satir;
  char c = 0;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // A read error counts as the end of input. Text before it is still returned as an answer; a
    // blank line gives an empty string instead of nullopt, which lets sor tell the default from a
    // closed input.
    if (n <= 0) return satir.empty() ? std::nullopt : std::optional(satir);
    if (c == '\n') return satir;
    if (satir.size() < kCevapSiniri) satir += c;
  }
}

// Asks until the answer is yes, no or empty (the default); the end of input is no.
bool sor(std::string_view soru, bool varsayilan) {
  for (;;) {
    yaz(soru);
    const auto cevap = cevapOku();
    if (!cevap) {
      yaz("\n");
      return false;
    }
    std::string c(anahtar::BoslukKirp(*cevap));
    std::ranges::transform(c, c.begin(), [](char h) { return h >= 'A' && h <= 'Z' ? static_cast<char>(h - 'A' + 'a') : h; });
    if (c.empty()) return varsayilan;
    if (c == "e" || c == "evet" || c == "y" || c == "yes") return true;
    if (c == "h" || c == "hayır" || c == "hayir" || c == "n" || c == "no") return false;
    yaz("Lütfen \"e\" (evet) ya da \"h\" (hayır) yazın.\n");
  }
}

struct Grup {
  std::vector<KaldirilacakDosya> dosyalar;
  std::vector<std::string> reddedilenler;  // lines to print
};

// Sorts one path into the group by its verdict; a missing file lands in neither list and is not
// mentioned.
void yargila(Grup& g, const std::string& yol, DosyaTuru tur, std::string_view exec = {}) {
  Yargi y = dosyaYargila(yol, tur, exec);
  if (y.sonuc == Yargi::Bizim) g.dosyalar.push_back(std::move(y.dosya));
  if (y.sonuc == Yargi::Reddedildi) g.reddedilenler.push_back(fmt::format("Dokunulmadı: {} ({})\n", yol, y.neden));
}

// Ends at the first file that cannot be removed; those before it are already gone and reported.
temel::Belki<void> kaldir(const Grup& g) {
  for (const auto& d : g.dosyalar) {
    DENE_V(dosyaKaldir(d));
    yaz(fmt::format("Kaldırıldı: {}\n", d.yol));
  }
  return {};
}

temel::Belki<void> kaldirmayiTamamla(const std::string& anahtarDizini) {
  const KurulumYollari yollar = DENE(kurulumYollari());
  const bool terminal = ::isatty(STDIN_FILENO) == 1;
  // A desktop entry is recognised by this exact Exec= value, so the path is made absolute as
  // kurulumuTamamla does for the menu entry.
  const std::string exec = execDegeri(mutlakYol(yollar.kopya)).value_or("");

  Grup program;
  yargila(program, yollar.kopya, DosyaTuru::Kopya);
  yargila(program, yollar.otomatikBaslat, DosyaTuru::Kayit, exec);
  yargila(program, yollar.menuKaydi, DosyaTuru::Kayit, exec);
  yargila(program, yollar.simgeSvg, DosyaTuru::SimgeSvg);
  yargila(program, yollar.simgePng, DosyaTuru::SimgePng);

  // The device key and the installation key; the history and its older half.
  Grup anahtarlar, gecmisDosyalari;
  for (std::string_view ad : {"anahtar", "kurulum"}) {
    yargila(anahtarlar, anahtar::YolBirlestir(anahtarDizini, ad), DosyaTuru::Veri);
  }
  const auto gecmisDizini = gecmis::GecmisDizini();
  if (gecmisDizini) {
    for (std::string_view ad : {gecmis::kDosyaAdi, gecmis::kEskiDosyaAdi}) {
      yargila(gecmisDosyalari, anahtar::YolBirlestir(*gecmisDizini, ad), DosyaTuru::Veri);
    }
  }

  for (const auto& r : program.reddedilenler) yaz(r);
  // Without a terminal no question is asked: the program files go at once, while the keys and the
  // history stay because their flags remain false.
  const bool sorulacakVeri = terminal && (!anahtarlar.dosyalar.empty() || !gecmisDosyalari.dosyalar.empty());
  if (program.dosyalar.empty() && !sorulacakVeri) {
    yaz("Kaldırılacak bir şey yok.\n");
    return {};
  }

  bool programGitsin = !program.dosyalar.empty();
  bool anahtarGitsin = false;
  bool gecmisGitsin = false;
  if (terminal) {
    if (programGitsin) {
      std::string liste = "Kaldırılacak dosyalar:\n";
      for (const auto& d : program.dosyalar) liste += fmt::format("  {}\n", d.yol);
      yaz(liste);
      programGitsin = sor("Uzak Destek bu hesaptan kaldırılsın mı? [E/h]: ", true);
      // Declining here ends the whole removal, so the key and history questions are not reached.
      if (!programGitsin) {
        yaz("Hiçbir şey kaldırılmadı.\n");
        return {};
      }
    }
    if (!anahtarlar.dosyalar.empty()) {
      anahtarGitsin = sor("Cihaz anahtarı da silinsin mi? Silinirse erişim kodu değişir. [e/H]: ", false);
    }
    if (!gecmisDosyalari.dosyalar.empty()) gecmisGitsin = sor("Oturum geçmişi de silinsin mi? [e/H]: ", false);
  }
  // Returns before calisaniDurdur, so a running agent is not disturbed when nothing is to go.
  if (!programGitsin && !anahtarGitsin && !gecmisGitsin) {
    yaz("Hiçbir şey kaldırılmadı.\n");
    return {};
  }

  // Held until the end: no agent starts while its files go.
  auto kilit = calisaniDurdur(anahtarDizini, [](pid_t pid) {
    yaz(fmt::format("Çalışan uzak destek istemcisi durduruluyor (süreç {})…\n", pid));
  });
  // Nothing has been deleted up to here, so an agent that does not stop leaves the installation
  // whole.
  if (!kilit) return temel::Sarf(std::move(kilit).error(), "çalışan istemci durdurulamadı");

  if (programGitsin) {
    DENE_V(kaldir(program));
    // The icon's folders were made for it; the shared ones stay.
    const std::string simgeler = yollar.simgeSvg.substr(0, yollar.simgeSvg.find("/hicolor/") + 8);
    // "/hicolor/" has nine characters, so adding 8 cuts the path right after "hicolor", without
    // the slash. Children come before their parents, since a directory can be removed only once it
    // is empty; the last, empty suffix is the hicolor directory itself. A folder that still holds
    // other icons stays.
    for (std::string_view alt : {"/scalable/apps", "/scalable", "/48x48/apps", "/48x48", ""}) {
      bosDiziniKaldir(simgeler + std::string(alt));
    }
  }
  if (anahtarGitsin) {
    DENE_V(kaldir(anahtarlar));
    yaz("Cihaz anahtarı silindi; bir sonraki başlatmada yeni bir erişim kodu alınır.\n");
  }
  if (gecmisGitsin) {
    DENE_V(kaldir(gecmisDosyalari));
    // gecmisDizini has a value here: gecmisGitsin can only become true when history files were
    // found in that directory.
    bosDiziniKaldir(*gecmisDizini);
  }
  yaz("Kaldırma tamamlandı.\n");
  return {};
}

}  // namespace

// A declined question or an empty list also ends with kCikisTamam; only an error is logged and
// gives the failure status.
int kaldirmaModu(const temel::Gunlukcu& gunlukcu, const std::string& anahtarDizini) {
  if (auto r = kaldirmayiTamamla(anahtarDizini); !r) {
    gunlukcu.Hatali("kaldırma başarısız", {{"hata", r.error()}});
    return kKaldirmaBasarisiz;
  }
  return kCikisTamam;
}

}  // namespace ajan
