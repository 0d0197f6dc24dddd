// The Wayland path: a fake org.freedesktop.portal.Screenshot served on a
// private dbus-daemon started here. It answers the call with the request
// handle and then the Response signal naming a PNG file the test wrote.
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "komut/ekran/ekran.h"
#include "komut/ekran/ekran_isleme.h"
#include "komut/ekran/png_okuyucu_yukle.h"
#include "komut/ekran/sdbus_yukle.h"
#include "komut/ekran_yardimci.h"
#include "komut/goruntu_referans.h"
#include "komut/yurutucu.h"
#include "protokol/anahtar_islemleri.h"

#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace {

using komut::Dikdortgen;
using komut::Goruntu;
using namespace ekrantest;
namespace fs = std::filesystem;

// The layout the X11 compatibility server would report.
class SabitYerlesim final : public komut::EkranYakalayici {
 public:
  explicit SabitYerlesim(std::vector<Dikdortgen> e) : ekranlar_(std::move(e)) {}
  int EkranAdet() override { return static_cast<int>(ekranlar_.size()); }
  temel::Belki<Dikdortgen> EkranSiniri(int i) override {
    if (i < 0 || i >= EkranAdet()) return temel::Hatali("yok");
    return ekranlar_[static_cast<std::size_t>(i)];
  }
  temel::Belki<Goruntu> Yakala(const Dikdortgen&) override { return temel::Hatali("yerleşim yakalamaz"); }

 private:
  std::vector<Dikdortgen> ekranlar_;
};

// The portal: a thread that owns the name and answers Screenshot calls.
class SahtePortal {
 public:
  std::atomic<std::uint32_t> yanitKodu{0};
  std::string uri;  // set before the thread starts
  std::atomic<int> cagri{0};
  std::mutex kilit;
  std::string sonJeton;
  bool etkilesimli = true;
  bool yanitsiz = false;  // set before the thread starts: the user never answers the portal
  // Set before the thread starts: runs when a call comes, before the answer
  // (the portal writes its file then), with the request's handle.
  std::function<void(const std::string& tutamac)> cagrida;

  bool Baslat(const std::string& adres) {
    if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, adres.c_str()) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 ||
        sd_bus_start(bus_) < 0) {
      return false;
    }
    if (sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/portal/desktop",
                                 "org.freedesktop.portal.Screenshot", kTablo, this) < 0) {
      return false;
    }
    if (sd_bus_request_name(bus_, "org.freedesktop.portal.Desktop", 0) < 0) return false;
    is_ = std::thread([this] {
      while (!dur_) {
        const int r = sd_bus_process(bus_, nullptr);
        if (r < 0) break;
        if (r == 0) sd_bus_wait(bus_, 20000);
      }
    });
    return true;
  }

  ~SahtePortal() {
    dur_ = true;
    if (is_.joinable()) is_.join();
    if (bus_ != nullptr) sd_bus_flush_close_unref(bus_);
  }

 private:
  static int ekranGoruntusu(sd_bus_message* m, void* veri, sd_bus_error*) {
    auto* p = static_cast<SahtePortal*>(veri);
    ++p->cagri;
    const char* ebeveyn = nullptr;
    if (sd_bus_message_read(m, "s", &ebeveyn) < 0) return -EINVAL;
    std::string jeton;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return -EINVAL;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
      const char* anahtar = nullptr;
      sd_bus_message_read(m, "s", &anahtar);
      if (std::string(anahtar) == "handle_token") {
        const char* j = nullptr;
        sd_bus_message_read(m, "v", "s", &j);
        jeton = j;
      } else if (std::string(anahtar) == "interactive") {
        int b = 1;
        sd_bus_message_read(m, "v", "b", &b);
        std::lock_guard k(p->kilit);
        p->etkilesimli = b != 0;
      } else {
        sd_bus_message_skip(m, "v");
      }
      sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
    {
      std::lock_guard k(p->kilit);
      p->sonJeton = jeton;
    }
    std::string gonderen = sd_bus_message_get_sender(m) + 1;
    for (char& c : gonderen) {
      if (c == '.') c = '_';
    }
    const std::string tutamac = "/org/freedesktop/portal/desktop/request/" + gonderen + "/" + jeton;
    if (p->cagrida) p->cagrida(tutamac);
    const int r = sd_bus_reply_method_return(m, "o", tutamac.c_str());
    if (r < 0 || p->yanitsiz) return r;
    sd_bus_message* sinyal = nullptr;
    sd_bus_message_new_signal(sd_bus_message_get_bus(m), &sinyal, tutamac.c_str(), "org.freedesktop.portal.Request",
                              "Response");
    sd_bus_message_append(sinyal, "u", p->yanitKodu.load());
    if (p->yanitKodu.load() == 0) {
      sd_bus_message_append(sinyal, "a{sv}", 2, "ozel", "i", 7, "uri", "s", p->uri.c_str());
    } else {
      sd_bus_message_append(sinyal, "a{sv}", 0);
    }
    sd_bus_send(sd_bus_message_get_bus(m), sinyal, nullptr);
    sd_bus_message_unref(sinyal);
    return 1;
  }

  static constexpr sd_bus_vtable kTablo[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("Screenshot", "sa{sv}", "o", ekranGoruntusu, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_VTABLE_END,
  };

  sd_bus* bus_ = nullptr;
  std::thread is_;
  std::atomic<bool> dur_{false};
};

class PortalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    veriYolu_ = OzelVeriYolu::Baslat();
    ASSERT_TRUE(veriYolu_) << "dbus-daemon başlatılamadı (scripts/bagimliliklar.sh: dbus-daemon)";
    char sablon[] = "/tmp/uzak-portal-XXXXXX";
    ASSERT_NE(::mkdtemp(sablon), nullptr);
    dizin_ = sablon;
    // The whole desktop: two displays side by side, the first not the leftmost.
    masaustu_ = masaustu({0, 0, 1400, 700}, 41);
    png_ = referans::libpngKodla(masaustu_);
    dosya_ = dizin_ / "Ekran görüntüsü 1.png";
  }

  static void yaz(const fs::path& yol, const std::vector<std::uint8_t>& veri) {
    std::ofstream(yol, std::ios::binary).write(reinterpret_cast<const char*>(veri.data()),
                                               static_cast<std::streamsize>(veri.size()));
  }

  // "file://" and the path with its space escaped.
  static std::string uriOf(const fs::path& yol) {
    std::string y = yol.string();
    for (std::size_t i = y.find(' '); i != std::string::npos; i = y.find(' ', i)) y.replace(i, 1, "%20");
    return "file://" + y;
  }
  void TearDown() override {
    portal_.reset();
    std::error_code e;
    fs::remove_all(dizin_, e);
  }

  std::unique_ptr<komut::EkranYakalayici> yakalayici() {
    return komut::PortalYakalayici(std::make_unique<SabitYerlesim>(std::vector<Dikdortgen>{kSag, kSol}),
                                   veriYolu_->Adres());
  }

  // A portal that, like the real one, writes the desktop's PNG when it is called.
  void portalAc(std::uint32_t kod, bool yanitsiz = false) {
    portal_ = std::make_unique<SahtePortal>();
    portal_->yanitKodu = kod;
    portal_->yanitsiz = yanitsiz;
    portal_->uri = uriOf(dosya_);
    portal_->cagrida = [this](const std::string&) { yaz(dosya_, png_); };
    ASSERT_TRUE(portal_->Baslat(veriYolu_->Adres()));
  }

  static protokol::Komut komut(const std::string& ekran) {
    protokol::Komut k;
    k.OturumID = "o";
    k.KomutID = "k";
    k.Komut = "ekran_goruntusu";
    k.Parametreler["ekran"] = ekran;
    return k;
  }

  static constexpr Dikdortgen kSag{900, 100, 1400, 600};
  static constexpr Dikdortgen kSol{0, 0, 900, 700};
  std::unique_ptr<OzelVeriYolu> veriYolu_;
  std::unique_ptr<SahtePortal> portal_;
  fs::path dizin_, dosya_;
  Goruntu masaustu_;
  std::vector<std::uint8_t> png_;
};

// `alan` of `g`, whose corner is at 0,0.
Goruntu kirpilmis(const Goruntu& g, const Dikdortgen& alan) {
  Goruntu k = duz(alan, 0);
  for (int yy = 0; yy < alan.Yukseklik(); ++yy) {
    std::memcpy(const_cast<std::uint8_t*>(k.Nokta(0, yy)), g.Nokta(alan.Sol, alan.Ust + yy),
                static_cast<std::size_t>(alan.Genislik()) * 4);
  }
  return k;
}

