// What the key store leaves in memory it gives back, and how much it takes
// for a hostile file. This program replaces the global operator new/delete and
// OpenSSL's allocator with ones that never really free: every freed block is
// kept, so a test can search all of them for a seed or a key text after the
// fact, and every allocation is counted. That is why it is a program of its
// own, with its own main (OpenSSL takes an allocator only before its first
// allocation).
//
// Under AddressSanitizer the replacements here take the place of ASan's own
// operator new/delete (the program's definitions come first); they allocate
// through malloc, which ASan still serves, and the kept blocks stay reachable
// from this file's list, so the leak check does not count them.
#include <fcntl.h>
#include <malloc.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <new>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "anahtar/anahtarlik.h"
#include "anahtar/dosya.h"
#include "ortak/gecici_dizin.h"

namespace {

struct BirakilanBlok {
  const void* adres;
  std::size_t boy;
};

// Plain malloc'd storage: the list must not go through the operators it serves.
std::mutex gKilit;
BirakilanBlok* gBloklar = nullptr;
std::size_t gSayi = 0;
std::size_t gKapasite = 0;
std::atomic<std::size_t> gAyrilan{0};

void sakla(void* p) {
  if (p == nullptr) return;
  const std::size_t boy = ::malloc_usable_size(p);
  std::lock_guard kilit(gKilit);
  if (gSayi == gKapasite) {
    const std::size_t yeni = gKapasite == 0 ? 4096 : 2 * gKapasite;
    auto* liste = static_cast<BirakilanBlok*>(std::realloc(gBloklar, yeni * sizeof(BirakilanBlok)));
    if (liste == nullptr) std::abort();
    gBloklar = liste;
    gKapasite = yeni;
  }
  gBloklar[gSayi++] = {p, boy};
}

void* ayir(std::size_t n) {
  gAyrilan += n;
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) std::abort();
  return p;
}

void* hizaliAyir(std::size_t n, std::align_val_t hiza) {
  const auto h = static_cast<std::size_t>(hiza);
  gAyrilan += n;
  void* p = std::aligned_alloc(h, (n + h - 1) / h * h + h);
  if (p == nullptr) std::abort();
  return p;
}

void* opensslAyir(std::size_t n, const char*, int) { return ayir(n); }

void* opensslYenidenAyir(void* eski, std::size_t n, const char*, int) {
  if (eski == nullptr) return ayir(n);
  if (n == 0) {
    sakla(eski);
    return nullptr;
  }
  void* yeni = ayir(n);
  std::memcpy(yeni, eski, std::min(n, ::malloc_usable_size(eski)));
  sakla(eski);
  return yeni;
}

void opensslBirak(void* p, const char*, int) { sakla(p); }

// The number of kept blocks that hold `aranan` anywhere.
std::size_t icerenBloklar(std::span<const unsigned char> aranan) {
  std::lock_guard kilit(gKilit);
  std::size_t bulunan = 0;
  for (std::size_t i = 0; i < gSayi; ++i) {
    if (::memmem(gBloklar[i].adres, gBloklar[i].boy, aranan.data(), aranan.size()) != nullptr) ++bulunan;
  }
  return bulunan;
}

// The key file's text and the seed it holds, read without the heap (a copy
// of ours in a freed block would be found by the search).
struct OkunanAnahtar {
  char metin[89] = {};
  unsigned char ozel[66] = {};
  bool tamam = false;

  std::span<const unsigned char> Tohum() const { return {ozel, 32}; }
  // The first 42 characters encode the first 31 bytes of the seed.
  std::span<const unsigned char> MetinBasi() const { return {reinterpret_cast<const unsigned char*>(metin), 42}; }
};

