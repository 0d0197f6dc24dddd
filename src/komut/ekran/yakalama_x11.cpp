// The X11 back end through xcb: unlike Xlib, whose error and I/O-error
// handlers are process-wide and may exit, xcb reports a lost server as a
// connection error that we turn into an error value. Its functions come from
// the table of xcb_yukle.h; without the table no server can be reached.
// Every request waits under a socket watch (soket_nobeti.h): a server that
// misses the deadline, or a session that ends, cuts the connection.
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "komut/ekran/ekran_olcum.h"
#include "komut/ekran/ekran_yakalayici.h"
#include "komut/ekran/soket_nobeti.h"
#include "komut/ekran/xcb_baglan.h"
#include "komut/ekran/xcb_yukle.h"

namespace komut {
namespace {

template <class T>
using Yanit = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Yanit<T> yanit(T* p) {
  return Yanit<T>(p, &std::free);
}

// Rows fetched per request, so the server's copy never holds a whole 4K
// screen. The shared segment is fresh memory on both sides at every command
// and counts in our resident memory while a capture runs: at 4 MB it was a
// second copy of a 1280x800 screen, and a 4K capture waited on 1024 page
// faults for it; at 1 MB a 4K capture takes 33 round trips instead of 8 and
// was no slower.
constexpr std::size_t kParcaBayt = 1u << 20;

// 32-bit pixels, blue in the low byte: what every X server of a desktop uses.
// Whole pixels as words, which the compiler turns into vector shuffles (the
// byte-by-byte form ran at a third of the speed).
void bgrxDonustur(const std::uint8_t* k, std::size_t piksel, std::uint8_t* o) {
  AsamaSayaci sayac(atisAsamasi(&EkranOlcumu::Donusum));
  for (std::size_t i = 0; i < piksel; ++i) {
    std::uint32_t p;
    std::memcpy(&p, k + i * 4, 4);
    const std::uint32_t r = 0xff000000u | ((p & 0xffu) << 16) | (p & 0xff00u) | ((p >> 16) & 0xffu);
    std::memcpy(o + i * 4, &r, 4);
  }
}

// Runs one X request (or anything that may wait on the server) under the
// watch; notes when the watch cut it short.
struct Nobetci {
  temel::BaglamPtr baglam;
  int fd = -1;
  bool suskun = false;

  template <class F>
  auto operator()(F f) {
    SoketNobeti nobet(baglam, fd, kX11IstekSiniri);
    auto sonuc = f();
    if (nobet.Doldu()) suskun = true;
    return sonuc;
  }
};

class ShmParca {
 public:
  ShmParca() = default;
  ShmParca(const ShmParca&) = delete;
  ShmParca& operator=(const ShmParca&) = delete;
  ~ShmParca() { birak(); }

  // A segment of `bayt` bytes attached on both sides; false when the server cannot share memory with us.
  bool kur(const XcbIslevleri& x, xcb_connection_t* c, Nobetci& nobetci, std::size_t bayt) {
    const int id = ::shmget(IPC_PRIVATE, bayt, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* adres = ::shmat(id, nullptr, SHM_RDONLY);
    if (adres == reinterpret_cast<void*>(-1)) {
      ::shmctl(id, IPC_RMID, nullptr);
      return false;
    }
    x_ = &x;
    c_ = c;
    nobetci_ = &nobetci;
    adres_ = static_cast<std::uint8_t*>(adres);
    seg_ = x.xcb_generate_id(c);
    auto hata = nobetci([&] {
      return yanit(
          x.xcb_request_check(c, x.xcb_shm_attach_checked(c, seg_, static_cast<std::uint32_t>(id), 0)));
    });
    // Marked for removal now: the kernel frees it once both sides detach, even if we die.
    ::shmctl(id, IPC_RMID, nullptr);
    if (hata || x.xcb_connection_has_error(c)) {
      seg_ = 0;
      return false;
    }
    return true;
  }

  std::uint32_t Seg() const { return seg_; }
  const std::uint8_t* Adres() const { return adres_; }

 private:
  void birak() {
    if (seg_ != 0 && c_ != nullptr && !x_->xcb_connection_has_error(c_)) {
      (*nobetci_)([&] {
        x_->xcb_shm_detach(c_, seg_);
        return x_->xcb_flush(c_);
      });
    }
    if (adres_ != nullptr) ::shmdt(adres_);
  }
  const XcbIslevleri* x_ = nullptr;
  xcb_connection_t* c_ = nullptr;
  Nobetci* nobetci_ = nullptr;
  std::uint8_t* adres_ = nullptr;
  std::uint32_t seg_ = 0;
};

class X11 final : public EkranYakalayici {
 public:
  X11(std::string ad, temel::Belki<const XcbIslevleri*> xcb, temel::BaglamPtr baglam)
      : ad_(std::move(ad)), xcb_(std::move(xcb)), x_(xcb_ ? *xcb_ : nullptr) {
    nobetci_.baglam = std::move(baglam);
  }
  ~X11() override {
    if (c_ != nullptr) x_->xcb_disconnect(c_);
    if (nobetci_.fd >= 0) ::close(nobetci_.fd);
  }

