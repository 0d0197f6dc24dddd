// The whole screenshot pipeline on raw RGBA captures already in memory:
// single-colour test, scaling, PNG within the budget, base64. Times it beside
// the anchor kit's figures from the same run, checks the pixels against stb's
// Catmull-Rom and the size against libpng at level 1, and measures the peak
// memory of one 3840x2160 shot in a fresh process (loading its input included).
//   ekran_bench DIR [REPS]        DIR holds the kit's *.rgba inputs and results.tsv
//   ekran_bench --tek FILE W H    one shot, prints the peak resident memory in kB
// Each input's line is followed by its stages (medians over the timed runs):
// wall and CPU time, the threads kept busy (CPU / wall) and the page faults.
// Exits 1, naming the broken condition, when a pixel or size check fails;
// missed speed or memory targets are printed as "HEDEF TUTMADI".
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "capa_sonuclari.h"
#include "komut/ekran/ekran_isleme.h"
#include "komut/ekran/ekran_olcum.h"
#include "komut/goruntu_referans.h"
#include "protokol/anahtar_islemleri.h"

extern char** environ;

namespace {

using bench::capalar;
using bench::medyan;
using Saat = std::chrono::steady_clock;
int hataSayisi = 0;

// A broken pixel or size condition: the run fails.
void basarisiz(const std::string& neden) {
  std::printf("BASARISIZ: %s\n", neden.c_str());
  ++hataSayisi;
}

// A missed speed or memory target: reported loudly, but a loaded machine must not fail the run.
void hedefKacti(const std::string& neden) { std::printf("HEDEF TUTMADI: %s\n", neden.c_str()); }

bool yukle(const std::string& yol, int w, int h, komut::Goruntu& g) {
  g.Alan = {0, 0, w, h};
  g.Piksel.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  std::ifstream f(yol, std::ios::binary);
  return f.read(reinterpret_cast<char*>(g.Piksel.data()), static_cast<std::streamsize>(g.Piksel.size())).good();
}

struct Tur {
  bool tekRenk = false;
  std::size_t png = 0, b64 = 0;
  int genislik = 0, yukseklik = 0;
  komut::AsamaSuresi tekRenkSuresi, b64Suresi;
  komut::EkranOlcumu olcum;  // the budget loop's passes
};

Tur boruHatti(const komut::Goruntu& g) {
  Tur t;
  {
    komut::AsamaSayaci s(&t.tekRenkSuresi);
    t.tekRenk = komut::tekRenkMi(g);
  }
  komut::etkinEkranOlcumu = &t.olcum;
  auto png = komut::PngUret(&g, komut::kHedefGenislik);
  komut::etkinEkranOlcumu = nullptr;
  if (!png) {
    basarisiz("PngUret: " + png.error().Metin());
    return t;
  }
  std::string b64;
  {
    komut::AsamaSayaci s(&t.b64Suresi);
    b64 = protokol::Base64Kodla(png->Bayt);
  }
  t.png = png->Bayt.size();
  t.b64 = b64.size();
  t.genislik = png->Genislik;
  t.yukseklik = png->Yukseklik;
  return t;
}

// CPU time of the whole process (every thread), in ms.
double islemciMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// One line of the stage table: medians of the runs' figures for one stage.
void asamaSatiri(const std::string& ad, const std::vector<komut::AsamaSuresi>& olcumler) {
  std::vector<double> duvar, islemci, hata;
  for (const auto& o : olcumler) {
    duvar.push_back(o.DuvarMs);
    islemci.push_back(o.IslemciMs);
    hata.push_back(static_cast<double>(o.SayfaHatasi));
  }
  const double d = medyan(duvar), c = medyan(islemci);
  std::printf("    %-18s %9.2f %11.2f %8.1f %12.0f\n", ad.c_str(), d, c, d > 0 ? c / d : 0.0, medyan(hata));
}

// The stage table of one input from its timed runs.
void asamaTablosu(const std::vector<Tur>& turlar) {
  std::printf("    %-18s %9s %11s %8s %12s\n", "aşama", "duvar ms", "işlemci ms", "iş parç.", "sayfa hatası");
  auto topla = [&](auto secici) {
    std::vector<komut::AsamaSuresi> v;
    for (const auto& t : turlar) v.push_back(secici(t));
    return v;
  };
  asamaSatiri("tek renk", topla([](const Tur& t) { return t.tekRenkSuresi; }));
  // Every run takes the same passes: the input does not change.
  const auto& gecisler = turlar.front().olcum.Gecisler;
  for (std::size_t i = 0; i < gecisler.size(); ++i) {
    const std::string onek = std::to_string(gecisler[i].Genislik) + " ";
    auto gecis = [&](komut::AsamaSuresi komut::GecisOlcumu::*a) {
      return topla([&](const Tur& t) { return i < t.olcum.Gecisler.size() ? t.olcum.Gecisler[i].*a : komut::AsamaSuresi{}; });
    };
    if (gecisler[i].Olceklendi) asamaSatiri(onek + "ölçek", gecis(&komut::GecisOlcumu::Olcek));
    asamaSatiri(onek + "PNG filtre", gecis(&komut::GecisOlcumu::Filtre));
    asamaSatiri(onek + "deflate", gecis(&komut::GecisOlcumu::Deflate));
  }
  asamaSatiri("base64", topla([](const Tur& t) { return t.b64Suresi; }));
}

// The pixel and size conditions at one width of the budget loop.
void denetle(const std::string& ad, const komut::Goruntu& g, int hedef) {
  const komut::Goruntu bizim = komut::olcekle(g, hedef);
  if (komut::olceklenir(g, hedef)) {
    const int fark = referans::enBuyukFark(bizim, referans::stbOlcekle(g, bizim.Genislik(), bizim.Yukseklik()));
    std::printf("  %s @%d: en büyük fark stb'ye göre %d düzey\n", ad.c_str(), hedef, fark);
    if (fark < 0 || fark > 2) basarisiz(ad + ": ölçekli pikseller stb'den 2 düzeyden fazla ayrılıyor");
  }
  auto png = komut::pngKodla(bizim);
  if (!png) {
    basarisiz(ad + ": pngKodla: " + png.error().Metin());
    return;
  }
  const auto geri = referans::pngCoz(*png);
  if (!geri || referans::enBuyukFark(*geri, bizim) != 0) basarisiz(ad + ": PNG aynı raster'a çözülmüyor");
  const auto ref = referans::libpngKodla(bizim);
  const double oran = static_cast<double>(png->size()) / static_cast<double>(ref.size());
  std::printf("  %s @%d: PNG %zu bayt, libpng düzey 1 %zu bayt, oran %.3f\n", ad.c_str(), hedef, png->size(), ref.size(),
              oran);
  if (ref.empty() || oran > 1.10) basarisiz(ad + ": PNG libpng düzey 1'in %10 üzerinde");
}

// A memory figure of this process (VmHWM: the peak, VmRSS: now), in kB; -1 when unreadable.
long kendiBellegim(const char* alan) {
  std::ifstream f("/proc/self/status");
  std::string satir;
  const std::string onek = std::string(alan) + ":";
  while (std::getline(f, satir)) {
    if (satir.starts_with(onek)) return std::atol(satir.c_str() + onek.size());
  }
  return -1;
}

// Peak resident memory of one shot (its input loaded) in a fresh process,
// above what the program held before it: as the process itself reads it. (The kernel's figure for a
// child, ru_maxrss, starts from the parent's resident memory at the time of
// the spawn: it counted this process's own inputs.)
long tekAtisBellegi(const char* kendi, const std::string& yol, int w, int h) {
  const std::string ws = std::to_string(w), hs = std::to_string(h);
  std::vector<char*> argv{const_cast<char*>(kendi), const_cast<char*>("--tek"), const_cast<char*>(yol.c_str()),
                          const_cast<char*>(ws.c_str()), const_cast<char*>(hs.c_str()), nullptr};
  int boru[2];
  if (::pipe2(boru, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t eylem;
  posix_spawn_file_actions_init(&eylem);
  posix_spawn_file_actions_adddup2(&eylem, boru[1], STDOUT_FILENO);
  pid_t pid = -1;
  const int e = posix_spawn(&pid, kendi, &eylem, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&eylem);
  ::close(boru[1]);
  std::string cikti;
  char tampon[4096];
  for (ssize_t n; e == 0 && (n = ::read(boru[0], tampon, sizeof tampon)) > 0;) cikti.append(tampon, static_cast<std::size_t>(n));
  ::close(boru[0]);
  if (e != 0) return -1;
  int durum = 0;
  if (::waitpid(pid, &durum, 0) != pid || !WIFEXITED(durum) || WEXITSTATUS(durum) != 0) return -1;
  long kb = -1;
  std::istringstream satirlar(cikti);
  for (std::string satir; std::getline(satirlar, satir);) {
    if (satir.starts_with("tepe_kb ")) {
      kb = std::atol(satir.c_str() + 8);
    } else {
      std::printf("%s\n", satir.c_str());
    }
  }
  return kb;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--tek") {
    // The program's own code and libraries, which an agent holds anyway (its idle figure).
    const long taban = kendiBellegim("VmRSS");
    komut::Goruntu g;
    if (!yukle(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), g)) return 2;
    // The first shot of a process meets only fresh memory: its time and page
    // faults are what an agent's first screenshot pays.
    komut::AsamaSuresi ilk;
    Tur t;
    {
      komut::AsamaSayaci s(&ilk);
      t = boruHatti(g);
    }
    std::printf("  yeni süreçte ilk atış %.2f ms (işlemci %.2f ms), %ld sayfa hatası\n", ilk.DuvarMs, ilk.IslemciMs,
                ilk.SayfaHatasi);
    std::printf("  süreç tepesi %ld kB, programın kendisi %ld kB\n", kendiBellegim("VmHWM"), taban);
    std::printf("tepe_kb %ld\n", kendiBellegim("VmHWM") - taban);
    std::fflush(stdout);
    return t.png > 0 ? 0 : 1;
  }
  if (argc < 2) {
    std::fprintf(stderr, "kullanım: ekran_bench DIZIN [TEKRAR] | --tek DOSYA G Y\n");
    return 2;
  }
  const std::string dizin = argv[1];
  const int tekrar = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;
  const auto capa = capalar(dizin);

  struct Girdi {
    std::string ad;
    int w, h;
    double hedefOran;  // required speed-up over both anchors
  };
  const std::vector<Girdi> girdiler{{"desktop-3840x2160", 3840, 2160, 8.0},
                                    {"noisy-3840x2160", 3840, 2160, 6.0},
                                    {"desktop-1920x1080", 1920, 1080, 8.0}};
  for (const auto& gi : girdiler) {
    komut::Goruntu g;
    if (!yukle(dizin + "/" + gi.ad + ".rgba", gi.w, gi.h, g)) {
      basarisiz(gi.ad + ".rgba okunamadı");
      continue;
    }
    std::vector<double> sureler, islemci;
    std::vector<Tur> turlar;
    Tur t = boruHatti(g);
    // A second of untimed runs first: a machine just busy with the kit (or a
    // second core just woken) settles before the timed ones.
    for (const auto son = Saat::now() + std::chrono::seconds(1); Saat::now() < son;) t = boruHatti(g);
    for (int i = 0; i < tekrar; ++i) {
      const auto bas = Saat::now();
      const double c0 = islemciMs();
      t = boruHatti(g);
      sureler.push_back(std::chrono::duration<double, std::milli>(Saat::now() - bas).count());
      islemci.push_back(islemciMs() - c0);
      turlar.push_back(t);
    }
    const double m = medyan(sureler);
    std::printf("%s: medyan %.2f ms (işlemci %.2f ms), %dx%d, PNG %zu bayt, base64 %zu bayt%s\n", gi.ad.c_str(), m,
                medyan(islemci), t.genislik, t.yukseklik, t.png, t.b64, t.tekRenk ? " (tek renk!)" : "");
    asamaTablosu(turlar);
    for (const char* impl : {"c-stb-libpng", "py-pillow"}) {
      auto a = capa.find(impl);
      if (a == capa.end() || !a->second.contains(gi.ad)) {
        std::printf("  %s: çapa sonucu yok\n", impl);
        if (gi.hedefOran > 0) hedefKacti(gi.ad + ": " + impl + " çapası bu çalışmada yok");
        continue;
      }
      const double oran = a->second.at(gi.ad) / m;
      std::printf("  %s: %.2f ms, bizimki %.2fx hızlı (hedef %.0fx)\n", impl, a->second.at(gi.ad), oran, gi.hedefOran);
      if (gi.hedefOran > 0 && oran < gi.hedefOran) {
        hedefKacti(gi.ad + ": " + impl + "'e göre hız");
      }
    }
    // The conditions at the first width tried and at the width sent.
    denetle(gi.ad, g, komut::kHedefGenislik);
    if (t.genislik != std::min(gi.w, komut::kHedefGenislik)) denetle(gi.ad, g, t.genislik);
    {
      const long kb = tekAtisBellegi(argv[0], dizin + "/" + gi.ad + ".rgba", gi.w, gi.h);
      const double ham = static_cast<double>(g.Piksel.size()) / 1024.0;
      std::printf("  tek atışın en yüksek belleği (yakalama dahil) %ld kB = ham yakalamanın %.2f katı (sınır 2.5)\n", kb,
                  kb / ham);
      if (kb < 0 || kb > 2.5 * ham) hedefKacti(gi.ad + ": tek atışın belleği ham yakalamanın 2.5 katını aşıyor");
    }
  }
  if (hataSayisi > 0) {
    std::printf("BASARISIZ: %d koşul tutmadı\n", hataSayisi);
    return 1;
  }
  std::printf("tamam\n");
  return 0;
}