TEST_F(PortalTest, DosyaOkunurKirpilirSilinir) {
  portalAc(0);
  auto y = yakalayici();
  const auto g = komut::ekranYakala(*y, 0);
  ASSERT_TRUE(g) << g.error().Metin();
  EXPECT_EQ(g->Alan, kSag);
  EXPECT_EQ(g->Piksel, kirpilmis(masaustu_, kSag).Piksel);
  EXPECT_FALSE(fs::exists(dosya_)) << "portalın dosyası okunduktan sonra silinir";
  EXPECT_EQ(portal_->cagri.load(), 1);
  std::lock_guard k(portal_->kilit);
  EXPECT_FALSE(portal_->sonJeton.empty());
  EXPECT_FALSE(portal_->etkilesimli);
}

TEST_F(PortalTest, YerlesimYoksaPortalinGoruntusuTekEkrandir) {
  // No X11 server to ask: the portal's image is the one screen, whole.
  portalAc(0);
  auto y = komut::PortalYakalayici(nullptr, veriYolu_->Adres());
  EXPECT_EQ(y->EkranAdet(), 1);
  const auto g = komut::ekranYakala(*y, 0);
  ASSERT_TRUE(g) << g.error().Metin();
  EXPECT_EQ(g->Genislik(), masaustu_.Genislik());
  EXPECT_EQ(g->Yukseklik(), masaustu_.Yukseklik());
  EXPECT_EQ(g->Piksel, masaustu_.Piksel);
  EXPECT_FALSE(fs::exists(dosya_));
}

TEST_F(PortalTest, MasaustundenBuyukDosyaVeGoruntuReddedilir) {
  // The layout announces a 1400x700 desktop: a wider PNG is not decoded, and a
  // file longer than any PNG of that desktop could be is not even read.
  auto genis = referans::libpngKodla(masaustu({0, 0, 1600, 700}, 41));
  auto uzun = png_;
  uzun.resize(png_.size() + 1400u * 700 * 4 + (1u << 20), 0);
  for (const auto& [ad, veri, neden] :
       {std::tuple{"geniş PNG", genis, "masaüstünden"}, std::tuple{"uzun dosya", uzun, "masaüstü en çok"}}) {
    SCOPED_TRACE(ad);
    portal_ = std::make_unique<SahtePortal>();
    portal_->uri = uriOf(dosya_);
    portal_->cagrida = [this, v = veri](const std::string&) { yaz(dosya_, v); };
    ASSERT_TRUE(portal_->Baslat(veriYolu_->Adres()));
    auto y = yakalayici();
    const auto g = komut::ekranYakala(*y, 0);
    ASSERT_FALSE(g);
    EXPECT_NE(g.error().Metin().find(neden), std::string::npos) << g.error().Metin();
    portal_.reset();
  }
}

TEST_F(PortalTest, JetonTahminEdilemez) {
  // Tokens of successive requests share nothing but their prefix: 16 random bytes each.
  portalAc(0);
  std::vector<std::string> jetonlar;
  for (int i = 0; i < 3; ++i) {
    auto y = yakalayici();
    ASSERT_TRUE(komut::ekranYakala(*y, 0));
    std::lock_guard k(portal_->kilit);
    jetonlar.push_back(portal_->sonJeton);
  }
  for (const auto& j : jetonlar) {
    ASSERT_EQ(j.size(), std::string("uzak_destek_").size() + 32) << j;
    EXPECT_TRUE(j.starts_with("uzak_destek_")) << j;
    EXPECT_EQ(j.find(std::to_string(::getpid())), std::string::npos) << j;
  }
  EXPECT_NE(jetonlar[0], jetonlar[1]);
  EXPECT_NE(jetonlar[1], jetonlar[2]);
}