  int EkranAdet() override {
    const auto e = ekranlar();
    if (e) return static_cast<int>(e->size());
    return nobetci_.suskun || reddedildi_ ? -1 : 0;
  }

  temel::Belki<Dikdortgen> EkranSiniri(int i) override {
    const auto e = ekranlar();
    if (!e) return temel::Hatali(e.error());
    if (i < 0 || static_cast<std::size_t>(i) >= e->size()) return temel::Hataf("x11: ekran {} yok", i);
    return (*e)[static_cast<std::size_t>(i)];
  }

  temel::Belki<Goruntu> Yakala(const Dikdortgen& alan) override {
    xcb_screen_t* kok = DENE(kokEkran());
    if (alan.Sol < 0 || alan.Ust < 0 || alan.Genislik() <= 0 || alan.Yukseklik() <= 0 ||
        alan.Sag > kok->width_in_pixels || alan.Alt > kok->height_in_pixels) {
      return temel::Hatali("x11: alan ekranın dışında");
    }
    if (!yakalanabilir(static_cast<std::uint64_t>(alan.Genislik()),
                       static_cast<std::uint64_t>(alan.Yukseklik()))) {
      return temel::Hatali("x11: alan yakalama sınırını aşıyor");
    }
    DENE_V(bicimDenetle(kok));
    const std::size_t w = static_cast<std::size_t>(alan.Genislik());
    const std::size_t satirBayt = w * 4;
    const int parcaSatir = static_cast<int>(std::max<std::size_t>(1, kParcaBayt / satirBayt));

    Goruntu g;
    g.Alan = alan;
    g.Piksel.resize(satirBayt * static_cast<std::size_t>(alan.Yukseklik()));

    ShmParca shm;
    const bool shmVar = shmDestekli() &&
                        shm.kur(*x_, c_, nobetci_,
                                satirBayt * static_cast<std::size_t>(std::min(parcaSatir, alan.Yukseklik())));
    for (int y = 0; y < alan.Yukseklik(); y += parcaSatir) {
      const int n = std::min(parcaSatir, alan.Yukseklik() - y);
      std::uint8_t* hedef = g.Piksel.data() + static_cast<std::size_t>(y) * satirBayt;
      const auto x0 = static_cast<std::int16_t>(alan.Sol);
      const auto y0 = static_cast<std::int16_t>(alan.Ust + y);
      const auto gw = static_cast<std::uint16_t>(w);
      const auto gh = static_cast<std::uint16_t>(n);
      const std::size_t piksel = w * static_cast<std::size_t>(n);
      if (shmVar) {
        auto r = nobetci_([&] {
          AsamaSayaci sayac(atisAsamasi(&EkranOlcumu::Yakalama));
          return yanit(
              x_->xcb_shm_get_image_reply(c_,
                                          x_->xcb_shm_get_image(c_, kok->root, x0, y0, gw, gh, ~0u,
                                                                XCB_IMAGE_FORMAT_Z_PIXMAP, shm.Seg(), 0),
                                          nullptr));
        });
        if (r && r->size >= piksel * 4) {
          bgrxDonustur(shm.Adres(), piksel, hedef);
          continue;
        }
      }
      auto r = nobetci_([&] {
        AsamaSayaci sayac(atisAsamasi(&EkranOlcumu::Yakalama));
        return yanit(x_->xcb_get_image_reply(
            c_, x_->xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, kok->root, x0, y0, gw, gh, ~0u), nullptr));
      });
      if (!r) return temel::Hatali(kopmaNedeni("x11: görüntü alınamadı"));
      if (static_cast<std::size_t>(x_->xcb_get_image_data_length(r.get())) < piksel * 4) {
        return temel::Hatali("x11: görüntü eksik geldi");
      }
      bgrxDonustur(x_->xcb_get_image_data(r.get()), piksel, hedef);
    }
    return g;
  }

