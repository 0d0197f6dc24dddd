// The screenshot memory of a session, through the real client against the
// development relay: prepared when a session that accepts screenshots opens,
// given back when it ends, and never taken by a session without them.
#include <gtest/gtest.h>

#include "baglanti/ekranli_oturum.h"
#include "komut/ekran/buyuk_tampon.h"

namespace {

using komut::SicakBellek;
using OturumBellegiTest = testyardim::EkranliOturum;

TEST_F(OturumBellegiTest, EkranGoruntusuKabulEdilenOturumAcilirkenHazirlanirBitinceGider) {
  ASSERT_EQ(SicakBellek::Tutulan(), 0u) << "nothing is kept before a session";
  ASSERT_TRUE(OturumAc());
  // No command is sent: the session's opening alone prepares the first shot.
  EXPECT_TRUE(SicakBellek::TutulanBekle([](std::size_t t) { return t > 0; }, kSinir))
      << "nothing was prepared for the session's first screenshot";

  protokol::Kapat kapat;
  kapat.OturumID = oturum;
  kapat.Neden = "tamam";
  ASSERT_TRUE(relay->Operator().KapatGonder(*ajan, kapat));
  EXPECT_TRUE(SicakBellek::TutulanBekle([](std::size_t t) { return t == 0; }, kSinir))
      << "the ended session leaves " << SicakBellek::Tutulan() << " bytes";
}

TEST_F(OturumBellegiTest, EkranGoruntusuOlmayanOturumBirseyTutmaz) {
  ASSERT_TRUE(OturumAc({"sistem_bilgisi"}));
  protokol::Komut k;
  k.OturumID = oturum;
  k.Komut = "sistem_bilgisi";
  ASSERT_TRUE(relay->Operator().KomutGonder(*ajan, k));
  const auto sonuc = kuyruk->Bekle(kSinir, gelistirme::OturumdanOlan(gelistirme::OlayTuru::Sonuc, oturum));
  ASSERT_TRUE(sonuc);
  EXPECT_TRUE(sonuc->SonucMu()->Ok) << sonuc->SonucMu()->Hata;
  // The preparation would have started before the session took its first command.
  EXPECT_EQ(SicakBellek::Tutulan(), 0u);
}

}  // namespace
