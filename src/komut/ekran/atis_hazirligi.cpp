#include "komut/ekran/atis_hazirligi.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

#include "komut/ekran/ekran_asamalari.h"
#include "komut/ekran/ekran_isleme.h"
#include "komut/ekran/ekran_yakalayici.h"
#include "komut/ekran/goruntu.h"

namespace komut {

std::vector<std::size_t> atisBloklari(int genislik, int yukseklik, int hedef) {
  std::vector<std::size_t> bloklar;
  if (genislik <= 0 || yukseklik <= 0) return bloklar;
  Goruntu alan;
  alan.Alan = {0, 0, genislik, yukseklik};
  const auto w = static_cast<std::size_t>(genislik);
  const auto h = static_cast<std::size_t>(yukseklik);
  bloklar.push_back(w * h * 4);
  std::size_t pw = w, ph = h;
  if (olceklenir(alan, hedef)) {
    pw = static_cast<std::size_t>(hedef);
    ph = static_cast<std::size_t>(olcekliYukseklik(alan, hedef));
    bloklar.push_back(pw * ph * 4);
  }
  // A captured screen is opaque: three bytes a pixel and the filter byte.
  bloklar.push_back((pw * 3 + 1) * ph);
  return bloklar;
}

namespace {

constexpr std::size_t kSayfa = 4096;
// Each block is touched in this many pieces, shared by the preparing thread
// and at most kEnCokYardimci more.
constexpr std::size_t kParcaBasina = 8;
constexpr unsigned kEnCokYardimci = 2;

void hazirla(const temel::BaglamPtr& baglam) {
  // The layout only, from the X server (also under Wayland, through
  // Xwayland): asking the portal could show the user a question.
  auto x11 = X11Yakalayici({}, baglam);
  const auto sinir = x11->EkranSiniri(0);
  if (!sinir || (baglam && baglam->Bitti())) return;
  const auto bloklar = atisBloklari(sinir->Genislik(), sinir->Yukseklik(), kHedefGenislik);
  std::size_t toplam = 0;
  for (const std::size_t b : bloklar) toplam += b;
  if (toplam > SicakBellek::kSicakBayt) return;
  std::vector<std::pair<void*, std::size_t>> ayrilan;
  for (const std::size_t b : bloklar) {
    void* p = buyukBlokAyir(b);
    if (p == nullptr) break;
    ayrilan.emplace_back(p, b);
  }
  // On a virtual machine a page the guest never used before costs the host
  // about 2 ms a megabyte whatever its size; several threads pay it at once.
  std::atomic<std::size_t> sonraki{0};
  const auto dokun = [&] {
    for (std::size_t n = sonraki++; n < ayrilan.size() * kParcaBasina; n = sonraki++) {
      if (baglam && baglam->Bitti()) return;
      const auto& [p, b] = ayrilan[n / kParcaBasina];
      const std::size_t parca = (b / kParcaBasina + kSayfa) / kSayfa * kSayfa;
      const std::size_t bas = (n % kParcaBasina) * parca;
      auto* v = static_cast<volatile std::uint8_t*>(p);
      // A write, not a read: a read maps the shared zero page and the shot would fault again.
      for (std::size_t i = bas; i < std::min(b, bas + parca); i += kSayfa) v[i] = 0;
    }
  };
  std::vector<std::thread> yardimcilar;
  const unsigned ek = std::min(kEnCokYardimci, std::max(1u, std::thread::hardware_concurrency()) - 1);
  for (unsigned i = 0; i < ek; ++i) {
    try {
      yardimcilar.emplace_back(dokun);
    } catch (const std::system_error&) {
      break;
    }
  }
  dokun();
  for (auto& t : yardimcilar) t.join();
  // Given back only now, so that none of them is handed out again above.
  for (const auto& [p, b] : ayrilan) buyukBlokBirak(p, b);
}

}  // namespace

std::shared_ptr<AtisHazirligi> AtisHazirligi::Baslat(temel::BaglamPtr baglam, std::shared_ptr<SicakBellek> sicak) {
  auto h = std::make_shared<AtisHazirligi>();
  try {
    // `sicak` is held until the blocks are in it; when the session ended
    // meanwhile, the last holder's going returns them at once.
    std::thread([h, baglam = std::move(baglam), sicak = std::move(sicak)] {
      hazirla(baglam);
      h->bitir();
    }).detach();
  } catch (const std::system_error&) {
    return nullptr;
  }
  return h;
}

bool AtisHazirligi::Bekle(std::chrono::milliseconds sure) {
  std::unique_lock k(kilit);
  return degisti.wait_for(k, sure, [this] { return bitti; });
}

void AtisHazirligi::bitir() {
  {
    std::lock_guard k(kilit);
    bitti = true;
  }
  degisti.notify_all();
}

}  // namespace komut