TEST_F(PortalTest, YalnizPortalinBuIstekIcinYazdigiDosyaSilinir) {
  // Every answer names a file; only a regular PNG of the user's own, with one
  // link, made after the request and reached without a symbolic link, goes.
  // The others are read when they are PNGs and stay where they are.
  const auto pngYaz = [this](const fs::path& p) { yaz(p, png_); };
  fs::create_directory(dizin_ / "gercek");
  fs::create_directory_symlink(dizin_ / "gercek", dizin_ / "bag");
  struct Durum {
    const char* ad;
    fs::path yol;
    std::function<void()> once;    // before the request
    std::function<void()> cagrida; // when the portal is called
    bool okunur;
    bool silinir;
  };
  const fs::path portalin = dizin_ / "portal.png", belge = dizin_ / "belge.png", bagli = dizin_ / "bag" / "c.png",
                 yabanci = dizin_ / "yabanci.png", eski = dizin_ / "eski.png", ikiBag = dizin_ / "iki.png",
                 yeniden = dizin_ / "out.png";
  std::vector<Durum> durumlar = {
      {"portalın dosyası", portalin, {}, [&] { pngYaz(portalin); }, true, true},
      {"PNG olmayan belge", belge, {}, [&] { yaz(belge, {'b', 'e', 'l', 'g', 'e', '\n'}); }, false, false},
      {"dizin bağı üzerinden", bagli, {}, [&] { pngYaz(dizin_ / "gercek" / "c.png"); }, true, false},
      {"istekten önce yazılmış", eski, [&] { pngYaz(eski); }, {}, true, false},
      // the wlr portal writes every shot over the same file, which keeps its creation time
      {"portalın yeniden yazdığı eski dosya", yeniden, [&] { pngYaz(yeniden); }, [&] { pngYaz(yeniden); }, true,
       true},
      {"iki bağı olan", ikiBag, {}, [&] {
         pngYaz(ikiBag);
         fs::create_hard_link(ikiBag, dizin_ / "iki-kopya.png");
       }, true, false},
  };
  if (::geteuid() == 0) {
    durumlar.push_back({"başka kullanıcının", yabanci, {}, [&] {
                          pngYaz(yabanci);
                          ASSERT_EQ(::chown(yabanci.c_str(), 65534, 65534), 0);
                          ::chmod(yabanci.c_str(), 0600);
                        }, true, false});
  }
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    if (d.once) {
      d.once();
      // Coarse file clocks tick every few milliseconds.
      std::this_thread::sleep_for(50ms);
    }
    portal_ = std::make_unique<SahtePortal>();
    portal_->uri = uriOf(d.yol);
    portal_->cagrida = [&d](const std::string&) { d.cagrida ? d.cagrida() : void(); };
    ASSERT_TRUE(portal_->Baslat(veriYolu_->Adres()));
    auto y = yakalayici();
    const auto g = komut::ekranYakala(*y, 0);
    EXPECT_EQ(g.has_value(), d.okunur) << (g ? "" : g.error().Metin());
    if (g) {
      EXPECT_EQ(g->Piksel, kirpilmis(masaustu_, kSag).Piksel);
    }
    EXPECT_NE(fs::exists(d.yol), d.silinir);
    portal_.reset();
  }
  if (::geteuid() != 0) GTEST_SKIP() << "başka kullanıcının dosyası root olmadan yapılamaz";
}

