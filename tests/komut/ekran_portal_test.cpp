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

#include "komut/ekran.h"
#include "komut/ekran_isleme.h"
#include "komut/ekran_yardimci.h"
#include "komut/goruntu_referans.h"
#include "komut/png_okuyucu_yukle.h"
#include "komut/sdbus_yukle.h"
#include "komut/yurutucu.h"
#include "protokol/anahtar_islemleri.h"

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
    dosya_ = dizin_ / "Ekran görüntüsü 1.png";
    const auto png = referans::libpngKodla(masaustu_);
    std::ofstream(dosya_, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                  static_cast<std::streamsize>(png.size()));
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

  void portalAc(std::uint32_t kod, bool yanitsiz = false) {
    portal_ = std::make_unique<SahtePortal>();
    portal_->yanitKodu = kod;
    portal_->yanitsiz = yanitsiz;
    std::string yol = dosya_.string();
    portal_->uri = "file://" + yol.replace(yol.find(' '), 1, "%20");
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
};

TEST_F(PortalTest, DosyaOkunurKirpilirSilinir) {
  portalAc(0);
  auto y = yakalayici();
  const auto g = komut::ekranYakala(*y, 0);
  ASSERT_TRUE(g) << g.error().Metin();
  EXPECT_EQ(g->Alan, kSag);
  Goruntu beklenen = duz(kSag, 0);
  for (int yy = 0; yy < kSag.Yukseklik(); ++yy) {
    std::memcpy(const_cast<std::uint8_t*>(beklenen.Nokta(0, yy)), masaustu_.Nokta(kSag.Sol, kSag.Ust + yy),
                static_cast<std::size_t>(kSag.Genislik()) * 4);
  }
  EXPECT_EQ(g->Piksel, beklenen.Piksel);
  EXPECT_FALSE(fs::exists(dosya_)) << "portalın dosyası okunduktan sonra silinir";
  EXPECT_EQ(portal_->cagri.load(), 1);
  std::lock_guard k(portal_->kilit);
  EXPECT_FALSE(portal_->sonJeton.empty());
  EXPECT_FALSE(portal_->etkilesimli);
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
  EXPECT_TRUE(fs::exists(dosya_));
  // The usual table is loaded once and kept.
  const auto bir = komut::SdBus(), iki = komut::SdBus();
  ASSERT_TRUE(bir) << bir.error().Metin();
  ASSERT_TRUE(iki);
  EXPECT_EQ(*bir, *iki);
}

// An environment variable set for one scope.
class OrtamDegiskeni {
 public:
  OrtamDegiskeni(const char* ad, const std::string& deger) : ad_(ad) {
    if (const char* eski = std::getenv(ad)) eski_ = eski;
    ::setenv(ad, deger.c_str(), 1);
  }
  OrtamDegiskeni(const OrtamDegiskeni&) = delete;
  OrtamDegiskeni& operator=(const OrtamDegiskeni&) = delete;
  ~OrtamDegiskeni() {
    if (eski_) {
      ::setenv(ad_, eski_->c_str(), 1);
    } else {
      ::unsetenv(ad_);
    }
  }

 private:
  const char* ad_;
  std::optional<std::string> eski_;
};

TEST_F(PortalTest, YanitBeklenirkenBaglamBiterseDonguBeklemez) {
  // The executor's own facility on a Wayland session whose portal never
  // answers: the capture thread waits up to a minute. Ending the command's
  // context ends the command at once, and nothing keeps the io loop running.
  auto ekran = SanalEkran::Baslat(640, 480);
  ASSERT_TRUE(ekran) << "Xvfb başlatılamadı (scripts/bagimliliklar.sh: xvfb)";
  portalAc(0, true);
  OrtamDegiskeni tur("XDG_SESSION_TYPE", "wayland");
  OrtamDegiskeni gosterim("DISPLAY", ekran->Ad());
  OrtamDegiskeni veriYolu("DBUS_SESSION_BUS_ADDRESS", veriYolu_->Adres());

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
  EXPECT_TRUE(fs::exists(dosya_));
}

TEST_F(PortalTest, DosyaDegilseYakalanmaz) {
  struct Durum {
    const char* ad;
    std::string uri;
  };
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
