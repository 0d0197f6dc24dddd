#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <tuple>

#include "protokol/json_okuyucu.h"
#include "protokol/json_yazici.h"
#include "protokol/komut_katalogu.h"
#include "protokol/mesaj.h"

namespace {

using namespace std::string_literals;
using protokol::MesajPtr;
using protokol::json::Deger;
using protokol::json::Dizi;
using protokol::json::Nesne;

constexpr std::string_view kOrnekPubkey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
constexpr std::string_view kNonce = "ZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXp7fH1+f4CBgoM=";
constexpr std::string_view kImza =
    "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+Pw==";

// Field-by-field equality of two records of the same type.
template <class K>
auto alanlar(const K& k) {
  using namespace protokol;
  if constexpr (std::is_same_v<K, Kayit>) {
    return std::tie(k.Proto, k.Pubkey, k.Platform, k.Ad, k.Surum, k.Yetenekler, k.AnahtarOzeti, k.UI);
  } else if constexpr (std::is_same_v<K, Meydan>) {
    return std::tie(k.Nonce, k.Zaman);
  } else if constexpr (std::is_same_v<K, Imza>) {
    return std::tie(k.Imza);
  } else if constexpr (std::is_same_v<K, KayitOk>) {
    return std::tie(k.Kod, k.TakmaAd);
  } else if constexpr (std::is_same_v<K, KayitHata>) {
    return std::tie(k.Neden, k.URL);
  } else if constexpr (std::is_same_v<K, Istek>) {
    return std::tie(k.OturumID, k.Metin, k.Komutlar, k.ZamanAsimiSn);
  } else if constexpr (std::is_same_v<K, Karar>) {
    return std::tie(k.OturumID, k.Onay, k.Neden);
  } else if constexpr (std::is_same_v<K, Komut>) {
    return std::tie(k.OturumID, k.KomutID, k.Komut, k.Parametreler);
  } else if constexpr (std::is_same_v<K, Sonuc>) {
    return std::tie(k.OturumID, k.KomutID, k.Ok, k.Hata, k.Alanlar, k.Ozet, k.EkranNo, k.EkranSayisi, k.VeriB64);
  } else if constexpr (std::is_same_v<K, Kapat>) {
    return std::tie(k.OturumID, k.Neden);
  } else if constexpr (std::is_same_v<K, TakmaAd>) {
    return std::tie(k.TakmaAd);
  } else if constexpr (std::is_same_v<K, TakmaAdSonuc>) {
    return std::tie(k.Ok, k.TakmaAd, k.Neden);
  } else {
    return std::tuple<>();
  }
}

template <class K>
bool ayniMi(const protokol::Mesaj& a, const protokol::Mesaj& b) {
  const auto* x = dynamic_cast<const K*>(&a);
  const auto* y = dynamic_cast<const K*>(&b);
  return x != nullptr && y != nullptr && alanlar(*x) == alanlar(*y);
}

bool ayni(const protokol::Mesaj& a, const protokol::Mesaj& b) {
  using namespace protokol;
  return ayniMi<Kayit>(a, b) || ayniMi<Meydan>(a, b) || ayniMi<Imza>(a, b) || ayniMi<KayitOk>(a, b) ||
         ayniMi<KayitHata>(a, b) || ayniMi<Istek>(a, b) || ayniMi<Karar>(a, b) || ayniMi<Komut>(a, b) ||
         ayniMi<Sonuc>(a, b) || ayniMi<Kapat>(a, b) || ayniMi<TakmaAd>(a, b) || ayniMi<TakmaAdSonuc>(a, b) ||
         ayniMi<KilitAc>(a, b);
}

template <class K>
std::shared_ptr<protokol::Mesaj> yap(std::function<void(K&)> doldur) {
  auto k = std::make_shared<K>();
  doldur(*k);
  return k;
}

struct PaketOrnegi {
  std::string ad;
  std::shared_ptr<protokol::Mesaj> mesaj;
  std::string beklenen;
};

std::vector<PaketOrnegi> paketOrnekleri() {
  using namespace protokol;
  return {
      {"kayit", yap<Kayit>([](Kayit& k) {
         k.Proto = 1, k.Pubkey = kOrnekPubkey, k.Platform = "linux", k.Ad = "büro-pc", k.Surum = "20260923-1856";
         k.Yetenekler = std::vector<std::string>{"ekran_goruntusu", "sistem_bilgisi"};
         k.UI = true;
       }),
       R"({"tip":"kayit","proto":1,"pubkey":")" + std::string(kOrnekPubkey) +
           R"(","platform":"linux","ad":"büro-pc","surum":"20260923-1856",)"
           R"("yetenekler":["ekran_goruntusu","sistem_bilgisi"],"anahtar_ozeti":"","ui":true})"},
      {"kayit_yeteneksiz", yap<Kayit>([](Kayit& k) {
         k.Proto = 2, k.Pubkey = kOrnekPubkey, k.Platform = "linux", k.Ad = "", k.Surum = "s";
         k.AnahtarOzeti = std::string(64, 'a');
       }),
       R"({"tip":"kayit","proto":2,"pubkey":")" + std::string(kOrnekPubkey) +
           R"(","platform":"linux","ad":"","surum":"s","yetenekler":null,"anahtar_ozeti":")" +
           std::string(64, 'a') + R"(","ui":false})"},
      {"kayit_bos_yetenek", yap<Kayit>([](Kayit& k) {
         k.Proto = 1, k.Pubkey = kOrnekPubkey, k.Platform = "windows";
         k.Yetenekler = std::vector<std::string>{};
       }),
       R"({"tip":"kayit","proto":1,"pubkey":")" + std::string(kOrnekPubkey) +
           R"(","platform":"windows","ad":"","surum":"","yetenekler":[],"anahtar_ozeti":"","ui":false})"},
      {"meydan", yap<Meydan>([](Meydan& m) { m.Nonce = kNonce, m.Zaman = "2026-09-23T18:56:00Z"; }),
       R"({"tip":"meydan","nonce":")" + std::string(kNonce) + R"(","zaman":"2026-09-23T18:56:00Z"})"},
      {"imza", yap<Imza>([](Imza& i) { i.Imza = kImza; }), R"({"tip":"imza","imza":")" + std::string(kImza) + "\"}"},
      {"kayit_ok", yap<KayitOk>([](KayitOk& k) { k.Kod = "123456"; }), R"({"tip":"kayit_ok","kod":"123456"})"},
      {"kayit_ok_takma_ad", yap<KayitOk>([](KayitOk& k) { k.Kod = "000111", k.TakmaAd = "destek42"; }),
       R"({"tip":"kayit_ok","kod":"000111","takma_ad":"destek42"})"},
      {"kayit_hata", yap<KayitHata>([](KayitHata& k) { k.Neden = "dolu"; }), R"({"tip":"kayit_hata","neden":"dolu"})"},
      {"kayit_hata_url", yap<KayitHata>([](KayitHata& k) { k.Neden = "guncelle", k.URL = "https://ornek.test/a?b=1&c=<2>"; }),
       R"({"tip":"kayit_hata","neden":"guncelle","url":"https://ornek.test/a?b=1\u0026c=\u003c2\u003e"})"},
      {"istek", yap<Istek>([](Istek& i) {
         i.OturumID = "oturum_1", i.Metin = "Merhaba \"Ayşe\",\nyazıcı için bakalım.\u2028";
         i.Komutlar = std::vector<std::string>{"sistem_bilgisi", "ag_tani"};
         i.ZamanAsimiSn = 60;
       }),
       R"({"tip":"istek","oturum_id":"oturum_1","metin":"Merhaba \"Ayşe\",\nyazıcı için bakalım.\u2028",)"
       R"("komutlar":["sistem_bilgisi","ag_tani"],"zaman_asimi_sn":60})"},
      {"karar_onay", yap<Karar>([](Karar& k) { k.OturumID = "o-1", k.Onay = true; }),
       R"({"tip":"karar","oturum_id":"o-1","onay":true})"},
      {"karar_ret", yap<Karar>([](Karar& k) { k.OturumID = "o-1", k.Neden = "zaman_asimi"; }),
       R"({"tip":"karar","oturum_id":"o-1","onay":false,"neden":"zaman_asimi"})"},
      {"komut", yap<Komut>([](Komut& k) {
         k.OturumID = "o1", k.KomutID = "k1", k.Komut = "ag_tani";
         k.Parametreler = Nesne{{"port", 443}, {"hedef", "ornek.test"}};
       }),
       R"({"tip":"komut","oturum_id":"o1","komut_id":"k1","komut":"ag_tani","parametreler":{"hedef":"ornek.test","port":443}})"},
      {"komut_parametresiz", yap<Komut>([](Komut& k) { k.OturumID = "o1", k.KomutID = "k2", k.Komut = "sistem_bilgisi"; }),
       R"({"tip":"komut","oturum_id":"o1","komut_id":"k2","komut":"sistem_bilgisi"})"},
      {"sonuc", yap<Sonuc>([](Sonuc& s) {
         s.OturumID = "o1", s.KomutID = "k1", s.Ok = true, s.Ozet = "Disk %93 dolu";
         s.Alanlar = Nesne{{"yuzde", 93.5}, {"bos_bayt", 1e21}, {"ek", Dizi{true, nullptr, 0.000001}},
                           {"Ad", "<x>"}};
       }),
       R"({"tip":"sonuc","oturum_id":"o1","komut_id":"k1","ok":true,)"
       R"("alanlar":{"Ad":"\u003cx\u003e","bos_bayt":1e+21,"ek":[true,null,0.000001],"yuzde":93.5},"ozet":"Disk %93 dolu"})"},
      {"sonuc_ekran", yap<Sonuc>([](Sonuc& s) {
         s.OturumID = "o1", s.KomutID = "k1", s.Ok = true, s.EkranNo = 2, s.EkranSayisi = 3, s.VeriB64 = "iVBORw0KGgo=";
       }),
       R"({"tip":"sonuc","oturum_id":"o1","komut_id":"k1","ok":true,"ekran_no":2,"ekran_sayisi":3,"veri_b64":"iVBORw0KGgo="})"},
      {"sonuc_hata", yap<Sonuc>([](Sonuc& s) { s.OturumID = "o1", s.KomutID = "k1", s.Hata = "komut_onaylanmadi"; }),
       R"({"tip":"sonuc","oturum_id":"o1","komut_id":"k1","ok":false,"hata":"komut_onaylanmadi"})"},
      {"kapat", yap<Kapat>([](Kapat& k) { k.OturumID = "o1", k.Neden = "kullanici"; }),
       R"({"tip":"kapat","oturum_id":"o1","neden":"kullanici"})"},
      {"takma_ad_bos", yap<TakmaAd>([](TakmaAd&) {}), R"({"tip":"takma_ad","takma_ad":""})"},
      {"takma_ad", yap<TakmaAd>([](TakmaAd& t) { t.TakmaAd = "Destek Masası"; }),
       R"({"tip":"takma_ad","takma_ad":"Destek Masası"})"},
      {"takma_ad_sonuc", yap<TakmaAdSonuc>([](TakmaAdSonuc& t) { t.Ok = true, t.TakmaAd = "destek42"; }),
       R"({"tip":"takma_ad_sonuc","ok":true,"takma_ad":"destek42"})"},
      {"takma_ad_sonuc_ret", yap<TakmaAdSonuc>([](TakmaAdSonuc& t) { t.Neden = "dolu"; }),
       R"({"tip":"takma_ad_sonuc","ok":false,"takma_ad":"","neden":"dolu"})"},
      {"kilit_ac", yap<KilitAc>([](KilitAc&) {}), R"({"tip":"kilit_ac"})"},
  };
}

