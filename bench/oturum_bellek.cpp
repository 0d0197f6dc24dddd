// Memory of queued screenshots: the peak resident memory (VmHWM) and thread
// count of the agent's side while a session's screenshots run two at a time
// and while a full line is queued at once (two running,
// thirty-two waiting), on a 1280x800 Xvfb screen, with the
// real client, executor and development relay in this process. The peak is
// reset before each phase (clear_refs 5), so each is measured from the
// same warmed-up start: one screenshot, two sent together, a full line.
// The session keeps its large blocks warm between shots; they are reported
// apart and must not grow with the queue.
// Two running hold about twice what one does; a full line must too, where
// thirty-four running at once would hold some thirty-four times one.
//
// Built on the session tests' scaffolding (GoogleTest fixtures), run once
// by scripts/bench.sh; fails when a full line adds more than four times what
// one adds, or more than two ever run at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include <fmt/format.h>

#include "baglanti/ekranli_oturum.h"
#include "komut/ekran/buyuk_tampon.h"

namespace {

// A field of /proc/self/status in its own unit (kB for memory); -1 when missing.
long durumAlani(const char* ad) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char satir[256];
  long deger = -1;
  const std::string onek = std::string(ad) + ":";
  while (std::fgets(satir, sizeof satir, f)) {
    if (std::string_view(satir).starts_with(onek)) {
      std::sscanf(satir + onek.size(), "%ld", &deger);
      break;
    }
  }
  std::fclose(f);
  return deger;
}

// Sets the peak resident memory back to the current one.
bool tepeyiSifirla() {
  const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool tamam = ::write(fd, "5", 1) == 1;
  ::close(fd);
  return tamam;
}

struct Evre {
  long basKiB = 0;   // resident at the start
  long tepeKiB = 0;  // peak during
  long enCokIsParcacigi = 0;
  std::size_t enCokCalisan = 0;
};

using OturumBellegi = testyardim::EkranliOturum;

// As many as a session's line holds: more would be refused at once.
constexpr int kDoluSira = static_cast<int>(baglanti::kAyniAndaKomut + baglanti::kEnCokBekleyenKomut);

constexpr std::size_t kIkiAtisBlok = 2 * (std::size_t{4} << 20) * baglanti::kAyniAndaKomut;

TEST_F(OturumBellegi, DoluSiradakiEkranGoruntusuIkisiKadar) {
  // glibc raises its mmap threshold to the size of each large block freed,
  // so after the first screenshot megabyte buffers come from the heap and
  // stay there when freed: the peak then counts what the allocator kept for
  // reuse, which depends on the order the threads freed in (3.0 to 5.6
  // times one capture in runs of the same binary). A fixed threshold gives
  // every large block back when it is freed, so the peak is what was alive.
  ASSERT_EQ(mallopt(M_MMAP_THRESHOLD, 256 * 1024), 1);
  ASSERT_TRUE(OturumAc());
  auto evre = [&](int n) {
    Evre e;
    EXPECT_TRUE(tepeyiSifirla()) << "/proc/self/clear_refs yazılamadı";
    e.basKiB = durumAlani("VmRSS");
    const auto gonderilen = EkranGoruntusuIste(n);
    const auto gelen = SonuclariBekle(gonderilen, kSinir * 4, [&] {
      e.enCokIsParcacigi = std::max(e.enCokIsParcacigi, durumAlani("Threads"));
      e.enCokCalisan = std::max(e.enCokCalisan, baglanti::IstemciTestErisimi::calisanKomut(*istemci));
    });
    EXPECT_EQ(gelen, gonderilen);
    e.tepeKiB = durumAlani("VmHWM");
    return e;
  };
  // Warm-up: libraries, the allocator's arenas, the relay's buffers, and the
  // large blocks the session keeps warm (buyuk_tampon.h): a full line keeps
  // both places busy, so what two shots running at once need is kept from
  // here on. Without it the first phase with a real overlap grew by a second
  // set of blocks that "one" never needed (the full line over one 11 to 12 where the
  // transient memory alone is about 2).
  evre(kDoluSira);
  const std::size_t tutulan = komut::SicakBellek::Tutulan();
  const Evre bir = evre(1);
  const Evre iki = evre(2);
  const Evre kirk = evre(kDoluSira);

  fmt::print("{:<22} {:>10} {:>10} {:>10} {:>9} {:>8}\n", "evre", "baş KiB", "tepe KiB", "artış KiB", "iş parç.", "çalışan");
  for (const auto& [ad, e] : {std::pair<const char*, const Evre&>{"bir ekran görüntüsü", bir},
                              std::pair<const char*, const Evre&>{"iki, birlikte", iki},
                              std::pair<const char*, const Evre&>{"dolu sıra (34)", kirk}}) {
    fmt::print("{:<22} {:>10} {:>10} {:>10} {:>9} {:>8}\n", ad, e.basKiB, e.tepeKiB, e.tepeKiB - e.basKiB,
               e.enCokIsParcacigi, e.enCokCalisan);
  }
  // Two running hold at most twice one, plus the queue's messages; the
  // whole line running at once would hold some thirty-four times one.
  const double oran = static_cast<double>(kirk.tepeKiB - kirk.basKiB) / static_cast<double>(std::max(1L, bir.tepeKiB - bir.basKiB));
  fmt::print("dolu sıranın artışı / birin artışı: {:.2f} (sınır 4)\n", oran);
  // The kept blocks do not grow with the queue: those of two shots at most
  // (each a 1280x800 capture and its filtered rows, 4 MiB apiece in 2 MiB pages).
  const std::size_t tutulanSonra = komut::SicakBellek::Tutulan();
  fmt::print("oturumun sıcak tuttuğu bloklar: ısınınca {} KiB, dolu sıradan sonra {} KiB (sınır {} KiB)\n", tutulan / 1024,
             tutulanSonra / 1024, kIkiAtisBlok / 1024);
  EXPECT_LE(tutulanSonra, kIkiAtisBlok);
  EXPECT_EQ(tutulanSonra, tutulan) << "a full line kept more blocks than the warm-up's two at a time";
  EXPECT_LE(kirk.enCokCalisan, baglanti::kAyniAndaKomut);
  EXPECT_LE(oran, 4.0) << "a full line of screenshots held more than two running ones";
}

}  // namespace
