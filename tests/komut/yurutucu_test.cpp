#include "komut/yurutucu.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "komut_yardim.h"

namespace {

using komuttest::KomutYap;
using protokol::json::Nesne;

struct DagitimDurumu {
  std::string ad;
  Nesne parametreler;
  std::string hata;  // empty: the command ran
};

TEST(Yurut, GecersizVeDesteklenmeyenKomutlar) {
  const std::vector<DagitimDurumu> durumlar = {
      {"bilinmeyen_komut", {}, "gecersiz_parametre"},
      {"SISTEM_BILGISI", {}, "gecersiz_parametre"},
      {"sistem_bilgisi", {{"x", 1}}, "gecersiz_parametre"},
      {"ag_tani", {{"hedef", "ornek.test"}}, "gecersiz_parametre"},
      {"ag_tani", {{"hedef", "Ornek.test"}, {"port", 80.0}}, "gecersiz_parametre"},
      {"web_erisim_tani", {{"hedef", "ornek.test"}, {"yol", "bos luk"}}, "gecersiz_parametre"},
      {"ekran_goruntusu", {{"ekran", "TUM"}}, "gecersiz_parametre"},
      {"vpn_durumu", {}, "desteklenmiyor"},
      {"program_kur", {{"paket", "winscp"}}, "desteklenmiyor"},
      {"program_kur", {{"paket", "WinSCP"}}, "gecersiz_parametre"},
      {"outlook_adres_defteri", {}, "desteklenmiyor"},
      {"ag_surucu_esle", {{"harf", "Z"}, {"yol", "\\\\sunucu\\pay"}, {"kalici", true}}, "desteklenmiyor"},
      {"kurulu_programlar", {}, "desteklenmiyor"},
      {"yazici_listesi", {}, "desteklenmiyor"},
      {"disk_durumu", {}, "desteklenmiyor"},
      {"bekleyen_yeniden_baslatma", {}, "desteklenmiyor"},
      {"kaynak_kullanimi", {}, "desteklenmiyor"},
      {"olay_gunlugu_ozeti", {}, "desteklenmiyor"},
      {"posta_istemci_tani", {}, "desteklenmiyor"},
      {"proxy_hosts_tani", {{"hedef", "ornek.test"}}, "desteklenmiyor"},
      {"proxy_hosts_tani", {{"hedef", nullptr}}, "gecersiz_parametre"},
  };
  auto y = komut::YeniYurutucu(false);
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    auto sonuclar = komuttest::Yurut(y, KomutYap(d.ad, d.parametreler));
    ASSERT_EQ(sonuclar.size(), 1u);
    const auto& s = sonuclar[0];
    EXPECT_EQ(s.OturumID, "oturum-1");
    EXPECT_EQ(s.KomutID, "komut-7");
    EXPECT_FALSE(s.Ok);
    EXPECT_EQ(s.Hata, d.hata);
    EXPECT_TRUE(s.Alanlar.empty());
    EXPECT_TRUE(s.Ozet.empty());
  }
}

TEST(Yurut, SistemBilgisiBirSonucVerir) {
  auto sonuclar = komuttest::Yurut(komut::YeniYurutucu(false), KomutYap("sistem_bilgisi"));
  ASSERT_EQ(sonuclar.size(), 1u);
  EXPECT_TRUE(sonuclar[0].Ok);
  EXPECT_EQ(sonuclar[0].OturumID, "oturum-1");
  EXPECT_EQ(sonuclar[0].KomutID, "komut-7");
  EXPECT_TRUE(sonuclar[0].Alanlar.contains("uptime_sn"));
}

TEST(Yurut, YardimcilarKimlikleriTasir) {
  auto k = KomutYap("vpn_durumu");
  auto s = komut::temel(k);
  EXPECT_EQ(s.OturumID, "oturum-1");
  EXPECT_EQ(s.KomutID, "komut-7");
  s.Ok = true;
  s.Ozet = "özet";
  s.Alanlar["a"] = 1;
  auto h = komut::hata(s, "desteklenmiyor");
  EXPECT_FALSE(h.Ok);
  EXPECT_EQ(h.Hata, "desteklenmiyor");
  EXPECT_TRUE(h.Alanlar.empty());
  EXPECT_TRUE(h.Ozet.empty());
  EXPECT_EQ(h.KomutID, "komut-7");
}

TEST(Yurut, YurutucuBirakilsaDaKomutBiter) {
  // The session drops its executor while the command still runs.
  boost::asio::io_context io;
  auto y = komut::YeniYurutucu(false);
  auto gelecek = boost::asio::co_spawn(io, y->Yurut(temel::Baglam::Kok(), KomutYap("sistem_bilgisi")),
                                       boost::asio::use_future);
  y.reset();
  io.run();
  auto sonuclar = gelecek.get();
  ASSERT_EQ(sonuclar.size(), 1u);
  EXPECT_TRUE(sonuclar[0].Ok);
}

}  // namespace
