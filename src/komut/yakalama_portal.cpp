// The Wayland back end: the desktop portal's Screenshot call over sd-bus. The
// portal answers with a request handle and later a Response signal naming a
// PNG file of the whole desktop; we read it, remove it (it is our own capture
// and would otherwise pile up in the user's pictures) and crop the display.
// sd-bus's functions come from the table of sdbus_yukle.h; without the table
// nothing is captured.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "komut/ekran_yakalayici.h"
#include "komut/png_okuyucu_yukle.h"
#include "komut/sdbus_yukle.h"

namespace komut {
namespace {

using Saat = std::chrono::steady_clock;

// The portal may ask the user first; beyond this we give up.
constexpr auto kYanitSiniri = std::chrono::seconds(60);
// Larger than any desktop: a file beyond it is not a screenshot we want to hold.
constexpr std::size_t kDosyaSiniri = 256u << 20;
constexpr std::uint64_t kPikselSiniri = 16384ull * 16384ull;

constexpr const char* kHedef = "org.freedesktop.portal.Desktop";
constexpr const char* kNesne = "/org/freedesktop/portal/desktop";
constexpr const char* kArayuz = "org.freedesktop.portal.Screenshot";

struct VeriYoluBirak {
  const SdBusIslevleri* f;
  void operator()(sd_bus* b) const { f->sd_bus_flush_close_unref(b); }
};
struct MesajBirak {
  const SdBusIslevleri* f;
  void operator()(sd_bus_message* m) const { f->sd_bus_message_unref(m); }
};
struct YuvaBirak {
  const SdBusIslevleri* f;
  void operator()(sd_bus_slot* s) const { f->sd_bus_slot_unref(s); }
};
using VeriYolu = std::unique_ptr<sd_bus, VeriYoluBirak>;
using Mesaj = std::unique_ptr<sd_bus_message, MesajBirak>;
using Yuva = std::unique_ptr<sd_bus_slot, YuvaBirak>;

temel::Hata busHatasi(std::string_view ne, int r) {
  return temel::Hata(fmt::format("portal: {}: {}", ne, std::strerror(-r)));
}

struct Yanit {
  const SdBusIslevleri* f = nullptr;
  bool geldi = false;
  std::uint32_t kod = 2;
  std::string uri;
};

// Response(u response, a{sv} results): the code and results["uri"].
int yanitOku(sd_bus_message* m, void* veri, sd_bus_error*) {
  auto* y = static_cast<Yanit*>(veri);
  const SdBusIslevleri& f = *y->f;
  std::uint32_t kod = 2;
  if (f.sd_bus_message_read(m, "u", &kod) < 0) return 0;
  y->geldi = true;
  y->kod = kod;
  if (f.sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return 0;
  while (f.sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* anahtar = nullptr;
    if (f.sd_bus_message_read(m, "s", &anahtar) < 0) return 0;
    char tur = 0;
    const char* icerik = nullptr;
    if (f.sd_bus_message_peek_type(m, &tur, &icerik) <= 0) return 0;
    if (anahtar != nullptr && std::strcmp(anahtar, "uri") == 0 && icerik != nullptr && std::strcmp(icerik, "s") == 0) {
      const char* uri = nullptr;
      if (f.sd_bus_message_read(m, "v", "s", &uri) >= 0 && uri != nullptr) y->uri = uri;
    } else if (f.sd_bus_message_skip(m, "v") < 0) {
      return 0;
    }
    if (f.sd_bus_message_exit_container(m) < 0) return 0;
  }
  return 0;
}

// "file:///a/b%20c.png" -> "/a/b c.png"; nothing for any other form.
std::optional<std::string> dosyaYolu(std::string_view uri) {
  constexpr std::string_view kOnek = "file://";
  if (!uri.starts_with(kOnek)) return std::nullopt;
  uri.remove_prefix(kOnek.size());
  if (!uri.starts_with('/')) return std::nullopt;
  std::string yol;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] != '%') {
      yol.push_back(uri[i]);
      continue;
    }
    if (i + 2 >= uri.size()) return std::nullopt;
    const auto hane = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int a = hane(uri[i + 1]), b = hane(uri[i + 2]);
    if (a < 0 || b < 0) return std::nullopt;
    yol.push_back(static_cast<char>(a * 16 + b));
    i += 2;
  }
  if (yol.find('\0') != std::string::npos) return std::nullopt;
  return yol;
}