TEST(Kodek, HerKaydinPaketiTamBaytlar) {
  for (const auto& o : paketOrnekleri()) {
    SCOPED_TRACE(o.ad);
    auto paket = protokol::Paketle(o.mesaj.get());
    ASSERT_TRUE(paket) << paket.error().Metin();
    EXPECT_EQ(*paket, o.beklenen);
    // And the frame reads back to a record that packs the same (an integer
    // the agent stored in `parametreler` reads back as a float).
    auto geri = protokol::Coz(*paket);
    ASSERT_TRUE(geri) << geri.error().Metin();
    EXPECT_EQ((*geri)->MesajTipi(), o.mesaj->MesajTipi());
    EXPECT_EQ(protokol::Paketle(geri->get()).value(), o.beklenen);
  }
}

TEST(Kodek, KilitAcOnSekizBayt) {
  protokol::KilitAc k;
  auto paket = protokol::Paketle(&k);
  ASSERT_TRUE(paket);
  EXPECT_EQ(paket->size(), 18u);
  auto geri = protokol::Coz(*paket);
  ASSERT_TRUE(geri);
  EXPECT_NE(dynamic_cast<const protokol::KilitAc*>(geri->get()), nullptr);
}

// A message that is none of the thirteen records but claims a known type.
struct Yabanci final : protokol::Mesaj {
  temel::Belki<> Dogrula() const override { return {}; }
  std::string_view MesajTipi() const override { return "kapat"; }
};