TEST_F(PortalTest, BaskasininYanitiYokSayilir) {
  // Another client of the bus learns the handle (it could watch the bus) and
  // answers first with a picture of its own choosing; the real answer
  // follows. Only the portal's counts, and the other file stays.
  sd_bus* sahte = nullptr;
  ASSERT_GE(sd_bus_new(&sahte), 0);
  ASSERT_GE(sd_bus_set_address(sahte, veriYolu_->Adres().c_str()), 0);
  ASSERT_GE(sd_bus_set_bus_client(sahte, 1), 0);
  ASSERT_GE(sd_bus_start(sahte), 0);
  const fs::path sahteDosya = dizin_ / "sahte.png";
  const auto sahtePng = referans::libpngKodla(masaustu({0, 0, 1400, 700}, 99));
  std::atomic<int> sahteGonderdi{0};
  portal_ = std::make_unique<SahtePortal>();
  portal_->uri = uriOf(dosya_);
  portal_->cagrida = [&](const std::string& tutamac) {
    yaz(dosya_, png_);
    yaz(sahteDosya, sahtePng);
    sd_bus_message* sinyal = nullptr;
    if (sd_bus_message_new_signal(sahte, &sinyal, tutamac.c_str(), "org.freedesktop.portal.Request", "Response") >= 0 &&
        sd_bus_message_append(sinyal, "u", 0u) >= 0 &&
        sd_bus_message_append(sinyal, "a{sv}", 1, "uri", "s", uriOf(sahteDosya).c_str()) >= 0 &&
        sd_bus_send(sahte, sinyal, nullptr) >= 0 && sd_bus_flush(sahte) >= 0) {
      ++sahteGonderdi;
    }
    sd_bus_message_unref(sinyal);
    std::this_thread::sleep_for(200ms);
  };
  ASSERT_TRUE(portal_->Baslat(veriYolu_->Adres()));
  auto y = yakalayici();
  const auto g = komut::ekranYakala(*y, 0);
  ASSERT_EQ(sahteGonderdi.load(), 1);
  ASSERT_TRUE(g) << g.error().Metin();
  EXPECT_EQ(g->Piksel, kirpilmis(masaustu_, kSag).Piksel);
  EXPECT_TRUE(fs::exists(sahteDosya));
  EXPECT_FALSE(fs::exists(dosya_));
  portal_.reset();
  sd_bus_flush_close_unref(sahte);
}

// A PNG that declares `w` x `h` pixels but holds only a few zero rows.
std::vector<std::uint8_t> pngBombasi(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  const auto be32 = [](std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int i = 3; i >= 0; --i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
  };
  const auto parca = [&](const char* tur, const std::vector<std::uint8_t>& veri) {
    be32(png, static_cast<std::uint32_t>(veri.size()));
    std::vector<std::uint8_t> govde(tur, tur + 4);
    govde.insert(govde.end(), veri.begin(), veri.end());
    png.insert(png.end(), govde.begin(), govde.end());
    be32(png, libdeflate_crc32(0, govde.data(), govde.size()));
  };
  std::vector<std::uint8_t> ihdr;
  be32(ihdr, w);
  be32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  parca("IHDR", ihdr);
  const std::vector<std::uint8_t> sifir(std::min<std::size_t>(8u << 20, (static_cast<std::size_t>(w) * 4 + 1) * 4), 0);
  libdeflate_compressor* k = libdeflate_alloc_compressor(9);
  std::vector<std::uint8_t> idat(libdeflate_zlib_compress_bound(k, sifir.size()));
  idat.resize(libdeflate_zlib_compress(k, sifir.data(), sifir.size(), idat.data(), idat.size()));
  libdeflate_free_compressor(k);
  parca("IDAT", idat);
  parca("IEND", {});
  return png;
}

// The peak resident size since the last reset, in bytes.
std::int64_t tepeBellek() {
  std::ifstream durum("/proc/self/status");
  std::string satir;
  while (std::getline(durum, satir)) {
    if (satir.starts_with("VmHWM:")) return std::stoll(satir.substr(6)) * 1024;
  }
  return -1;
}

TEST_F(PortalTest, PngBombasiCozulmedenReddedilir) {
  // Small files that declare more than the largest capture (1 GiB and more
  // of RGBA) are refused from their header: the peak stays where it was.
  const std::pair<std::uint32_t, std::uint32_t> boyutlar[] = {{16384, 16384}, {40000, 40000}, {16385, 700}, {1400, 100000}};
  for (const auto& [w, h] : boyutlar) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const auto bomba = pngBombasi(w, h);
    EXPECT_LT(bomba.size(), 64u * 1024);
    portal_ = std::make_unique<SahtePortal>();
    portal_->uri = uriOf(dosya_);
    portal_->cagrida = [&](const std::string&) { yaz(dosya_, bomba); };
    ASSERT_TRUE(portal_->Baslat(veriYolu_->Adres()));
    auto y = yakalayici();
    ASSERT_TRUE(static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"));
    const std::int64_t once = tepeBellek();
    const auto g = komut::ekranYakala(*y, 0);
    const std::int64_t sonra = tepeBellek();
    ASSERT_FALSE(g);
    EXPECT_NE(g.error().Metin().find("sınır"), std::string::npos) << g.error().Metin();
    EXPECT_LT(sonra - once, 64 << 20) << "tepe " << once << " -> " << sonra;
    portal_.reset();
  }
}

