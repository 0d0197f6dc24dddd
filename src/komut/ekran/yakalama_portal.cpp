// The Wayland back end: the desktop portal's Screenshot call over sd-bus. The
// portal answers with a request handle and later a Response signal naming a
// PNG file of the whole desktop; we read it and crop the display.
//
// The call goes to the portal's well-known name, so the bus starts the
// portal when it is not running yet. Only the portal itself is believed: the
// reply's sender is the portal's unique name, and a Response from anyone else
// on the bus is ignored (signals are dispatched only after the reply is in).
// The request token is random, so nobody can predict the handle. The file is
// removed (it is our own capture and would otherwise pile up in the user's
// pictures) only when it is provably the portal's answer to this request:
// reached without any symbolic link, a regular PNG of the user's own with one
// link, changed after the request (a portal that writes every shot to the
// same file, as the wlr portal does with /tmp/out.png, changes it then; its
// creation time stays old). Any other file is read if it is a PNG and left
// alone.
//
// Without an X server (no DISPLAY) the portal's image is the one screen:
// the layout is then the whole image.
//
// sd-bus's functions come from the table of sdbus_yukle.h; without the table
// nothing is captured. Every wait on the bus ends with the session or after a
// minute (soket_nobeti.h).
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "komut/ekran/ekran_yakalayici.h"
#include "komut/ekran/png_okuyucu_yukle.h"
#include "komut/ekran/sdbus_yukle.h"
#include "komut/ekran/soket_nobeti.h"