TEST(Kodek, PaketlemeHatalari) {
  auto bos = protokol::Paketle(nullptr);
  ASSERT_FALSE(bos);
  EXPECT_EQ(bos.error().Metin(), "protokol: nil mesaj");

  protokol::Istek istek;
  istek.OturumID = "o1";
  istek.Komutlar = std::vector<std::string>{"ag_tani"};
  istek.ZamanAsimiSn = 60;
  auto gecersiz = protokol::Paketle(&istek);
  ASSERT_FALSE(gecersiz);
  EXPECT_EQ(gecersiz.error().Metin(), "protokol: istek paketlenemedi: metin boş");

  protokol::Sonuc sonuc;
  sonuc.OturumID = "o1", sonuc.KomutID = "k1", sonuc.Ok = true;
  sonuc.Alanlar = Nesne{{"a", Dizi{1.0, std::numeric_limits<double>::quiet_NaN()}}};
  auto nan = protokol::Paketle(&sonuc);
  ASSERT_FALSE(nan);
  EXPECT_EQ(nan.error().Metin(), "protokol: sonuc paketlenemedi: json: unsupported value: NaN");
  sonuc.Alanlar = Nesne{{"a", -std::numeric_limits<double>::infinity()}};
  EXPECT_EQ(protokol::Paketle(&sonuc).error().Metin(), "protokol: sonuc paketlenemedi: json: unsupported value: -Inf");

  Yabanci y;
  auto yabanci = protokol::Paketle(&y);
  ASSERT_FALSE(yabanci);
  EXPECT_EQ(yabanci.error().Metin().rfind("protokol: kapat paketlenemedi: ", 0), 0u) << yabanci.error().Metin();
}