TEST_F(PortalTest, KomutSonucuKirpilmisEkran) {
  portalAc(0);
  auto y = yakalayici();
  const auto sonuc = komut::ekranGoruntusuYap(temel::Baglam::Kok(), komut("birincil"), *y);
  ASSERT_EQ(sonuc.size(), 1u);
  ASSERT_TRUE(sonuc[0].Ok) << sonuc[0].Hata;
  EXPECT_EQ(sonuc[0].Alanlar.at("genislik"), protokol::json::Deger(std::int64_t{500}));
  EXPECT_EQ(sonuc[0].Alanlar.at("yukseklik"), protokol::json::Deger(std::int64_t{500}));
  EXPECT_FALSE(fs::exists(dosya_));
}

TEST_F(PortalTest, RetVeEksikPortalEkranAlinamadi) {
  for (const std::uint32_t kod : {1u, 2u}) {
    portalAc(kod);
    auto y = yakalayici();
    EXPECT_FALSE(komut::ekranYakala(*y, 0));
    const auto sonuc = komut::ekranGoruntusuYap(temel::Baglam::Kok(), komut("tum"), *y);
    ASSERT_EQ(sonuc.size(), 2u) << kod;
    for (const auto& s : sonuc) EXPECT_EQ(s.Hata, "ekran_alinamadi") << kod;
    EXPECT_TRUE(fs::exists(dosya_)) << "reddedilen istekte dosyaya dokunulmaz";
    fs::remove(dosya_);
  }
  // Nobody owns the portal's name on this bus.
  portal_.reset();
  auto y = yakalayici();
  const auto sonuc = komut::ekranGoruntusuYap(temel::Baglam::Kok(), komut("birincil"), *y);
  ASSERT_EQ(sonuc.size(), 1u);
  EXPECT_EQ(sonuc[0].Hata, "ekran_alinamadi");
}

TEST_F(PortalTest, SdBusYuklenemezseEkranAlinamadi) {
  // A portal that would answer: only the missing library keeps the capture away.
  portalAc(0);
  struct Durum {
    const char* soname;
    const char* hataninIcinde;
  };
  for (const Durum& d : {Durum{"libuzak-yok.so.0", "libuzak-yok.so.0"}, Durum{"libc.so.6", "sd_bus_open_user"}}) {
    SCOPED_TRACE(d.soname);
    const auto tablo = komut::SdBusYukle(d.soname);
    ASSERT_FALSE(tablo);
    EXPECT_NE(tablo.error().Metin().find(d.hataninIcinde), std::string::npos) << tablo.error().Metin();
    auto y = komut::PortalYakalayici(std::make_unique<SabitYerlesim>(std::vector<Dikdortgen>{kSag, kSol}),
                                     veriYolu_->Adres(), temel::Hatali(tablo.error()));
    const auto g = komut::ekranYakala(*y, 0);
    ASSERT_FALSE(g);
    EXPECT_NE(g.error().Metin().find(d.hataninIcinde), std::string::npos) << g.error().Metin();
    const auto sonuc = komut::ekranGoruntusuYap(temel::Baglam::Kok(), komut("tum"), *y);
    ASSERT_EQ(sonuc.size(), 2u);
    for (const auto& s : sonuc) EXPECT_EQ(s.Hata, "ekran_alinamadi");
  }
  EXPECT_EQ(portal_->cagri.load(), 0);
  // The usual table is loaded once and kept.
  const auto bir = komut::SdBus(), iki = komut::SdBus();
  ASSERT_TRUE(bir) << bir.error().Metin();
  ASSERT_TRUE(iki);
  EXPECT_EQ(*bir, *iki);
}

