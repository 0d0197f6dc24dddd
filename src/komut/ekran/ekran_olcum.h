// Stage times of the screenshot's image work, collected only when a bench asks
// for them (`ekran_bench` prints them per input, so a slow stage shows at once).
// The stages add to the record that the calling thread has set; without one
// each stage costs a test of a thread-local pointer.
#pragma once

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <vector>

namespace komut {

struct AsamaSuresi {
  double DuvarMs = 0;
  double IslemciMs = 0;  // CPU time of the whole process: IslemciMs / DuvarMs is the threads kept busy
  long SayfaHatasi = 0;  // minor page faults: first touches of fresh memory
};

// One pass of the budget loop: scaling (absent at the capture's own width),
// row filtering and deflate.
struct GecisOlcumu {
  int Genislik = 0;
  bool Olceklendi = false;
  AsamaSuresi Olcek, Filtre, Deflate;
};

struct EkranOlcumu {
  // The capture's requests to the X server (its copy into shared memory) and
  // the conversion of its pixels to RGBA, summed over the bands.
  AsamaSuresi Yakalama, Donusum;
  AsamaSuresi TekRenk, Base64;
  // The wait for the session's preparation of its first shot (atis_hazirligi.h).
  AsamaSuresi HazirlikBekleme;
  std::vector<GecisOlcumu> Gecisler;
};

// The record of the calling thread, or none.
inline thread_local EkranOlcumu* etkinEkranOlcumu = nullptr;
// A record for the screenshot command's own thread, which a bench that runs
// the whole agent in its process cannot set: the command's thread takes it
// up when it starts, if its own is unset. One shot at a time is measured.
inline std::atomic<EkranOlcumu*> komutEkranOlcumu{nullptr};

// Times one stage into `hedef` from its construction to its destruction.
class AsamaSayaci {
 public:
  explicit AsamaSayaci(AsamaSuresi* hedef) : hedef_(hedef) {
    if (hedef_ != nullptr) oku(duvar_, islemci_, hata_);
  }
  ~AsamaSayaci() {
    if (hedef_ == nullptr) return;
    double duvar = 0, islemci = 0;
    long hata = 0;
    oku(duvar, islemci, hata);
    hedef_->DuvarMs += duvar - duvar_;
    hedef_->IslemciMs += islemci - islemci_;
    hedef_->SayfaHatasi += hata - hata_;
  }
  AsamaSayaci(const AsamaSayaci&) = delete;
  AsamaSayaci& operator=(const AsamaSayaci&) = delete;

 private:
  static void oku(double& duvar, double& islemci, long& hata) {
    duvar = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    islemci = static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    hata = r.ru_minflt;
  }

  AsamaSuresi* hedef_;
  double duvar_ = 0, islemci_ = 0;
  long hata_ = 0;
};

// A stage of the whole shot, or none when nobody measures.
inline AsamaSuresi* atisAsamasi(AsamaSuresi EkranOlcumu::*asama) {
  EkranOlcumu* o = etkinEkranOlcumu;
  return o == nullptr ? nullptr : &(o->*asama);
}

// The stage of the current pass, or none when nobody measures.
inline AsamaSuresi* gecisAsamasi(AsamaSuresi GecisOlcumu::*asama) {
  EkranOlcumu* o = etkinEkranOlcumu;
  if (o == nullptr || o->Gecisler.empty()) return nullptr;
  return &(o->Gecisler.back().*asama);
}

}  // namespace komut