TEST(Kodek, ZarfCoz) {
  const std::string kapat = R"({"tip":"kapat","oturum_id":"o1","neden":"tamam"})";
  auto z = protokol::ZarfCoz(kapat);
  ASSERT_TRUE(z) << z.error().Metin();
  EXPECT_EQ(z->Tip, "kapat");
  EXPECT_EQ(z->Ham, kapat);

  const std::pair<std::string, std::string> tipler[] = {
      {R"({"TIP":"istek"})", "istek"},
      {R"({"Tip":"Istek"})", "Istek"},
      {R"({"tip":"a","tIP":"b"})", "b"},
      {R"( {"x":[1,{"tip":"ic"}],"tip":"dis"} )", "dis"},
      {R"({"tip":"\u006b\u0061pat"})", "kapat"},
  };
  for (const auto& [girdi, tip] : tipler) {
    auto r = protokol::ZarfCoz(girdi);
    ASSERT_TRUE(r) << girdi << ": " << r.error().Metin();
    EXPECT_EQ(r->Tip, tip);
    EXPECT_EQ(r->Ham, girdi);
  }

  const std::pair<std::string, std::string> hatalar[] = {
      {"", "protokol: zarf çözülemedi: unexpected end of JSON input"},
      {kapat + " x", "protokol: zarf çözülemedi: invalid character 'x' after top-level value"},
      {kapat + kapat, "protokol: zarf çözülemedi: invalid character '{' after top-level value"},
      {R"({"tip":"kapat",})", "protokol: zarf çözülemedi: invalid character '}' looking for beginning of object key string"},
      {"[]", "protokol: zarf çözülemedi: json: cannot unmarshal array into value of type zarf"},
      {R"("kapat")", "protokol: zarf çözülemedi: json: cannot unmarshal string into value of type zarf"},
      {R"({"tip":5})", "protokol: zarf çözülemedi: json: cannot unmarshal number into field zarf.tip of type string"},
      {R"({"tip":["kapat"]})", "protokol: zarf çözülemedi: json: cannot unmarshal array into field zarf.tip of type string"},
      {R"({"tip":""})", "protokol: `tip` alanı boş"},
      {R"({"tip":null})", "protokol: `tip` alanı boş"},
      {R"({"tip":"kapat","tip":null})", "protokol: `tip` alanı boş"},
      {"{}", "protokol: `tip` alanı boş"},
      {"null", "protokol: `tip` alanı boş"},
      {" \n null\t", "protokol: `tip` alanı boş"},
      {R"({"tipi":"kapat"})", "protokol: `tip` alanı boş"},
  };
  for (const auto& [girdi, metin] : hatalar) {
    auto r = protokol::ZarfCoz(girdi);
    ASSERT_FALSE(r) << girdi;
    EXPECT_EQ(r.error().Metin(), metin) << girdi;
  }
}