// The file's bytes; a symbolic link, a non-regular or an oversized file is refused.
temel::Belki<std::vector<std::uint8_t>> dosyaOku(const std::string& yol) {
  const int fd = ::open(yol.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return temel::Hataf("portal: dosya açılamadı: {}", std::strerror(errno));
  struct stat st {};
  std::vector<std::uint8_t> veri;
  const bool uygun = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= kDosyaSiniri;
  if (uygun) {
    veri.resize(static_cast<std::size_t>(st.st_size));
    std::size_t okunan = 0;
    while (okunan < veri.size()) {
      const ssize_t n = ::read(fd, veri.data() + okunan, veri.size() - okunan);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      okunan += static_cast<std::size_t>(n);
    }
    veri.resize(okunan);
  }
  ::close(fd);
  if (!uygun) return temel::Hatali("portal: dosya düzenli bir dosya değil");
  return veri;
}

// The PNG's pixels cropped to `alan` (desktop coordinates, the image's corner at 0,0).
temel::Belki<Goruntu> kirp(const std::vector<std::uint8_t>& png, const Dikdortgen& alan) {
  const PngOkuyucuIslevleri* f = DENE(PngOkuyucu());
  png_image resim{};
  resim.version = PNG_IMAGE_VERSION;
  if (!f->png_image_begin_read_from_memory(&resim, png.data(), png.size())) {
    return temel::Hatali("portal: PNG okunamadı");
  }
  const std::uint64_t w = resim.width, h = resim.height;
  if (w * h > kPikselSiniri || alan.Sol < 0 || alan.Ust < 0 || alan.Genislik() <= 0 || alan.Yukseklik() <= 0 ||
      static_cast<std::uint64_t>(alan.Sag) > w || static_cast<std::uint64_t>(alan.Alt) > h) {
    f->png_image_free(&resim);
    return temel::Hatali("portal: görüntü ekranı kapsamıyor");
  }
  resim.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> tum(PNG_IMAGE_SIZE(resim));
  if (!f->png_image_finish_read(&resim, nullptr, tum.data(), 0, nullptr)) {
    f->png_image_free(&resim);
    return temel::Hatali("portal: PNG çözülemedi");
  }
  Goruntu g;
  g.Alan = alan;
  const std::size_t satir = static_cast<std::size_t>(alan.Genislik()) * 4;
  g.Piksel.resize(satir * static_cast<std::size_t>(alan.Yukseklik()));
  for (int y = 0; y < alan.Yukseklik(); ++y) {
    std::memcpy(g.Piksel.data() + static_cast<std::size_t>(y) * satir,
                tum.data() + (static_cast<std::size_t>(alan.Ust + y) * w + static_cast<std::size_t>(alan.Sol)) * 4, satir);
  }
  return g;
}

class Portal final : public EkranYakalayici {
 public:
  Portal(std::unique_ptr<EkranYakalayici> yerlesim, std::string adres, temel::Belki<const SdBusIslevleri*> sdbus)
      : yerlesim_(std::move(yerlesim)), adres_(std::move(adres)), sdbus_(std::move(sdbus)), f_(sdbus_ ? *sdbus_ : nullptr) {}

  int EkranAdet() override { return yerlesim_->EkranAdet(); }
  temel::Belki<Dikdortgen> EkranSiniri(int i) override { return yerlesim_->EkranSiniri(i); }

  temel::Belki<Goruntu> Yakala(const Dikdortgen& alan) override {
    VeriYolu bus = DENE(ac());
    const std::string uri = DENE(iste(bus.get()));
    const auto yol = dosyaYolu(uri);
    if (!yol) return temel::Hatali("portal: yanıttaki adres bir dosya değil");
    auto veri = dosyaOku(*yol);
    if (veri) ::unlink(yol->c_str());
    if (!veri) return temel::Hatali(veri.error());
    return kirp(*veri, alan);
  }

 private:
  temel::Belki<VeriYolu> ac() {
    if (!sdbus_) return temel::Sarf(sdbus_.error(), "portal: sd-bus yüklenemedi");
    sd_bus* b = nullptr;
    int r = 0;
    if (adres_.empty()) {
      r = f_->sd_bus_open_user(&b);
    } else {
      r = f_->sd_bus_new(&b);
      if (r >= 0) r = f_->sd_bus_set_address(b, adres_.c_str());
      if (r >= 0) r = f_->sd_bus_set_bus_client(b, 1);
      if (r >= 0) r = f_->sd_bus_start(b);
    }
    VeriYolu bus(b, VeriYoluBirak{f_});
    if (r < 0) return temel::Hatali(busHatasi("oturum veri yolu", r));
    return bus;
  }

  // Asks for one non-interactive screenshot; the URI of the file, or an error.
  temel::Belki<std::string> iste(sd_bus* bus) {
    const char* benim = nullptr;
    int r = f_->sd_bus_get_unique_name(bus, &benim);
    if (r < 0) return temel::Hatali(busHatasi("ad", r));
    std::string gonderen(benim + (benim[0] == ':' ? 1 : 0));
    for (char& c : gonderen) {
      if (c == '.') c = '_';
    }
    static std::atomic<unsigned> sayac{0};
    const std::string jeton = fmt::format("uzak_destek_{}_{}", ::getpid(), sayac.fetch_add(1));
    std::string tutamac = fmt::format("{}/request/{}/{}", kNesne, gonderen, jeton);

    // Listen before asking, so an early Response is not lost.
    Yanit yanit;
    yanit.f = f_;
    sd_bus_slot* s = nullptr;
    r = f_->sd_bus_match_signal(bus, &s, nullptr, tutamac.c_str(), "org.freedesktop.portal.Request", "Response", yanitOku,
                            &yanit);
    Yuva yuva(s, YuvaBirak{f_});
    if (r < 0) return temel::Hatali(busHatasi("eşleşme", r));

    sd_bus_message* m = nullptr;
    r = f_->sd_bus_message_new_method_call(bus, &m, kHedef, kNesne, kArayuz, "Screenshot");
    Mesaj cagri(m, MesajBirak{f_});
    if (r >= 0) r = f_->sd_bus_message_append(cagri.get(), "s", "");
    if (r >= 0) {
      r = f_->sd_bus_message_append(cagri.get(), "a{sv}", 2, "handle_token", "s", jeton.c_str(), "interactive", "b", 0);
    }
    if (r < 0) return temel::Hatali(busHatasi("çağrı", r));
    sd_bus_error hata = SD_BUS_ERROR_NULL;
    sd_bus_message* y = nullptr;
    r = f_->sd_bus_call(bus, cagri.get(), std::chrono::microseconds(kYanitSiniri).count(), &hata, &y);
    Mesaj donus(y, MesajBirak{f_});
    if (r < 0) {
      const std::string neden = hata.message != nullptr ? hata.message : std::strerror(-r);
      f_->sd_bus_error_free(&hata);
      return temel::Hataf("portal: Screenshot: {}", neden);
    }
    const char* verilen = nullptr;
    if (f_->sd_bus_message_read(donus.get(), "o", &verilen) < 0 || verilen == nullptr) {
      return temel::Hatali("portal: tutamaç okunamadı");
    }
    if (!yanit.geldi && tutamac != verilen) {
      // An older portal chose its own handle.
      tutamac = verilen;
      sd_bus_slot* s2 = nullptr;
      r = f_->sd_bus_match_signal(bus, &s2, nullptr, tutamac.c_str(), "org.freedesktop.portal.Request", "Response",
                              yanitOku, &yanit);
      yuva.reset(s2);
      if (r < 0) return temel::Hatali(busHatasi("eşleşme", r));
    }
    const auto son = Saat::now() + kYanitSiniri;
    while (!yanit.geldi) {
      r = f_->sd_bus_process(bus, nullptr);
      if (r < 0) return temel::Hatali(busHatasi("veri yolu", r));
      if (r > 0) continue;
      const auto kalan = son - Saat::now();
      if (kalan <= Saat::duration::zero()) return temel::Hatali("portal: yanıt gelmedi");
      r = f_->sd_bus_wait(bus, static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(kalan).count()));
      if (r < 0 && r != -EINTR) return temel::Hatali(busHatasi("bekleme", r));
    }
    if (yanit.kod != 0) return temel::Hataf("portal: ekran görüntüsü verilmedi ({})", yanit.kod);
    if (yanit.uri.empty()) return temel::Hatali("portal: yanıtta dosya yok");
    return yanit.uri;
  }

  std::unique_ptr<EkranYakalayici> yerlesim_;
  std::string adres_;
  temel::Belki<const SdBusIslevleri*> sdbus_;
  const SdBusIslevleri* f_;  // null when the table could not be loaded
};

}  // namespace

std::unique_ptr<EkranYakalayici> PortalYakalayici(std::unique_ptr<EkranYakalayici> yerlesim,
                                                  std::string veriYoluAdresi) {
  return PortalYakalayici(std::move(yerlesim), std::move(veriYoluAdresi), SdBus());
}

std::unique_ptr<EkranYakalayici> PortalYakalayici(std::unique_ptr<EkranYakalayici> yerlesim,
                                                  std::string veriYoluAdresi,
                                                  temel::Belki<const SdBusIslevleri*> sdbus) {
  return std::make_unique<Portal>(std::move(yerlesim), std::move(veriYoluAdresi), std::move(sdbus));
}

std::unique_ptr<EkranYakalayici> VarsayilanYakalayici() {
  const char* tur = std::getenv("XDG_SESSION_TYPE");
  if (tur != nullptr && std::string_view(tur) == "wayland") return PortalYakalayici(X11Yakalayici());
  return X11Yakalayici();
}

}  // namespace komut
