#include "komut/ekran/buyuk_tampon.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace komut {
namespace {

constexpr std::size_t kBuyukSayfa = std::size_t{2} << 20;

std::size_t yukariYuvarla(std::size_t n, std::size_t birim) { return (n + birim - 1) / birim * birim; }

}  // namespace

temel::Belki<BuyukTampon> BuyukTampon::Ayir(std::size_t boyut) {
  BuyukTampon t;
  if (boyut == 0) return t;
  // Below one huge page the kernel would use small pages anyway.
  const bool buyuk = boyut >= kBuyukSayfa;
  const std::size_t kullanilan = yukariYuvarla(boyut, buyuk ? kBuyukSayfa : 4096);
  if (kullanilan < boyut) return temel::Hatali("bellek: tampon çok büyük");
  // One huge page more than needed, so the used part can start on a 2 MB boundary.
  const std::size_t harita = kullanilan + (buyuk ? kBuyukSayfa : 0);
  void* p = ::mmap(nullptr, harita, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return temel::Hatali(std::string("bellek: ") + std::strerror(errno));
  const auto adres = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t hizali = buyuk ? yukariYuvarla(adres, kBuyukSayfa) : adres;
  t.harita_ = p;
  t.haritaBoyut_ = harita;
  t.veri_ = reinterpret_cast<std::uint8_t*>(hizali);
  t.boyut_ = boyut;
  // Only a hint: without transparent huge pages the buffer works in small pages.
  if (buyuk) ::madvise(t.veri_, kullanilan, MADV_HUGEPAGE);
  return t;
}

BuyukTampon::BuyukTampon(BuyukTampon&& o) noexcept
    : veri_(std::exchange(o.veri_, nullptr)),
      boyut_(std::exchange(o.boyut_, 0)),
      harita_(std::exchange(o.harita_, nullptr)),
      haritaBoyut_(std::exchange(o.haritaBoyut_, 0)) {}

BuyukTampon& BuyukTampon::operator=(BuyukTampon&& o) noexcept {
  if (this != &o) {
    birak();
    veri_ = std::exchange(o.veri_, nullptr);
    boyut_ = std::exchange(o.boyut_, 0);
    harita_ = std::exchange(o.harita_, nullptr);
    haritaBoyut_ = std::exchange(o.haritaBoyut_, 0);
  }
  return *this;
}

BuyukTampon::~BuyukTampon() { birak(); }

void BuyukTampon::birak() {
  if (harita_ != nullptr) ::munmap(harita_, haritaBoyut_);
  harita_ = nullptr;
  veri_ = nullptr;
  boyut_ = 0;
  haritaBoyut_ = 0;
}

}  // namespace komut