TEST(Kodek, BilinmeyenTipKimligiyleTanınır) {
  const std::pair<std::string, std::string> ornekler[] = {
      {R"({"tip":"Istek","oturum_id":"o1"})", R"(protokol: bilinmeyen mesaj tipi: "Istek")"},
      {R"({"tip":"kapat "})", R"(protokol: bilinmeyen mesaj tipi: "kapat ")"},
      {R"({"tip":")" + std::string(40, 'x') + "\"}", R"(protokol: bilinmeyen mesaj tipi: ")" + std::string(32, 'x') + "…\""},
      {R"({"tip":")" + std::string(32, 'y') + "\"}", R"(protokol: bilinmeyen mesaj tipi: ")" + std::string(32, 'y') + "\""},
      {R"({"tip":"a\nb\u0000"})", R"(protokol: bilinmeyen mesaj tipi: "a\nb\x00")"},
      // The type is looked up before the body is read.
      {R"({"tip":"yok","oturum_id":5})", R"(protokol: bilinmeyen mesaj tipi: "yok")"},
  };
  for (const auto& [girdi, metin] : ornekler) {
    auto r = protokol::Coz(girdi);
    ASSERT_FALSE(r) << girdi;
    EXPECT_EQ(r.error().Metin(), metin);
    EXPECT_TRUE(r.error().Is(protokol::ErrBilinmeyenMesajTipi));
  }
}

TEST(Kodek, GovdeCozumu) {
  // An unknown key, `tip` itself and keys in other letter cases.
  auto istek = protokol::Coz(
      R"({"tip":"istek","extra":1,"OTURUM_ID":"o1","Metin":"yardım \ud800 lütfen","komutlar":["ag_tani"],"zaman_asimi_sn":60})");
  ASSERT_TRUE(istek) << istek.error().Metin();
  const auto& i = dynamic_cast<const protokol::Istek&>(**istek);
  EXPECT_EQ(i.OturumID, "o1");
  EXPECT_EQ(i.Metin, "yardım \xEF\xBF\xBD lütfen");
  EXPECT_EQ(i.ZamanAsimiSn, 60);

  // `tip` written in capitals is still the type key; the type name itself is exact.
  auto buyuk = protokol::Coz(R"({"TIP":"istek","oturum_id":"o1","metin":"m","komutlar":["ag_tani"],"zaman_asimi_sn":1})");
  ASSERT_TRUE(buyuk) << buyuk.error().Metin();
  EXPECT_EQ((*buyuk)->MesajTipi(), "istek");

  // A whole number with a fraction part is a float inside `parametreler`.
  auto komut = protokol::Coz(
      R"({"tip":"komut","oturum_id":"o1","komut_id":"k1","komut":"ag_tani","parametreler":{"hedef":"ornek.test","port":443.0}})");
  ASSERT_TRUE(komut) << komut.error().Metin();
  EXPECT_EQ(dynamic_cast<const protokol::Komut&>(**komut).Parametreler.at("port"), Deger(443.0));

  // The last of two equal keys wins, before validation.
  auto kapat = protokol::Coz(R"({"tip":"kapat","oturum_id":"o1","neden":"yanlis","neden":"tamam"})");
  ASSERT_TRUE(kapat) << kapat.error().Metin();
  EXPECT_EQ(dynamic_cast<const protokol::Kapat&>(**kapat).Neden, "tamam");

  const std::pair<std::string, std::string> hatalar[] = {
      {R"({"tip":"istek","oturum_id":"o1","metin":"m","komutlar":["ag_tani"],"zaman_asimi_sn":60.0})",
       "protokol: istek gövdesi çözülemedi: json: cannot unmarshal number 60.0 into field istek.zaman_asimi_sn of type int64"},
      {R"({"tip":"istek","oturum_id":"o1","metin":"m","komutlar":"ag_tani","zaman_asimi_sn":60})",
       "protokol: istek gövdesi çözülemedi: json: cannot unmarshal string into field istek.komutlar of type []string"},
      {R"({"tip":"kapat","oturum_id":5,"neden":"tamam"})",
       "protokol: kapat gövdesi çözülemedi: json: cannot unmarshal number into field kapat.oturum_id of type string"},
      {R"({"tip":"karar","oturum_id":"o1","onay":"true"})",
       "protokol: karar gövdesi çözülemedi: json: cannot unmarshal string into field karar.onay of type bool"},
      {R"({"tip":"komut","oturum_id":"o1","komut_id":"k1","komut":"ag_tani","parametreler":[]})",
       "protokol: komut gövdesi çözülemedi: json: cannot unmarshal array into field komut.parametreler of type object"},
      {R"({"tip":"istek","oturum_id":"o1","metin":"","komutlar":["ag_tani"],"zaman_asimi_sn":60})",
       "protokol: istek: metin boş"},
      {R"({"tip":"kapat","oturum_id":"o1","neden":"tamam","neden":null})", "protokol: kapat: neden geçersiz: \"\""},
      {R"({"tip":"kapat"})", "protokol: kapat: oturum_id boş"},
      // A syntax error anywhere is the envelope's, whatever the type.
      {R"({"tip":"kapat","oturum_id":5,"neden":"tamam",})",
       "protokol: zarf çözülemedi: invalid character '}' looking for beginning of object key string"},
  };
  for (const auto& [girdi, metin] : hatalar) {
    auto r = protokol::Coz(girdi);
    ASSERT_FALSE(r) << girdi;
    EXPECT_EQ(r.error().Metin(), metin) << girdi;
  }
}

