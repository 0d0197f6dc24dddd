#include "komut/ekran/buyuk_tampon.h"

#include <sys/mman.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace komut {
namespace {

constexpr std::size_t kBuyukSayfa = std::size_t{2} << 20;

std::size_t yukariYuvarla(std::size_t n, std::size_t birim) { return (n + birim - 1) / birim * birim; }

// The blocks kept while a SicakBellek lives: aligned start and rounded size.
struct Saklanan {
  void* adres;
  std::size_t boyut;
};

struct Sicak {
  std::mutex kilit;
  int tutan = 0;
  std::vector<Saklanan> bloklar;
  std::size_t toplam = 0;
  std::condition_variable degisti;
};

// Never destroyed: a detached capture thread may let go of the last
// SicakBellek while the process exits, after static destructors have run.
Sicak& sicak() {
  static Sicak* s = new Sicak;
  return *s;
}

void* haritala(std::size_t kullanilan) {
  // Mapped one huge page longer, then trimmed to the 2 MB-aligned part:
  // freeing needs only the pointer and the size.
  void* p = ::mmap(nullptr, kullanilan + kBuyukSayfa, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const auto adres = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t hizali = yukariYuvarla(adres, kBuyukSayfa);
  if (hizali > adres) ::munmap(p, hizali - adres);
  if (const std::size_t kuyruk = kBuyukSayfa - (hizali - adres); kuyruk > 0) {
    ::munmap(reinterpret_cast<void*>(hizali + kullanilan), kuyruk);
  }
  ::madvise(reinterpret_cast<void*>(hizali), kullanilan, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(hizali);
}

}  // namespace

SicakBellek::SicakBellek() {
  std::lock_guard k(sicak().kilit);
  if (sicak().tutan++ == 0) sicak().bloklar.reserve(kSicakBlok);
}

SicakBellek::~SicakBellek() {
  std::vector<Saklanan> birakilan;
  {
    std::lock_guard k(sicak().kilit);
    if (--sicak().tutan == 0) {
      birakilan.swap(sicak().bloklar);
      sicak().toplam = 0;
    }
  }
  sicak().degisti.notify_all();
  for (const auto& b : birakilan) ::munmap(b.adres, b.boyut);
}

std::size_t SicakBellek::Tutulan() {
  std::lock_guard k(sicak().kilit);
  return sicak().toplam;
}

bool SicakBellek::TutulanBekle(const std::function<bool(std::size_t)>& kosul, std::chrono::milliseconds sure) {
  std::unique_lock k(sicak().kilit);
  return sicak().degisti.wait_for(k, sure, [&] { return kosul(sicak().toplam); });
}

void* buyukBlokAyir(std::size_t bayt) {
  if (bayt < kBuyukSayfa) return std::calloc(bayt == 0 ? 1 : bayt, 1);
  const std::size_t kullanilan = yukariYuvarla(bayt, kBuyukSayfa);
  if (kullanilan < bayt || kullanilan + kBuyukSayfa < kullanilan) return nullptr;
  {
    Sicak& s = sicak();
    std::lock_guard k(s.kilit);
    for (auto it = s.bloklar.begin(); it != s.bloklar.end(); ++it) {
      if (it->boyut == kullanilan) {
        void* p = it->adres;
        s.toplam -= it->boyut;
        s.bloklar.erase(it);
        return p;
      }
    }
  }
  return haritala(kullanilan);
}

void buyukBlokBirak(void* p, std::size_t bayt) noexcept {
  if (p == nullptr) return;
  if (bayt < kBuyukSayfa) {
    std::free(p);
    return;
  }
  Saklanan birakilan[SicakBellek::kSicakBlok + 1];
  std::size_t n = 0;
  const std::size_t boyut = yukariYuvarla(bayt, kBuyukSayfa);
  {
    Sicak& s = sicak();
    std::lock_guard k(s.kilit);
    if (s.tutan > 0 && boyut <= SicakBellek::kSicakBayt) {
      // The oldest make room: a session that changed its screen keeps its new sizes.
      while (!s.bloklar.empty() &&
             (s.bloklar.size() >= SicakBellek::kSicakBlok || s.toplam + boyut > SicakBellek::kSicakBayt)) {
        birakilan[n++] = s.bloklar.front();
        s.toplam -= s.bloklar.front().boyut;
        s.bloklar.erase(s.bloklar.begin());
      }
      // Room for kSicakBlok was reserved by the first holder: no allocation here.
      s.bloklar.push_back({p, boyut});
      s.toplam += boyut;
    } else {
      birakilan[n++] = {p, boyut};
    }
  }
  sicak().degisti.notify_all();
  for (std::size_t i = 0; i < n; ++i) ::munmap(birakilan[i].adres, birakilan[i].boyut);
}

temel::Belki<BuyukTampon> BuyukTampon::Ayir(std::size_t boyut) {
  BuyukTampon t;
  if (boyut == 0) return t;
  t.veri_ = static_cast<std::uint8_t*>(buyukBlokAyir(boyut));
  if (t.veri_ == nullptr) return temel::Hatali(std::string("bellek: ") + std::strerror(ENOMEM));
  t.boyut_ = boyut;
  return t;
}

BuyukTampon::BuyukTampon(BuyukTampon&& o) noexcept
    : veri_(std::exchange(o.veri_, nullptr)), boyut_(std::exchange(o.boyut_, 0)) {}

BuyukTampon& BuyukTampon::operator=(BuyukTampon&& o) noexcept {
  if (this != &o) {
    birak();
    veri_ = std::exchange(o.veri_, nullptr);
    boyut_ = std::exchange(o.boyut_, 0);
  }
  return *this;
}

BuyukTampon::~BuyukTampon() { birak(); }

void BuyukTampon::birak() {
  buyukBlokBirak(veri_, boyut_);
  veri_ = nullptr;
  boyut_ = 0;
}

}  // namespace komut