void anahtarOku(const std::string& yol, OkunanAnahtar& a) {
  a.tamam = false;
  const int fd = ::open(yol.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const ssize_t n = ::read(fd, a.metin, 88);
  ::close(fd);
  if (n != 88) return;
  a.tamam = EVP_DecodeBlock(a.ozel, reinterpret_cast<const unsigned char*>(a.metin), 88) == 66;
}

void izYok(const OkunanAnahtar& a, const char* adim) {
  ASSERT_TRUE(a.tamam) << adim;
  EXPECT_EQ(icerenBloklar(a.Tohum()), 0u) << adim << ": a freed block holds the seed";
  EXPECT_EQ(icerenBloklar(a.MetinBasi()), 0u) << adim << ": a freed block holds the key text";
}

TEST(BirakilanBellek, AnahtarIzBirakmaz) {
  testler::GeciciDizin kok;
  const std::string dizin = kok / "tervan-uzak";
  const std::string yol = dizin + "/anahtar";
  static OkunanAnahtar ilk, yeni;

  // First run: no key yet, so it is made.
  {
    auto a = anahtar::Yukle(dizin);
    ASSERT_TRUE(a.has_value()) << a.error().Metin();
  }
  anahtarOku(yol, ilk);
  izYok(ilk, "first load");

  // A renewal (a new code, a collision), then a load of the stored key and a signature.
  {
    auto y = anahtar::Yenile(dizin);
    ASSERT_TRUE(y.has_value()) << y.error().Metin();
  }
  anahtarOku(yol, yeni);
  ASSERT_NE(std::memcmp(ilk.ozel, yeni.ozel, 32), 0);
  izYok(yeni, "renewal");
  izYok(ilk, "renewal (old key)");
  {
    auto y = anahtar::Yukle(dizin);
    ASSERT_TRUE(y.has_value()) << y.error().Metin();
    const std::uint8_t mesaj[] = {'m', 0, 'y'};
    ASSERT_TRUE((*y)->Imzala(mesaj).has_value());
  }
  izYok(yeni, "load and signature");
}

// The allocations of one read of a hostile file stay small, and it ends at once.
TEST(SinirliOkuma, DusmanDosyalarBellekBuyutmez) {
  testler::GeciciDizin kok;
  const std::string fifo = kok / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string buyuk = kok / "buyuk";
  {
    const int fd = ::open(buyuk.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);  // 1 GiB, sparse
    ::close(fd);
  }
  constexpr std::size_t kSinir = 64 * 1024;
  for (const std::string& yol : {std::string("/dev/zero"), fifo, buyuk}) {
    SCOPED_TRACE(yol);
    const std::size_t once = gAyrilan.load();
    auto okuma = std::async(std::launch::async, [&] { return anahtar::DosyaOku(yol); });
    if (okuma.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "the read did not end";
      // A reader blocked on the FIFO is freed by a writer that comes and
      // goes; one still reading has to be stopped with the whole program.
      const int yazan = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (yazan >= 0) ::close(yazan);
      if (okuma.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        std::fprintf(stderr, "%s: the read never ends\n", yol.c_str());
        std::_Exit(1);
      }
    }
    const auto sonuc = okuma.get();
    EXPECT_FALSE(sonuc.has_value());
    // The task itself takes a little; a read of the file would take far more.
    EXPECT_LT(gAyrilan.load() - once, kSinir);
  }
}

}  // namespace

void* operator new(std::size_t n) { return ayir(n); }
void* operator new[](std::size_t n) { return ayir(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return ayir(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return ayir(n); }
void* operator new(std::size_t n, std::align_val_t h) { return hizaliAyir(n, h); }
void* operator new[](std::size_t n, std::align_val_t h) { return hizaliAyir(n, h); }
void* operator new(std::size_t n, std::align_val_t h, const std::nothrow_t&) noexcept { return hizaliAyir(n, h); }
void* operator new[](std::size_t n, std::align_val_t h, const std::nothrow_t&) noexcept { return hizaliAyir(n, h); }
void operator delete(void* p) noexcept { sakla(p); }
void operator delete[](void* p) noexcept { sakla(p); }
void operator delete(void* p, std::size_t) noexcept { sakla(p); }
void operator delete[](void* p, std::size_t) noexcept { sakla(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { sakla(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { sakla(p); }
void operator delete(void* p, std::align_val_t) noexcept { sakla(p); }
void operator delete[](void* p, std::align_val_t) noexcept { sakla(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { sakla(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { sakla(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { sakla(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { sakla(p); }

int main(int argc, char** argv) {
  if (CRYPTO_set_mem_functions(opensslAyir, opensslYenidenAyir, opensslBirak) != 1) {
    std::fputs("OpenSSL allocated before main; its freed blocks cannot be kept\n", stderr);
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