TEST(Kodek, ZarfinMesajiCozIleAyni) {
  // Coz reads a frame that starts with its `tip` once; whatever that single
  // reading cannot settle must come out as the two stages have it.
  const std::pair<std::string, std::string> girdiler[] = {
      {R"({"tip":"kapat","oturum_id":"o1","neden":"tamam"})", ""},
      {R"( {"tip":"kapat","oturum_id":"o1","neden":"tamam"})", ""},
      {R"({"tip":"kapat","oturum_id":"o1","neden":"tamam","TIP":"kapat"})", ""},
      {R"({"tip":"kilit_ac","x":[]})", ""},
      {R"({"tip":"kapat","oturum_id":5})",
       "protokol: kapat gövdesi çözülemedi: json: cannot unmarshal number into field kapat.oturum_id of type string"},
      {R"({"tip":"kapat"})", "protokol: kapat: oturum_id boş"},
      {R"({"tip":"Kapat"})", R"(protokol: bilinmeyen mesaj tipi: "Kapat")"},
      // A later `tip` names another record ...
      {R"({"tip":"kapat","oturum_id":"o1","neden":"tamam","tip":"istek"})", "protokol: istek: metin boş"},
      {R"({"tip":"kapat","oturum_id":"o1","neden":"tamam","tip":"yok"})", R"(protokol: bilinmeyen mesaj tipi: "yok")"},
      {R"({"tip":"kapat","oturum_id":"o1","neden":"tamam","tip":null})", "protokol: `tip` alanı boş"},
      // ... or is of the wrong kind, which is the envelope's fault before the body's.
      {R"({"tip":"kapat","oturum_id":5,"tip":7})",
       "protokol: zarf çözülemedi: json: cannot unmarshal number into field zarf.tip of type string"},
      {R"({"tip":"ka\"pat"})", R"(protokol: bilinmeyen mesaj tipi: "ka\"pat")"},
  };
  for (const auto& [g, hata] : girdiler) {
    auto tekAdim = protokol::Coz(g);
    auto z = protokol::ZarfCoz(g);
    if (!z) {
      ASSERT_FALSE(tekAdim) << g;
      EXPECT_EQ(tekAdim.error().Metin(), z.error().Metin());
      EXPECT_EQ(tekAdim.error().Metin(), hata);
      continue;
    }
    auto ikiAdim = z->Mesaj();
    ASSERT_EQ(ikiAdim.has_value(), tekAdim.has_value()) << g;
    if (tekAdim) {
      EXPECT_TRUE(ayni(**ikiAdim, **tekAdim));
      EXPECT_EQ(hata, "");
    } else {
      EXPECT_EQ(ikiAdim.error().Metin(), tekAdim.error().Metin());
      EXPECT_EQ(tekAdim.error().Metin(), hata);
    }
  }
  // An envelope made by hand: a null body gives an empty record, which fails its rules.
  protokol::Zarf elle{"kapat", "null"};
  auto r = elle.Mesaj();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Metin(), "protokol: kapat: oturum_id boş");
}

// Random valid messages of every type.
class Uretici {
 public:
  explicit Uretici(unsigned tohum) : r_(tohum) {}