TEST_F(PortalTest, YanitBeklenirkenBaglamBiterseDonguBeklemez) {
  // The executor's own facility on a Wayland session whose portal never
  // answers: the capture thread would wait up to a minute. Ending the
  // command's context ends the command at once, nothing keeps the io loop
  // running, and the capture thread's wait on the bus ends as well.
  auto ekran = SanalEkran::Baslat(EkranAyari(640, 480));
  ASSERT_TRUE(ekran) << "Xvfb başlatılamadı (scripts/bagimliliklar.sh: xvfb)";
  portalAc(0, true);
  OrtamDegiskeni tur("XDG_SESSION_TYPE", "wayland");
  OrtamDegiskeni gosterim("DISPLAY", ekran->Ad());
  OrtamDegiskeni veriYolu("DBUS_SESSION_BUS_ADDRESS", veriYolu_->Adres());
  {
    // The contexts' timer thread lives for the process; start it before counting.
    auto [t, ti] = temel::ZamanAsimiIle(temel::Baglam::Kok(), std::chrono::hours(1));
    ti();
  }
  const int once = isParcacigiSayisi();

  boost::asio::io_context io;
  auto yurutucu = std::make_shared<komut::Yurutucu>(false);
  auto [baglam, iptal] = temel::IptalIle(temel::Baglam::Kok());
  std::optional<std::vector<protokol::Sonuc>> sonuclar;
  boost::asio::co_spawn(
      io,
      [&, baglam = baglam]() -> boost::asio::awaitable<void> {
        sonuclar = co_await yurutucu->ekranGoruntusu(baglam, komut("birincil"));
      },
      boost::asio::detached);
  // Cancelled once the portal holds the request (the session or the agent ends).
  std::thread durdurucu([&, iptal = iptal] {
    const auto son = Saat::now() + kKomutSiniri;
    while (portal_->cagri.load() == 0 && Saat::now() < son) std::this_thread::sleep_for(kYoklama);
    iptal();
  });
  // Well below the portal's minute: run_for returns early only when the loop has no work left.
  io.run_for(std::chrono::seconds(40));
  durdurucu.join();
  EXPECT_EQ(portal_->cagri.load(), 1);
  EXPECT_TRUE(io.stopped()) << "bekleyen yakalama io döngüsünü tutuyor";
  ASSERT_TRUE(sonuclar);
  ASSERT_EQ(sonuclar->size(), 1u);
  EXPECT_FALSE((*sonuclar)[0].Ok);
  EXPECT_EQ((*sonuclar)[0].Hata, "ekran_alinamadi");
  EXPECT_TRUE(isParcaciklariAzalir(once, 10s)) << "yakalama iş parçacığı portalı beklemeyi sürdürüyor";
}

TEST_F(PortalTest, DosyaDegilseYakalanmaz) {
  struct Durum {
    const char* ad;
    std::string uri;
  };
  yaz(dosya_, png_);
  fs::create_symlink(dosya_, dizin_ / "bag.png");
  const Durum durumlar[] = {
      {"http adresi", "http://example.invalid/a.png"},
      {"göreli yol", "file://a.png"},
      {"sembolik bağ", "file://" + (dizin_ / "bag.png").string()},
      {"dizin", "file://" + dizin_.string()},
      {"olmayan dosya", "file://" + (dizin_ / "yok.png").string()},
  };
  for (const auto& d : durumlar) {
    portal_ = std::make_unique<SahtePortal>();
    portal_->uri = d.uri;
    ASSERT_TRUE(portal_->Baslat(veriYolu_->Adres()));
    auto y = yakalayici();
    EXPECT_FALSE(komut::ekranYakala(*y, 0)) << d.ad;
    portal_.reset();
  }
  EXPECT_TRUE(fs::exists(dosya_)) << "bağın hedefi silinmez";
}

// The portal's PNG is read through libpng opened at run time.
TEST(PngOkuyucu, YuklenemezseHataAdiniVerir) {
  struct Durum {
    const char* soname;
    const char* hataninIcinde;
  };
  const Durum durumlar[] = {
      {"libuzak-yok.so.16", "libuzak-yok.so.16"},
      {"libc.so.6", "png_image_begin_read_from_memory"},
  };
  for (const auto& d : durumlar) {
    const auto tablo = komut::PngOkuyucuYukle(d.soname);
    ASSERT_FALSE(tablo) << d.soname;
    EXPECT_NE(tablo.error().Metin().find(d.hataninIcinde), std::string::npos) << tablo.error().Metin();
  }
  const auto bir = komut::PngOkuyucu(), iki = komut::PngOkuyucu();
  ASSERT_TRUE(bir) << bir.error().Metin();
  ASSERT_TRUE(iki);
  EXPECT_EQ(*bir, *iki);
}

}  // namespace