namespace komut {
namespace {

using Saat = std::chrono::steady_clock;

// The portal may ask the user first; beyond this we give up.
constexpr auto kYanitSiniri = std::chrono::seconds(60);
// Larger than any desktop: a file beyond it is not a screenshot we want to hold.
constexpr std::size_t kDosyaSiniri = 256u << 20;
constexpr std::string_view kPngImzasi = "\x89PNG\r\n\x1a\n";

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
  std::string portal;  // the unique name whose Response counts
  bool geldi = false;
  std::uint32_t kod = 2;
  std::string uri;
};

// Response(u response, a{sv} results): the code and results["uri"], from the portal only.
int yanitOku(sd_bus_message* m, void* veri, sd_bus_error*) {
  auto* y = static_cast<Yanit*>(veri);
  const SdBusIslevleri& f = *y->f;
  const char* gonderen = f.sd_bus_message_get_sender(m);
  if (y->geldi || gonderen == nullptr || y->portal != gonderen) return 0;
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
    if (anahtar != nullptr && std::strcmp(anahtar, "uri") == 0 && icerik != nullptr &&
        std::strcmp(icerik, "s") == 0) {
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

class Tanitici {
 public:
  explicit Tanitici(int fd = -1) : fd_(fd) {}
  Tanitici(Tanitici&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Tanitici& operator=(Tanitici&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  ~Tanitici() {
    if (fd_ >= 0) ::close(fd_);
  }
  int operator*() const { return fd_; }

 private:
  int fd_;
};

// The directory holding `yol` and the file's name in it, opened one component
// at a time from the root without following any symbolic link; nothing when a
// component is a link, not a directory, "." or "..".
std::optional<std::pair<Tanitici, std::string>> bagsizDizin(const std::string& yol) {
  const std::size_t son = yol.rfind('/');
  std::string ad = yol.substr(son + 1);
  if (ad.empty() || ad == "." || ad == "..") return std::nullopt;
  Tanitici dizin(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::size_t bas = 1;
  while (*dizin >= 0 && bas <= son) {
    const std::size_t bitis = yol.find('/', bas);
    const std::string parca = yol.substr(bas, bitis - bas);
    bas = bitis + 1;
    if (parca.empty()) continue;
    if (parca == "." || parca == "..") return std::nullopt;
    dizin = Tanitici(::openat(*dizin, parca.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  if (*dizin < 0) return std::nullopt;
  return std::pair{std::move(dizin), std::move(ad)};
}

bool onceMi(const statx_timestamp& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && static_cast<long>(a.tv_nsec) < b.tv_nsec);
}

// Reads the file of the portal's answer; removes it when it is provably the
// portal's file for the request made at `istekZamani` (on the clock file
// times come from). A symbolic link as the last component, a non-regular or
// an oversized file is refused.
temel::Belki<std::vector<std::uint8_t>> dosyaAl(const std::string& yol, const timespec& istekZamani,
                                                std::uint64_t azamiBoyut) {
  auto dizin = bagsizDizin(yol);
  Tanitici fd(dizin ? ::openat(*dizin->first, dizin->second.c_str(),
                               O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY)
                    : ::open(yol.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (*fd < 0) return temel::Hataf("portal: dosya açılamadı: {}", std::strerror(errno));
  struct statx st {};
  if (::statx(*fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) != 0 || !S_ISREG(st.stx_mode) ||
      st.stx_size > kDosyaSiniri) {
    return temel::Hatali("portal: dosya düzenli bir dosya değil");
  }
  if (st.stx_size > azamiBoyut) {
    return temel::Hataf("portal: dosya {} bayt, masaüstü en çok {} bayt verir", st.stx_size, azamiBoyut);
  }
  std::vector<std::uint8_t> veri(static_cast<std::size_t>(st.stx_size));
  std::size_t okunan = 0;
  while (okunan < veri.size()) {
    const ssize_t n = ::read(*fd, veri.data() + okunan, veri.size() - okunan);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    okunan += static_cast<std::size_t>(n);
  }
  veri.resize(okunan);
  if (!std::string_view(reinterpret_cast<const char*>(veri.data()), veri.size()).starts_with(kPngImzasi)) {
    return temel::Hatali("portal: dosya PNG değil");
  }
  // Changed after the request: written for it (a new file, or an old one rewritten).
  const bool portalinki =
      dizin && st.stx_uid == ::geteuid() && st.stx_nlink == 1 && !onceMi(st.stx_ctime, istekZamani);
  struct stat ad {};
  if (portalinki && ::fstatat(*dizin->first, dizin->second.c_str(), &ad, AT_SYMLINK_NOFOLLOW) == 0 &&
      ad.st_ino == st.stx_ino && major(ad.st_dev) == st.stx_dev_major &&
      minor(ad.st_dev) == st.stx_dev_minor) {
    ::unlinkat(*dizin->first, dizin->second.c_str(), 0);
  }
  return veri;
}

// The PNG's pixels cropped to `alan` (desktop coordinates, the image's corner
// at 0,0). A PNG that declares more than the largest capture is refused
// before anything is decoded; the crop is made in place, so one desktop is
// held at a time.
temel::Belki<Goruntu> kirp(const std::vector<std::uint8_t>& png, Dikdortgen alan, const Dikdortgen* masaustu) {
  const PngOkuyucuIslevleri* f = DENE(PngOkuyucu());
  png_image resim{};
  resim.version = PNG_IMAGE_VERSION;
  if (!f->png_image_begin_read_from_memory(&resim, png.data(), png.size())) {
    return temel::Hatali("portal: PNG okunamadı");
  }
  const std::uint64_t w = resim.width, h = resim.height;
  if (!yakalanabilir(w, h)) {
    f->png_image_free(&resim);
    return temel::Hataf("portal: PNG {}x{} yakalama sınırını aşıyor", w, h);
  }
  if (masaustu != nullptr && (w > static_cast<std::uint64_t>(masaustu->Sag) ||
                              h > static_cast<std::uint64_t>(masaustu->Alt))) {
    f->png_image_free(&resim);
    return temel::Hataf("portal: PNG {}x{} masaüstünden ({}x{}) büyük", w, h, masaustu->Sag, masaustu->Alt);
  }
  if (alan == kTumEkran) alan = Dikdortgen{0, 0, static_cast<int>(w), static_cast<int>(h)};
  if (alan.Sol < 0 || alan.Ust < 0 || alan.Genislik() <= 0 || alan.Yukseklik() <= 0 ||
      static_cast<std::uint64_t>(alan.Sag) > w || static_cast<std::uint64_t>(alan.Alt) > h) {
    f->png_image_free(&resim);
    return temel::Hatali("portal: görüntü ekranı kapsamıyor");
  }
  resim.format = PNG_FORMAT_RGBA;
  Goruntu g;
  g.Alan = alan;
  g.Piksel.resize(PNG_IMAGE_SIZE(resim));
  if (!f->png_image_finish_read(&resim, nullptr, g.Piksel.data(), 0, nullptr)) {
    f->png_image_free(&resim);
    return temel::Hatali("portal: PNG çözülemedi");
  }
  // Each row moves toward the front, never over a row still to be moved.
  const std::size_t satir = static_cast<std::size_t>(alan.Genislik()) * 4;
  for (int y = 0; y < alan.Yukseklik(); ++y) {
    std::memmove(g.Piksel.data() + static_cast<std::size_t>(y) * satir,
                 g.Piksel.data() +
                     (static_cast<std::size_t>(alan.Ust + y) * w + static_cast<std::size_t>(alan.Sol)) * 4,
                 satir);
  }
  g.Piksel.resize(satir * static_cast<std::size_t>(alan.Yukseklik()));
  return g;
}

// A token nobody can guess: 16 random bytes in hexadecimal.
temel::Belki<std::string> rastgeleJeton() {
  std::uint8_t b[16];
  std::size_t alinan = 0;
  while (alinan < sizeof b) {
    const ssize_t n = ::getrandom(b + alinan, sizeof b - alinan, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return temel::Hatali("portal: rastgele jeton alınamadı");
    alinan += static_cast<std::size_t>(n);
  }
  std::string jeton = "uzak_destek_";
  for (const std::uint8_t c : b) jeton += fmt::format("{:02x}", c);
  return jeton;
}

// The largest PNG of a w x h RGBA image: every pixel stored, one filter byte a
// row, deflate's stored-block headers, and room for the chunks around them.
std::uint64_t pngSiniri(const Dikdortgen& masaustu) {
  const std::uint64_t w = static_cast<std::uint64_t>(std::max(masaustu.Sag, 0));
  const std::uint64_t h = static_cast<std::uint64_t>(std::max(masaustu.Alt, 0));
  const std::uint64_t ham = (w * 4 + 1) * h;
  return ham + (ham / 65535 + 1) * 5 + (64u << 10);
}

class Portal final : public EkranYakalayici {
 public:
  Portal(std::unique_ptr<EkranYakalayici> yerlesim, std::string adres,
         temel::Belki<const SdBusIslevleri*> sdbus, temel::BaglamPtr baglam)
      : yerlesim_(std::move(yerlesim)),
        adres_(std::move(adres)),
        sdbus_(std::move(sdbus)),
        f_(sdbus_ ? *sdbus_ : nullptr),
        baglam_(std::move(baglam)) {}

  // Without a layout, the portal's image is one screen.
  int EkranAdet() override { return yerlesim_ ? yerlesim_->EkranAdet() : 1; }
  temel::Belki<Dikdortgen> EkranSiniri(int i) override {
    if (!yerlesim_) return kTumEkran;
    return yerlesim_->EkranSiniri(i);
  }

  temel::Belki<Goruntu> Yakala(const Dikdortgen& alan) override {
    VeriYolu bus = DENE(ac());
    // On the clock the kernel stamps files with: a file made after this is not older.
    timespec istekZamani{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &istekZamani);
    std::string uri;
    {
      Tanitici nobetFd(::fcntl(f_->sd_bus_get_fd(bus.get()), F_DUPFD_CLOEXEC, 0));
      if (*nobetFd < 0) return temel::Hatali("portal: veri yolu tanıtıcısı yok");
      SoketNobeti nobet(baglam_, *nobetFd, kYanitSiniri);
      auto u = iste(bus.get());
      if (!u)
        return temel::Hatali(nobet.Doldu() ? temel::Hata("portal: yanıt gelmedi") : std::move(u).error());
      uri = std::move(*u);
    }
    const auto yol = dosyaYolu(uri);
    if (!yol) return temel::Hatali("portal: yanıttaki adres bir dosya değil");
    // The desktop the layout announces bounds what we read and decode.
    const auto masaustu = masaustuSiniri();
    const auto png = DENE(dosyaAl(*yol, istekZamani, masaustu ? pngSiniri(*masaustu) : kDosyaSiniri));
    return kirp(png, alan, masaustu ? &*masaustu : nullptr);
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

  // The reply to `cagri`, or the bus's error text behind "portal: <ne>".
  temel::Belki<Mesaj> cagir(sd_bus* bus, sd_bus_message* cagri, std::chrono::seconds sinir, std::string_view ne) {
    sd_bus_error hata = SD_BUS_ERROR_NULL;
    sd_bus_message* y = nullptr;
    const int r = f_->sd_bus_call(bus, cagri, std::chrono::microseconds(sinir).count(), &hata, &y);
    Mesaj donus(y, MesajBirak{f_});
    if (r < 0) {
      const std::string neden = hata.message != nullptr ? hata.message : std::strerror(-r);
      f_->sd_bus_error_free(&hata);
      return temel::Hataf("portal: {}: {}", ne, neden);
    }
    return donus;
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
    const std::string jeton = DENE(rastgeleJeton());
    std::string tutamac = fmt::format("{}/request/{}/{}", kNesne, gonderen, jeton);

    Yanit yanit;
    yanit.f = f_;
    // Listen before asking, so an early Response is not lost; the handler
    // believes only the sender of the reply, known before any signal runs.
    sd_bus_slot* s = nullptr;
    r = f_->sd_bus_match_signal(bus, &s, nullptr, tutamac.c_str(), "org.freedesktop.portal.Request",
                                "Response", yanitOku, &yanit);
    Yuva yuva(s, YuvaBirak{f_});
    if (r < 0) return temel::Hatali(busHatasi("eşleşme", r));

    // To the well-known name: the call itself starts a portal not yet running.
    sd_bus_message* m = nullptr;
    r = f_->sd_bus_message_new_method_call(bus, &m, kHedef, kNesne, kArayuz, "Screenshot");
    Mesaj cagri(m, MesajBirak{f_});
    if (r >= 0) r = f_->sd_bus_message_append(cagri.get(), "s", "");
    if (r >= 0) {
      r = f_->sd_bus_message_append(cagri.get(), "a{sv}", 2, "handle_token", "s", jeton.c_str(),
                                    "interactive", "b", 0);
    }
    if (r < 0) return temel::Hatali(busHatasi("çağrı", r));
    const Mesaj donus = DENE(cagir(bus, cagri.get(), kYanitSiniri, "Screenshot"));
    const char* portal = f_->sd_bus_message_get_sender(donus.get());
    if (portal == nullptr || portal[0] != ':') return temel::Hatali("portal: yanıtın göndereni yok");
    yanit.portal = portal;
    const char* verilen = nullptr;
    if (f_->sd_bus_message_read(donus.get(), "o", &verilen) < 0 || verilen == nullptr) {
      return temel::Hatali("portal: tutamaç okunamadı");
    }
    if (!yanit.geldi && tutamac != verilen) {
      // An older portal chose its own handle.
      tutamac = verilen;
      sd_bus_slot* s2 = nullptr;
      r = f_->sd_bus_match_signal(bus, &s2, nullptr, tutamac.c_str(), "org.freedesktop.portal.Request",
                                  "Response", yanitOku, &yanit);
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
      r = f_->sd_bus_wait(bus, static_cast<std::uint64_t>(
                                   std::chrono::duration_cast<std::chrono::microseconds>(kalan).count()));
      if (r < 0 && r != -EINTR) return temel::Hatali(busHatasi("bekleme", r));
    }
    if (yanit.kod != 0) return temel::Hataf("portal: ekran görüntüsü verilmedi ({})", yanit.kod);
    if (yanit.uri.empty()) return temel::Hatali("portal: yanıtta dosya yok");
    return yanit.uri;
  }

  // The desktop from 0,0 to the far corner of every display, when a layout tells it.
  std::optional<Dikdortgen> masaustuSiniri() {
    if (!yerlesim_) return std::nullopt;
    const int n = yerlesim_->EkranAdet();
    if (n < 1) return std::nullopt;
    Dikdortgen d{};
    for (int i = 0; i < n; ++i) {
      const auto e = yerlesim_->EkranSiniri(i);
      if (!e) return std::nullopt;
      d.Sag = std::max(d.Sag, e->Sag);
      d.Alt = std::max(d.Alt, e->Alt);
    }
    return d;
  }

  std::unique_ptr<EkranYakalayici> yerlesim_;
  std::string adres_;
  temel::Belki<const SdBusIslevleri*> sdbus_;
  const SdBusIslevleri* f_;  // null when the table could not be loaded
  temel::BaglamPtr baglam_;
};

}  // namespace

std::unique_ptr<EkranYakalayici> PortalYakalayici(std::unique_ptr<EkranYakalayici> yerlesim,
                                                  std::string veriYoluAdresi, temel::BaglamPtr baglam) {
  return PortalYakalayici(std::move(yerlesim), std::move(veriYoluAdresi), SdBus(), std::move(baglam));
}

std::unique_ptr<EkranYakalayici> PortalYakalayici(std::unique_ptr<EkranYakalayici> yerlesim,
                                                  std::string veriYoluAdresi,
                                                  temel::Belki<const SdBusIslevleri*> sdbus,
                                                  temel::BaglamPtr baglam) {
  return std::make_unique<Portal>(std::move(yerlesim), std::move(veriYoluAdresi), std::move(sdbus),
                                  std::move(baglam));
}

std::unique_ptr<EkranYakalayici> VarsayilanYakalayici(temel::BaglamPtr baglam) {
  const char* tur = std::getenv("XDG_SESSION_TYPE");
  if (tur != nullptr && std::string_view(tur) == "wayland") {
    // Without an X11 compatibility server the layout is the portal's own image.
    const char* x = std::getenv("DISPLAY");
    auto yerlesim = x != nullptr && x[0] != '\0' ? X11Yakalayici({}, baglam) : nullptr;
    return PortalYakalayici(std::move(yerlesim), {}, std::move(baglam));
  }
  return X11Yakalayici({}, std::move(baglam));
}

}  // namespace komut
