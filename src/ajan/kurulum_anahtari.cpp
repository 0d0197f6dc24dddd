// Where the installation key comes from: a file named on the command line, or
// one line typed at the prompt.
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "ajan/kurulum.h"
#include "ajan/kurulum_terminal.h"
#include "anahtar/bosluk.h"
#include "anahtar/dosya.h"
#include "anahtar/silme.h"

namespace ajan {

namespace {
constexpr std::size_t kOkumaTamponu = 4096;
}  // namespace

temel::Belki<std::string> dosyadanAnahtar(const std::string& yol) {
  std::string icerik = DENE(anahtar::DosyaOku(yol));
  anahtar::Silinecek icerikSil(icerik);
  return std::string(anahtar::BoslukKirp(icerik));
}

temel::Belki<std::string> stdinAnahtar() {
  // Echo goes off before the prompt shows, so nothing typed after it is seen.
  GizliGiris gizli(STDIN_FILENO);
  std::fwrite(kKurulumIstemi.data(), 1, kKurulumIstemi.size(), stdout);
  std::fflush(stdout);

  std::string satir;
  satir.reserve(kOkumaTamponu);
  anahtar::Silinecek satirSil(satir);
  std::string tampon(kOkumaTamponu, '\0');
  anahtar::Silinecek tamponSil(tampon);
  int hataNo = 0;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, tampon.data(), tampon.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      hataNo = errno;
      break;
    }
    if (n == 0) break;
    const std::string_view parca(tampon.data(), static_cast<std::size_t>(n));
    const auto satirSonu = parca.find('\n');
    const std::string_view alinan = parca.substr(0, satirSonu == std::string_view::npos ? parca.size() : satirSonu + 1);
    if (satir.size() + alinan.size() > satir.capacity()) {
      // Grown by hand, so the block given up is wiped first.
      std::string buyuk;
      buyuk.reserve(2 * (satir.size() + alinan.size()));
      buyuk = satir;
      anahtar::Sil(satir);
      satir.swap(buyuk);
    }
    satir.append(alinan);
    if (satirSonu != std::string_view::npos) break;
  }
  // A failed or ended input with nothing read is an error; a last line
  // without its line feed is accepted.
  if (satir.empty()) {
    if (hataNo != 0) return temel::Hatali(anahtar::SistemHatasi("read", "/dev/stdin", hataNo));
    return temel::Hatali(std::string(kGirdiBitti));
  }
  return std::string(anahtar::BoslukKirp(satir));
}

}  // namespace ajan