 private:
  bool baglantiKoptu() const { return c_ == nullptr || x_->xcb_connection_has_error(c_) != 0; }

  // Why the connection is gone; `aksi` when it is not.
  std::string kopmaNedeni(std::string aksi) const {
    if (nobetci_.suskun) return "x11: sunucu zamanında yanıt vermedi";
    return baglantiKoptu() ? "x11: bağlantı koptu" : std::move(aksi);
  }

  temel::Belki<xcb_connection_t*> baglan() {
    if (!xcb_) return temel::Sarf(xcb_.error(), "x11: xcb yüklenemedi");
    if (!baglanildi_) {
      baglanildi_ = true;
      XBaglantisi b = xBaglan(*x_, ad_, nobetci_.baglam, kX11IstekSiniri);
      c_ = b.c;
      nobetci_.fd = b.nobetFd;
      nobetci_.suskun = b.suskun;
      reddedildi_ = b.reddedildi;
      ekranNo_ = b.ekranNo;
    }
    if (baglantiKoptu()) {
      if (reddedildi_) return temel::Hatali("x11: sunucu bağlantıyı reddetti");
      return temel::Hatali(nobetci_.suskun ? "x11: sunucu zamanında yanıt vermedi"
                                           : "x11: sunucuya bağlanılamadı");
    }
    return c_;
  }

  temel::Belki<xcb_screen_t*> kokEkran() {
    xcb_connection_t* c = DENE(baglan());
    auto it = x_->xcb_setup_roots_iterator(x_->xcb_get_setup(c));
    for (int i = 0; it.rem > 0; ++i, x_->xcb_screen_next(&it)) {
      if (i == ekranNo_) return it.data;
    }
    return temel::Hatali("x11: kök ekran yok");
  }

  // The layout as Xinerama reports it, in its order; the root window alone without Xinerama.
  temel::Belki<std::vector<Dikdortgen>> ekranlar() {
    if (okundu_) return ekranlar_;
    xcb_screen_t* kok = DENE(kokEkran());
    std::vector<Dikdortgen> sonuc;
    // A request of an extension the server lacks would close the connection: ask first.
    const xcb_query_extension_reply_t* uzanti =
        x_->XineramaVar() ? nobetci_([&] { return x_->xcb_get_extension_data(c_, x_->xcb_xinerama_id); })
                          : nullptr;
    auto etkin = uzanti != nullptr && uzanti->present ? nobetci_([&] {
      return yanit(x_->xcb_xinerama_is_active_reply(c_, x_->xcb_xinerama_is_active(c_), nullptr));
    })
                                                      : yanit<xcb_xinerama_is_active_reply_t>(nullptr);
    if (etkin && etkin->state != 0) {
      auto r = nobetci_([&] {
        return yanit(x_->xcb_xinerama_query_screens_reply(c_, x_->xcb_xinerama_query_screens(c_), nullptr));
      });
      if (r) {
        const xcb_xinerama_screen_info_t* s = x_->xcb_xinerama_query_screens_screen_info(r.get());
        const int n = x_->xcb_xinerama_query_screens_screen_info_length(r.get());
        for (int i = 0; i < n; ++i) {
          sonuc.push_back({s[i].x_org, s[i].y_org, s[i].x_org + s[i].width, s[i].y_org + s[i].height});
        }
      }
    }
    if (baglantiKoptu()) return temel::Hatali(kopmaNedeni("x11: bağlantı koptu"));
    if (sonuc.empty()) sonuc.push_back({0, 0, kok->width_in_pixels, kok->height_in_pixels});
    ekranlar_ = sonuc;
    okundu_ = true;
    return sonuc;
  }

