#include <gtest/gtest.h>

#include <chrono>

#include "baglanti/soru_temposu.h"

namespace {

using namespace std::chrono_literals;
using baglanti::SoruTemposu;

// The pause and the mute, on a clock of the test's own.
TEST(SoruTemposu, AraSusmaVeKabul) {
  SoruTemposu t;
  auto simdi = SoruTemposu::Saat::time_point{} + 1h;
  EXPECT_FALSE(t.SormadanOnce(simdi).susturuldu);
  EXPECT_EQ(t.SormadanOnce(simdi).bekle, 0s);

  // Each end that was not an acceptance asks for the pause; "kilitli" does not.
  for (const char* neden : {"gosterilemedi", "kullanici", "zaman_asimi"}) {
    SCOPED_TRACE(neden);
    EXPECT_FALSE(t.SorduktanSonra(false, neden, simdi));
    EXPECT_EQ(t.SormadanOnce(simdi + 500ms).bekle, baglanti::kSoruArasi - 500ms);
    simdi += baglanti::kSoruArasi;
    EXPECT_EQ(t.SormadanOnce(simdi).bekle, 0s);
  }
  EXPECT_FALSE(t.SorduktanSonra(false, "kilitli", simdi));
  EXPECT_EQ(t.SormadanOnce(simdi).bekle, 0s);

  // Two refusals counted so far; "gosterilemedi" neither counted nor reset.
  EXPECT_FALSE(t.SorduktanSonra(false, "kullanici", simdi));
  EXPECT_FALSE(t.SorduktanSonra(false, "zaman_asimi", simdi));
  EXPECT_TRUE(t.SorduktanSonra(false, "kullanici", simdi)) << "beşinci art arda ret";
  EXPECT_TRUE(t.SormadanOnce(simdi + baglanti::kSusmaSuresi - 1ms).susturuldu);
  EXPECT_FALSE(t.SormadanOnce(simdi + baglanti::kSusmaSuresi).susturuldu);

  // An acceptance starts afresh: four refusals after it mute nothing.
  simdi += baglanti::kSusmaSuresi;
  EXPECT_FALSE(t.SorduktanSonra(false, "kullanici", simdi));
  EXPECT_FALSE(t.SorduktanSonra(true, "", simdi));
  EXPECT_EQ(t.SormadanOnce(simdi).bekle, 0s) << "kabulden sonra beklenmez";
  for (int i = 0; i < baglanti::kArtArdaRet - 1; ++i) EXPECT_FALSE(t.SorduktanSonra(false, "zaman_asimi", simdi));
  EXPECT_TRUE(t.SorduktanSonra(false, "zaman_asimi", simdi));
}

}  // namespace