  MesajPtr mesaj() {
    using namespace protokol;
    switch (r_() % 13) {
      case 0: {
        auto k = std::make_unique<Kayit>();
        k->Proto = 1 + static_cast<std::int64_t>(r_() % 1000000);
        k->Pubkey = kOrnekPubkey;
        k->Platform = secim({"windows", "linux", "android"});
        k->Ad = metin(64);
        k->Surum = metin(32);
        if (r_() % 3 != 0) k->Yetenekler = komutlar(static_cast<std::size_t>(r_() % 17));
        if (r_() % 2 == 0) k->AnahtarOzeti = std::string(64, "0123456789abcdef"[r_() % 16]);
        k->UI = r_() % 2 == 0;
        return k;
      }
      case 1: {
        auto m = std::make_unique<Meydan>();
        m->Nonce = kNonce;
        m->Zaman = std::string(1 + r_() % 40, 'z');
        return m;
      }
      case 2: {
        auto i = std::make_unique<Imza>();
        i->Imza = kImza;
        return i;
      }
      case 3: {
        auto k = std::make_unique<KayitOk>();
        k->Kod = std::to_string(100000 + r_() % 900000);
        if (r_() % 2 == 0) k->TakmaAd = "destek" + std::to_string(r_() % 1000);
        return k;
      }
      case 4: {
        auto k = std::make_unique<KayitHata>();
        k->Neden = secim({"dolu", "imza", "cakisma", "gecersiz", "guncelle", "zaten_bagli"});
        if (k->Neden == "guncelle" && r_() % 2 == 0) k->URL = "https://ornek.test/" + id();
        return k;
      }
      case 5: {
        auto i = std::make_unique<Istek>();
        i->OturumID = id();
        i->Metin = metin(1000, true);
        if (i->Metin.empty()) i->Metin = "m";
        i->Komutlar = komutlar(1 + r_() % 5);
        i->ZamanAsimiSn = 1 + static_cast<std::int64_t>(r_() % 600);
        return i;
      }
      case 6: {
        auto k = std::make_unique<Karar>();
        k->OturumID = id();
        k->Onay = r_() % 2 == 0;
        if (!k->Onay) k->Neden = secim({"kilitli", "kullanici", "zaman_asimi", "gosterilemedi"});
        return k;
      }
      case 7: {
        auto k = std::make_unique<Komut>();
        k->OturumID = id();
        k->KomutID = id();
        switch (r_() % 4) {
          case 0:
            k->Komut = "ag_tani";
            k->Parametreler = {{"hedef", "ornek.test"}, {"port", static_cast<double>(1 + r_() % 65535)}};
            break;
          case 1:
            k->Komut = "web_erisim_tani";
            k->Parametreler = {{"hedef", "10.0.0.1"}, {"yol", "/a/b_c.d~e-f"}};
            break;
          case 2:
            k->Komut = "ekran_goruntusu";
            if (r_() % 2 == 0) k->Parametreler = {{"ekran", secim({"tum", "birincil"})}};
            break;
          default:
            k->Komut = "sistem_bilgisi";
        }
        return k;
      }
      case 8: {
        auto s = std::make_unique<Sonuc>();
        s->OturumID = id();
        s->KomutID = id();
        s->Ok = r_() % 2 == 0;
        s->Hata = s->Ok ? "" : metin(120);
        if (s->Hata.empty() && !s->Ok) s->Hata = "h";
        s->Ozet = metin(500);
        for (int n = static_cast<int>(r_() % 5); n > 0; --n) s->Alanlar[metin(8)] = deger(0);
        if (r_() % 2 == 0) {
          s->EkranSayisi = 1 + static_cast<std::int64_t>(r_() % 16);
          s->EkranNo = 1 + static_cast<std::int64_t>(r_()) % s->EkranSayisi;
          if (r_() % 2 == 0) s->VeriB64 = "iVBORw0KGgoAAAANSUhEUg==";
        }
        return s;
      }
      case 9: {
        auto k = std::make_unique<Kapat>();
        k->OturumID = id();
        k->Neden = secim({"ajan", "bakim", "tamam", "kullanici", "sahip_kayip"});
        return k;
      }
      case 10: {
        auto t = std::make_unique<TakmaAd>();
        t->TakmaAd = metin(64);
        return t;
      }
      case 11: {
        auto t = std::make_unique<TakmaAdSonuc>();
        t->Ok = r_() % 2 == 0;
        if (r_() % 2 == 0) t->TakmaAd = "ad" + std::to_string(1000 + r_() % 90000);
        if (!t->Ok) t->Neden = secim({"dolu", "gecersiz"});
        return t;
      }
      default:
        return std::make_unique<KilitAc>();
    }
  }

