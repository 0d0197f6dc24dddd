// The blocks a session's first screenshot needs, mapped and touched when a
// session that accepts screenshots opens. A fresh 4K shot spent three
// quarters of its time in page faults (about 110 ms against 25 ms warm);
// done when the session opens, on a thread of its own, the first shot finds
// its memory warm like every later one (it waits for a preparation still
// running rather than map the same memory beside it). The
// blocks go into the session's SicakBellek, so they leave with it; an idle
// agent prepares nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "komut/ekran/buyuk_tampon.h"
#include "temel/baglam.h"

namespace komut {

// The large blocks (bytes, as asked of buyukBlokAyir) of one shot's first
// pass over a screen of `genislik` x `yukseklik` scaled to `hedef`: the
// capture, the scaled image and the filtered rows of an opaque screen.
std::vector<std::size_t> atisBloklari(int genislik, int yukseklik, int hedef);

class AtisHazirligi {
 public:
  // Starts preparing the blocks of one shot of the primary display on a
  // thread of its own, into `sicak`; stops early once `baglam` ends. Null
  // when the thread could not start (the shot then maps its own memory).
  static std::shared_ptr<AtisHazirligi> Baslat(temel::BaglamPtr baglam, std::shared_ptr<SicakBellek> sicak);

  // True once the preparation has ended; waits at most `sure`.
  bool Bekle(std::chrono::milliseconds sure);

 private:
  void bitir();

  std::mutex kilit;
  std::condition_variable degisti;
  bool bitti = false;
};

}  // namespace komut