  temel::Belki<> bicimDenetle(xcb_screen_t* kok) {
    const xcb_setup_t* kurulum = x_->xcb_get_setup(c_);
    if (kurulum->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
      return temel::Hatali("x11: bayt sırası desteklenmiyor");
    bool bicim = false;
    for (auto it = x_->xcb_setup_pixmap_formats_iterator(kurulum); it.rem > 0; x_->xcb_format_next(&it)) {
      if (it.data->depth == kok->root_depth) bicim = it.data->bits_per_pixel == 32;
    }
    bool renk = false;
    for (auto d = x_->xcb_screen_allowed_depths_iterator(kok); d.rem > 0; x_->xcb_depth_next(&d)) {
      for (auto v = x_->xcb_depth_visuals_iterator(d.data); v.rem > 0; x_->xcb_visualtype_next(&v)) {
        if (v.data->visual_id == kok->root_visual) {
          renk = v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff;
        }
      }
    }
    if (!bicim || !renk) return temel::Hatali("x11: piksel biçimi desteklenmiyor");
    return {};
  }

  bool shmDestekli() {
    if (!shmSoruldu_) {
      shmSoruldu_ = true;
      const xcb_query_extension_reply_t* e =
          x_->ShmVar() ? nobetci_([&] { return x_->xcb_get_extension_data(c_, x_->xcb_shm_id); }) : nullptr;
      if (e != nullptr && e->present) {
        auto r = nobetci_([&] {
          return yanit(x_->xcb_shm_query_version_reply(c_, x_->xcb_shm_query_version(c_), nullptr));
        });
        shmVar_ = r != nullptr;
      }
    }
    return shmVar_;
  }

  std::string ad_;
  temel::Belki<const XcbIslevleri*> xcb_;
  const XcbIslevleri* x_;  // null when the table could not be loaded
  xcb_connection_t* c_ = nullptr;
  bool baglanildi_ = false;
  bool reddedildi_ = false;
  Nobetci nobetci_;
  int ekranNo_ = 0;
  bool okundu_ = false;
  std::vector<Dikdortgen> ekranlar_;
  bool shmSoruldu_ = false;
  bool shmVar_ = false;
};

}  // namespace

std::unique_ptr<EkranYakalayici> X11Yakalayici(std::string ekranAdi, temel::BaglamPtr baglam) {
  return X11Yakalayici(std::move(ekranAdi), Xcb(), std::move(baglam));
}

std::unique_ptr<EkranYakalayici> X11Yakalayici(std::string ekranAdi, temel::Belki<const XcbIslevleri*> xcb,
                                               temel::BaglamPtr baglam) {
  return std::make_unique<X11>(std::move(ekranAdi), std::move(xcb), std::move(baglam));
}

temel::Belki<Goruntu> ekranYakala(EkranYakalayici& yakalayici, int i) {
  const Dikdortgen alan = DENE(yakalayici.EkranSiniri(i));
  if (alan != kTumEkran && !yakalanabilir(static_cast<std::uint64_t>(std::max(alan.Genislik(), 0)),
                     static_cast<std::uint64_t>(std::max(alan.Yukseklik(), 0)))) {
    return temel::Hataf("ekran: {}x{} yakalama sınırını aşıyor", alan.Genislik(), alan.Yukseklik());
  }
  return yakalayici.Yakala(alan);
}

}  // namespace komut