  std::mt19937& r() { return r_; }

 private:
  std::string secim(std::initializer_list<const char*> l) { return *(l.begin() + r_() % l.size()); }

  std::string id() {
    static constexpr std::string_view abc = "ABCXYZabcxyz0189-_";
    std::string s(1 + r_() % 64, 'a');
    for (char& c : s) c = abc[r_() % abc.size()];
    return s;
  }

  // Free text of at most `enCok` characters, without control characters.
  std::string metin(std::size_t enCok, bool satirSonu = false) {
    static const std::string parcalar[] = {"a", "Z", " ", "\"", "\\", "<", ">", "&", "ç", "İ", "€", "😀",
                                           "\u2028", "\u2029", "/", "\xEF\xBF\xBD"};
    std::string s;
    const std::size_t n = r_() % (std::min<std::size_t>(enCok, 40) + 1);
    for (std::size_t i = 0; i < n; ++i) {
      if (satirSonu && r_() % 10 == 0) {
        s += '\n';
      } else {
        s += parcalar[r_() % std::size(parcalar)];
      }
    }
    return s;
  }

  protokol::Liste komutlar(std::size_t n) {
    std::vector<std::string> l(protokol::tumKomutlar.begin(), protokol::tumKomutlar.end());
    std::shuffle(l.begin(), l.end(), r_);
    l.resize(std::min(n, l.size()));
    return l;
  }

  Deger deger(int derinlik) {
    switch (r_() % (derinlik > 2 ? 4 : 6)) {
      case 0: return Deger();
      case 1: return Deger(r_() % 2 == 0);
      case 2: return Deger(std::ldexp(static_cast<double>(static_cast<std::int32_t>(r_())), static_cast<int>(r_() % 200) - 100));
      case 3: return Deger(metin(20));
      case 4: {
        Dizi d;
        for (int n = static_cast<int>(r_() % 3); n > 0; --n) d.push_back(deger(derinlik + 1));
        return d;
      }
      default: {
        Nesne n;
        for (int k = static_cast<int>(r_() % 3); k > 0; --k) n[metin(6)] = deger(derinlik + 1);
        return n;
      }
    }
  }

  std::mt19937 r_;
};

// The packed frame written another way that the reader accepts: keys in
// another order and letter case, whitespace, unknown keys.
std::string baskaYazim(const std::string& paket, std::mt19937& r) {
  auto d = protokol::json::DegerOku(paket);
  EXPECT_TRUE(d);
  std::vector<std::pair<std::string, Deger>> uyeler(std::get<Nesne>(d->v).begin(), std::get<Nesne>(d->v).end());
  uyeler.emplace_back("bilinmeyen_anahtar", Dizi{1.5, Nesne{{"ic", nullptr}}});
  std::shuffle(uyeler.begin(), uyeler.end(), r);
  std::string s = " {\n";
  for (std::size_t i = 0; i < uyeler.size(); ++i) {
    std::string anahtar = uyeler[i].first;
    if (anahtar != "tip") {
      for (char& c : anahtar) {
        if (r() % 2 == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
    }
    if (i != 0) s += " ,\t";
    protokol::json::MetinYaz(s, anahtar);
    s += " : ";
    s += protokol::json::Yaz(uyeler[i].second).value();
  }
  return s + "\r\n}\n";
}

TEST(Kodek, PaketlenenGeriAyniKayitOlarakCozulur) {
  Uretici u(2024);
  for (int tur = 0; tur < 3000; ++tur) {
    MesajPtr m = u.mesaj();
    auto paket = protokol::Paketle(m.get());
    ASSERT_TRUE(paket) << m->MesajTipi() << ": " << paket.error().Metin();
    auto geri = protokol::Coz(*paket);
    ASSERT_TRUE(geri) << *paket << ": " << geri.error().Metin();
    ASSERT_TRUE(ayni(**geri, *m)) << *paket;

    const std::string baska = baskaYazim(*paket, u.r());
    auto baskaGeri = protokol::Coz(baska);
    ASSERT_TRUE(baskaGeri) << baska << ": " << baskaGeri.error().Metin();
    ASSERT_TRUE(ayni(**baskaGeri, *m)) << baska;
    // Packed again, it is the very same frame.
    EXPECT_EQ(protokol::Paketle(baskaGeri->get()).value(), *paket);
  }
}

}  // namespace
