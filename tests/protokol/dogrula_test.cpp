/*
 * Checks the validation rules of the protocol's messages, first the shared field rules and then
 * the Dogrula method of the message types. The message tests build one valid record and hand it,
 * with a table of small changes, to a common helper that applies each change to a fresh copy and
 * compares the resulting error text. An empty expected text means the record must pass. Because
 * the exact text is compared, the tables also fix which rule is reported first when several are
 * broken, so reordering checks in a Dogrula can fail tests even if the same records are refused.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "protokol/alan_kurallari.h"
#include "protokol/anahtar_islemleri.h"
#include "protokol/komut_katalogu.h"
#include "protokol/mesaj.h"

namespace {

using namespace protokol;

// Folds success and failure into one string, so a table needs a single column for both. Success
// becomes the empty string, which means an error with empty text would look like a pass.
std::string hata(const temel::Belki<>& r) { return r ? std::string() : r.error().Metin(); }

// Repeats a piece of text rather than one char, which std::string's own constructor cannot do for
// a letter such as "ğ" that takes two bytes. A count of zero gives an empty string.
std::string tekrar(std::string_view s, int n) {
  std::string t;
  for (int i = 0; i < n; ++i) t += s;
  return t;
}

// ---- shared field rules ----

TEST(MetinSinir, Kurallar) {
  struct Durum {
    std::string deger;
    // Largest length still accepted, counted in characters: ten "ğ" are 20 bytes and pass a limit
    // of 10.
    std::size_t enCok;
    // Allows a line feed and nothing else; tab and carriage return are refused even when it is
    // true.
    bool satirSonu;
    std::string hata;
  };
  // The row with a zero byte gives its length explicitly, because a string built from the bare
  // literal would end at that byte and the rule would never see it.
  const Durum durumlar[] = {
      {"", 10, false, ""},
      {"düz metin", 10, false, ""},
      {"satır\nsonu", 20, true, ""},
      {"satır\nsonu", 20, false, "alan kontrol karakteri içeriyor"},
      {"sekme\tvar", 20, true, "alan kontrol karakteri içeriyor"},
      {"satır\r\nsonu", 20, true, "alan kontrol karakteri içeriyor"},
      {std::string("sıfır\0bayt", 11), 20, false, "alan kontrol karakteri içeriyor"},
      {"sil\x7f", 20, false, "alan kontrol karakteri içeriyor"},
      {"c1 \xc2\x85 ve \xe2\x80\xa8", 20, false, ""},  // U+0085 and U+2028 are not control characters here
      {"abcdefghij", 10, false, ""},
      {"abcdefghijk", 10, false, "alan çok uzun (>10)"},
      {tekrar("ğ", 10), 10, false, ""},  // counted in characters, not bytes
      {"bozuk\xff", 100, false, "alan geçerli UTF-8 değil"},
      {"\xed\xa0\x80", 100, false, "alan geçerli UTF-8 değil"},  // a surrogate
      // The order: encoding before length before control characters.
      {"\t" + std::string(20, 'x') + "\xc0", 10, false, "alan geçerli UTF-8 değil"},
      {"\t" + std::string(20, 'x'), 10, false, "alan çok uzun (>10)"},
  };
  for (const auto& d : durumlar) {
    EXPECT_EQ(hata(metinSinir("alan", d.deger, d.enCok, d.satirSonu)), d.hata) << testing::PrintToString(d.deger);
  }
}

TEST(IdSinir, Kurallar) {
  EXPECT_EQ(hata(idSinir("kimlik", std::string(64, 'a'), 64)), "");
  // Takes both ends of each allowed range, A-Z, a-z and 0-9, along with '-' and '_'.
  EXPECT_EQ(hata(idSinir("kimlik", "AZaz09-_", 64)), "");
  EXPECT_EQ(hata(idSinir("kimlik", "", 64)), "kimlik boş");
  EXPECT_EQ(hata(idSinir("kimlik", std::string(65, 'a'), 64)), "kimlik çok uzun");
  // Breaks two rules at once: 65 characters, and none of them allowed. The length must be the one
  // reported.
  EXPECT_EQ(hata(idSinir("kimlik", std::string(65, '.'), 64)), "kimlik çok uzun");
  EXPECT_EQ(hata(idSinir("kimlik", "a.b", 64)), "kimlik geçersiz karakter");
  // Letters outside ASCII are refused as characters here, unlike in the free text fields.
  EXPECT_EQ(hata(idSinir("kimlik", "ağ", 64)), "kimlik geçersiz karakter");
  EXPECT_EQ(hata(idSinir("kimlik", "a b", 64)), "kimlik geçersiz karakter");
}

TEST(Platform, YalnizUcAd) {
  EXPECT_TRUE(PlatformGecerli("windows"));
  EXPECT_TRUE(PlatformGecerli("linux"));
  EXPECT_TRUE(PlatformGecerli("android"));
  // The comparison is exact, so a capital letter makes a known platform unknown.
  EXPECT_FALSE(PlatformGecerli("Linux"));
  EXPECT_FALSE(PlatformGecerli("macos"));
  EXPECT_FALSE(PlatformGecerli(""));
}

TEST(AnahtarOzetiGecerli, BosYaDaAltmisDortKucukHex) {
  EXPECT_TRUE(AnahtarOzetiGecerli(""));
  EXPECT_TRUE(AnahtarOzetiGecerli(std::string(64, 'a')));
  // Ties the two functions together: what AnahtarOzeti produces for a non-empty key must be
  // accepted by the check.
  EXPECT_TRUE(AnahtarOzetiGecerli(AnahtarOzeti("kurulum")));
  // Upper-case hex is refused although it would name the same bytes, so a digest has one spelling
  // and can be compared as text.
  EXPECT_FALSE(AnahtarOzetiGecerli(std::string(64, 'A')));
  EXPECT_FALSE(AnahtarOzetiGecerli(std::string(63, 'a')));
  EXPECT_FALSE(AnahtarOzetiGecerli(std::string(65, 'a')));
  EXPECT_FALSE(AnahtarOzetiGecerli(std::string(64, 'g')));
}

// ---- messages: a valid record, then one change per case ----

template <class M>
struct Durum {
  // Printed after the message type when a case fails, so it should be unique within its table.
  const char* ad;
  // Gets a copy of the valid record and should break, or stretch to its limit, just the rule under
  // test; fields it leaves alone keep their valid values.
  std::function<void(M&)> degistir;
  std::string hata;  // empty: passes
};

// Runs one table against one message type. The type is named at the call, as in denetle<Kayit>,
// because the braced table alone gives the compiler nothing to deduce M from.
template <class M>
void denetle(const M& gecerli, const std::vector<Durum<M>>& durumlar) {
  // If the base record failed, the cases would report its error instead of their own, so the
  // helper returns here. ASSERT leaves only this function, not the test that called it.
  ASSERT_EQ(hata(gecerli.Dogrula()), "") << "the base record must pass";
  for (const auto& d : durumlar) {
    // A new copy per case keeps changes from piling up, so the order of rows has no effect on the
    // results.
    M m = gecerli;
    d.degistir(m);
    EXPECT_EQ(hata(m.Dogrula()), d.hata) << M::kTip << ": " << d.ad;
  }
}

// A well-formed key of 32 equal bytes. Only its length and encoding matter to the record test
// below.
const std::string kPubkey = PubkeyKodla(Bayt(32, 0x42));

TEST(Dogrula, Kayit) {
  Kayit k;
  k.Proto = 1;
  k.Pubkey = kPubkey;
  k.Platform = "linux";
  k.Ad = "masaüstü-1";
  k.Surum = "20260923-1856";
  // Four distinct, known names; the list itself is optional, and the table shows that both a
  // missing and an empty one pass.
  k.Yetenekler = std::vector<std::string>{"ekran_goruntusu", "sistem_bilgisi", "ag_tani", "web_erisim_tani"};
  k.AnahtarOzeti = "";
  // Must outlive the denetle call, since one case captures it by reference. That the full
  // catalogue passes also shows it stays under the limit that refuses 17 entries and has no
  // repeated name.
  std::vector<std::string> hepsi(tumKomutlar.begin(), tumKomutlar.end());
  // Quoted values are cut in the error text: the 20-letter platform after 16 characters, the
  // 40-letter capability after 32, each followed by an ellipsis. A protocol number above 1 passes,
  // so the rule refuses zero and negative values but not newer peers. In the last case both number
  // and platform are wrong, and the number is reported because it is checked first.
  denetle<Kayit>(k, {
      {"YeniProto", [](Kayit& m) { m.Proto = 7; }, ""},
      {"ProtoSifir", [](Kayit& m) { m.Proto = 0; }, "proto geçersiz: 0"},
      {"ProtoEksi", [](Kayit& m) { m.Proto = -3; }, "proto geçersiz: -3"},
      {"PubkeyBos", [](Kayit& m) { m.Pubkey = ""; }, "protokol: pubkey 32 bayt base64 olmalı"},
      {"PubkeyKisa", [](Kayit& m) { m.Pubkey = PubkeyKodla(Bayt(31, 1)); }, "protokol: pubkey 32 bayt base64 olmalı"},
      {"PlatformBuyukHarf", [](Kayit& m) { m.Platform = "Linux"; }, R"(platform geçersiz: "Linux")"},
      {"PlatformUzun", [](Kayit& m) { m.Platform = "abcdefghijklmnopqrst"; },
       "platform geçersiz: \"abcdefghijklmnop…\""},
      {"PlatformBos", [](Kayit& m) { m.Platform = ""; }, R"(platform geçersiz: "")"},
      {"Windows", [](Kayit& m) { m.Platform = "windows"; }, ""},
      {"AdBos", [](Kayit& m) { m.Ad = ""; }, ""},
      {"Ad64", [](Kayit& m) { m.Ad = tekrar("ş", 64); }, ""},
      {"Ad65", [](Kayit& m) { m.Ad = std::string(65, 'a'); }, "ad çok uzun (>64)"},
      {"AdSatirSonu", [](Kayit& m) { m.Ad = "a\nb"; }, "ad kontrol karakteri içeriyor"},
      {"SurumUzun", [](Kayit& m) { m.Surum = std::string(33, '1'); }, "surum çok uzun (>32)"},
      {"SurumBozuk", [](Kayit& m) { m.Surum = "\xff"; }, "surum geçerli UTF-8 değil"},
      {"YeteneklerYok", [](Kayit& m) { m.Yetenekler = std::nullopt; }, ""},
      {"YeteneklerBos", [](Kayit& m) { m.Yetenekler = std::vector<std::string>{}; }, ""},
      {"YeteneklerHepsi", [&](Kayit& m) { m.Yetenekler = hepsi; }, ""},
      // 17 entries are refused before any name is looked at.
      {"Yetenekler17", [](Kayit& m) { m.Yetenekler = std::vector<std::string>(17, "bilinmeyen"); },
       "yetenekler fazla: 17"},
      {"YetenekBilinmiyor", [](Kayit& m) { m.Yetenekler = std::vector<std::string>{"ag_tani", "Ag_Tani"}; },
       R"(yetenek bilinmiyor: "Ag_Tani")"},
      {"YetenekUzunBilinmiyor", [](Kayit& m) { m.Yetenekler = std::vector<std::string>{std::string(40, 'y')}; },
       "yetenek bilinmiyor: \"" + std::string(32, 'y') + "…\""},
      {"YetenekTekrar", [](Kayit& m) { m.Yetenekler = std::vector<std::string>{"ag_tani", "vpn_durumu", "ag_tani"}; },
       R"(yetenek tekrar: "ag_tani")"},
      {"OzetDogru", [](Kayit& m) { m.AnahtarOzeti = AnahtarOzeti("kurulum"); }, ""},
      {"OzetBuyukHarf", [](Kayit& m) { m.AnahtarOzeti = std::string(64, 'A'); }, "anahtar_ozeti 64 hex ya da boş olmalı"},
      {"Ozet63", [](Kayit& m) { m.AnahtarOzeti = std::string(63, 'a'); }, "anahtar_ozeti 64 hex ya da boş olmalı"},
      {"Ozet65", [](Kayit& m) { m.AnahtarOzeti = std::string(65, 'a'); }, "anahtar_ozeti 64 hex ya da boş olmalı"},
      // First broken rule wins.
      {"IlkKuralKazanir", [](Kayit& m) { m.Proto = 0; m.Platform = "x"; }, "proto geçersiz: 0"},
  });
}

TEST(Dogrula, Meydan) {
  Meydan m;
  m.Nonce = Base64Kodla(Bayt(32, 7));
  m.Zaman = "2026-09-23T18:56:00Z";
  // The time is limited by bytes, not characters: 21 letters "ğ" make 42 bytes and are refused
  // against the limit of 40. Its form is not checked, as a row of 40 digits passes.
  denetle<Meydan>(m, {
      {"NonceKisa", [](Meydan& x) { x.Nonce = Base64Kodla(Bayt(16, 7)); }, "protokol: nonce 32 bayt base64 olmalı"},
      {"NonceBozuk", [](Meydan& x) { x.Nonce = "***"; }, "protokol: nonce 32 bayt base64 olmalı"},
      {"ZamanBos", [](Meydan& x) { x.Zaman = ""; }, "zaman geçersiz"},
      {"Zaman40", [](Meydan& x) { x.Zaman = std::string(40, '1'); }, ""},
      {"Zaman41", [](Meydan& x) { x.Zaman = std::string(41, '1'); }, "zaman geçersiz"},
      {"ZamanBaytSayilir", [](Meydan& x) { x.Zaman = tekrar("ğ", 21); }, "zaman geçersiz"},
  });
}

TEST(Dogrula, Imza) {
  Imza i;
  // 64 bytes encode to 88 characters ending in "==". Removing the last one leaves 87, which is no
  // longer valid base64, while a line break put into the middle is skipped by the decoder and
  // changes nothing.
  i.Imza = Base64Kodla(Bayt(64, 3));
  denetle<Imza>(i, {
      {"Bos", [](Imza& x) { x.Imza = ""; }, "imza 64 bayt base64 olmalı"},
      {"Kisa", [](Imza& x) { x.Imza = Base64Kodla(Bayt(63, 3)); }, "imza 64 bayt base64 olmalı"},
      {"DolgusuzBozuk", [](Imza& x) { x.Imza.pop_back(); }, "imza 64 bayt base64 olmalı"},
      {"SatirSonuAtlanir", [](Imza& x) { x.Imza.insert(10, "\r\n"); }, ""},
  });
}

TEST(Dogrula, KayitOk) {
  KayitOk k;
  // The alias is left unset, so the base record also shows that an empty one is accepted.
  k.Kod = "123456";
  // The code must be exactly six digits. A non-empty alias must already be in normalized form:
  // capitals and the three-letter "abc" are refused, not corrected.
  denetle<KayitOk>(k, {
      {"Kod7", [](KayitOk& x) { x.Kod = "1234567"; }, "kod 6 hane olmalı"},
      {"KodHarf", [](KayitOk& x) { x.Kod = "12345a"; }, "kod 6 hane olmalı"},
      {"KodBos", [](KayitOk& x) { x.Kod = ""; }, "kod 6 hane olmalı"},
      {"TakmaAd", [](KayitOk& x) { x.TakmaAd = "agsubesi7"; }, ""},
      {"TakmaAdBuyuk", [](KayitOk& x) { x.TakmaAd = "AgSubesi"; }, "takma_ad normalize biçimde değil"},
      {"TakmaAdKisa", [](KayitOk& x) { x.TakmaAd = "abc"; }, "takma_ad normalize biçimde değil"},
  });
}

TEST(Dogrula, KayitHata) {
  KayitHata k;
  k.Neden = "dolu";
  // 8 characters of scheme and 249 letters make 257, one over the limit. The two cases below cut
  // it to 256 and 257, so they differ by a single character.
  const std::string uzunUrl = "https://" + std::string(249, 'u');
  denetle<KayitHata>(k, {
      {"Imza", [](KayitHata& x) { x.Neden = "imza"; }, ""},
      {"Cakisma", [](KayitHata& x) { x.Neden = "cakisma"; }, ""},
      {"Gecersiz", [](KayitHata& x) { x.Neden = "gecersiz"; }, ""},
      {"ZatenBagli", [](KayitHata& x) { x.Neden = "zaten_bagli"; }, ""},
      {"GuncelleUrlsiz", [](KayitHata& x) { x.Neden = "guncelle"; }, ""},
      {"BilinmeyenNeden", [](KayitHata& x) { x.Neden = "Dolu"; }, R"(neden geçersiz: "Dolu")"},
      {"BosNeden", [](KayitHata& x) { x.Neden = ""; }, R"(neden geçersiz: "")"},
      {"UzunNeden", [](KayitHata& x) { x.Neden = std::string(33, 'n'); }, "neden geçersiz: \"" + std::string(32, 'n') + "…\""},
      {"DoluUrlIle", [](KayitHata& x) { x.URL = "https://example.com"; }, "url yalnız guncelle ile"},
      {"GuncelleHttps", [](KayitHata& x) { x.Neden = "guncelle"; x.URL = "https://example.com/indir"; }, ""},
      {"GuncelleHttp", [](KayitHata& x) { x.Neden = "guncelle"; x.URL = "http://example.com"; }, "url https ve kısa olmalı"},
      {"GuncelleHTTPS", [](KayitHata& x) { x.Neden = "guncelle"; x.URL = "HTTPS://example.com"; }, "url https ve kısa olmalı"},
      {"GuncelleUrl256", [&](KayitHata& x) { x.Neden = "guncelle"; x.URL = uzunUrl.substr(0, 256); }, ""},
      {"GuncelleUrl257", [&](KayitHata& x) { x.Neden = "guncelle"; x.URL = uzunUrl.substr(0, 257); }, "url https ve kısa olmalı"},
  });
}

TEST(Dogrula, Istek) {
  Istek i;
  i.OturumID = "oturum-1";
  // The line feed is deliberate: this field allows it, while the cases below show that a tab or a
  // carriage return is still refused.
  i.Metin = "Merhaba,\nekranınıza bakmamız gerekiyor.";
  i.Komutlar = std::vector<std::string>{"ekran_goruntusu", "ag_tani"};
  i.ZamanAsimiSn = 60;
  // Limits are tried on both sides: 64 and 65 characters for the session id, 1000 and 1001 for the
  // text, 1 and 600 seconds against 0 and 601. The 1000 letters "ğ" take 2000 bytes and pass, so
  // the text is counted in characters. A missing command list is reported as an empty one, unlike
  // the optional capability list of the registration record.
  denetle<Istek>(i, {
      {"Oturum64", [](Istek& x) { x.OturumID = std::string(64, 'o'); }, ""},
      {"Oturum65", [](Istek& x) { x.OturumID = std::string(65, 'o'); }, "oturum_id çok uzun"},
      {"OturumNokta", [](Istek& x) { x.OturumID = "a.b"; }, "oturum_id geçersiz karakter"},
      {"OturumBos", [](Istek& x) { x.OturumID = ""; }, "oturum_id boş"},
      {"MetinBos", [](Istek& x) { x.Metin = ""; }, "metin boş"},
      {"Metin1000", [](Istek& x) { x.Metin = tekrar("ğ", 1000); }, ""},
      {"Metin1001", [](Istek& x) { x.Metin = tekrar("ğ", 1001); }, "metin çok uzun (>1000)"},
      {"MetinSekme", [](Istek& x) { x.Metin = "a\tb"; }, "metin kontrol karakteri içeriyor"},
      {"MetinCR", [](Istek& x) { x.Metin = "a\r\nb"; }, "metin kontrol karakteri içeriyor"},
      {"KomutlarYok", [](Istek& x) { x.Komutlar = std::nullopt; }, "komutlar boş"},
      {"KomutlarAlti", [](Istek& x) {
         // Six different names, so the count is what breaks and not the rule against repeats.
         x.Komutlar = std::vector<std::string>{"ekran_goruntusu", "ag_tani", "sistem_bilgisi", "vpn_durumu",
                                               "disk_durumu", "yazici_listesi"};
       }, "komutlar fazla: 6 > 5"},
      {"KomutTekrar", [](Istek& x) { x.Komutlar = std::vector<std::string>{"ag_tani", "ag_tani"}; },
       R"(komut tekrar: "ag_tani")"},
      {"ZamanAsimi0", [](Istek& x) { x.ZamanAsimiSn = 0; }, "zaman_asimi_sn aralık dışı: 0"},
      {"ZamanAsimi1", [](Istek& x) { x.ZamanAsimiSn = 1; }, ""},
      {"ZamanAsimi600", [](Istek& x) { x.ZamanAsimiSn = 600; }, ""},
      {"ZamanAsimi601", [](Istek& x) { x.ZamanAsimiSn = 601; }, "zaman_asimi_sn aralık dışı: 601"},
      {"ZamanAsimiEksi", [](Istek& x) { x.ZamanAsimiSn = -1; }, "zaman_asimi_sn aralık dışı: -1"},
  });
}

TEST(Dogrula, Karar) {
  Karar k;
  k.OturumID = "o1";
  k.Onay = true;
  // The reason depends on the decision: it must be empty when consent is given and one of a fixed
  // set when it is refused. The case that changes only Onay therefore fails, because the base
  // record's empty reason is no longer allowed.
  denetle<Karar>(k, {
      {"OturumBos", [](Karar& x) { x.OturumID = ""; }, "oturum_id boş"},
      {"OnayNedenli", [](Karar& x) { x.Neden = "kullanici"; }, "onay=true iken neden boş olmalı"},
      {"RetKilitli", [](Karar& x) { x.Onay = false; x.Neden = "kilitli"; }, ""},
      {"RetKullanici", [](Karar& x) { x.Onay = false; x.Neden = "kullanici"; }, ""},
      {"RetZamanAsimi", [](Karar& x) { x.Onay = false; x.Neden = "zaman_asimi"; }, ""},
      {"RetGosterilemedi", [](Karar& x) { x.Onay = false; x.Neden = "gosterilemedi"; }, ""},
      {"RetNedensiz", [](Karar& x) { x.Onay = false; }, R"(neden geçersiz: "")"},
      {"RetBaskaNeden", [](Karar& x) { x.Onay = false; x.Neden = "tamam"; }, R"(neden geçersiz: "tamam")"},
  });
}

TEST(Dogrula, Komut) {
  Komut k;
  k.OturumID = "o1";
  k.KomutID = "k-1";
  k.Komut = "ag_tani";
  // The port is a floating-point 443.0, and the base record must pass, so a number with no
  // fractional part counts as an integer.
  k.Parametreler = {{"hedef", "example.com"}, {"port", 443.0}};
  // Parameters are judged by the command they come with. Switching to "sistem_bilgisi" while
  // keeping the two base parameters fails, and clearing them as well makes the same command pass.
  denetle<Komut>(k, {
      {"OturumNokta", [](Komut& x) { x.OturumID = "o.1"; }, "oturum_id geçersiz karakter"},
      {"KomutIdBos", [](Komut& x) { x.KomutID = ""; }, "komut_id boş"},
      {"KomutId65", [](Komut& x) { x.KomutID = std::string(65, 'k'); }, "komut_id çok uzun"},
      {"BilinmeyenKomut", [](Komut& x) { x.Komut = "format_c"; }, R"(komut bilinmiyor: "format_c")"},
      {"PortYok", [](Komut& x) { x.Parametreler.erase("port"); }, "ag_tani.port 1..65535 tam sayı olmalı"},
      {"ParametresizKomut", [](Komut& x) { x.Komut = "sistem_bilgisi"; }, "sistem_bilgisi parametre almaz"},
      {"ParametresizBos", [](Komut& x) { x.Komut = "sistem_bilgisi"; x.Parametreler.clear(); }, ""},
  });
}

// GCC 12 misreads "x" + std::string&& at -O2 and above as an overlapping copy
// of exabytes (-Wrestrict, GCC bug 105329); inside the table a pragma is not
// allowed, so around the whole test.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
TEST(Dogrula, Sonuc) {
  // The base record leaves both screen numbers and the image unset, which is the valid form for a
  // result that is not a screenshot.
  Sonuc s;
  s.OturumID = "o1";
  s.KomutID = "k1";
  s.Ok = true;
  s.Ozet = "Ekran görüntüsü alındı";
  // 3000 bytes are a multiple of three and encode to 4000 characters without padding, so index
  // 100, changed in one case, is an ordinary character.
  const std::string resim = Base64Kodla(Bayt(3000, 0xAB));
  // The screen numbers are either both 0 or satisfy 1 <= number <= count <= 16, and image data
  // needs the second form. Range is reported apart from consistency: 1 of 17 is out of range, 2 of
  // 1 is inconsistent. An image may have 12582912 characters; one more also breaks the
  // multiple-of-four rule, yet the size error is expected, so size is checked before the encoding.
  // An error text is required when Ok is false and permitted when it is true.
  denetle<Sonuc>(s, {
      {"KomutIdBos", [](Sonuc& x) { x.KomutID = ""; }, "komut_id boş"},
      {"BasarisizHatasiz", [](Sonuc& x) { x.Ok = false; }, "ok=false iken hata boş olamaz"},
      {"BasarisizHatali", [](Sonuc& x) { x.Ok = false; x.Hata = "desteklenmiyor"; }, ""},
      {"BasariliHatali", [](Sonuc& x) { x.Hata = "uyari"; }, ""},
      {"HataSatirSonu", [](Sonuc& x) { x.Hata = "a\nb"; }, "hata kontrol karakteri içeriyor"},
      {"OzetSatirSonu", [](Sonuc& x) { x.Ozet = "a\nb"; }, "ozet kontrol karakteri içeriyor"},
      {"OzetSekme", [](Sonuc& x) { x.Ozet = "a\tb"; }, "ozet kontrol karakteri içeriyor"},
      {"Hata120", [](Sonuc& x) { x.Hata = tekrar("ü", 120); }, ""},
      {"Hata121", [](Sonuc& x) { x.Hata = std::string(121, 'h'); }, "hata çok uzun (>120)"},
      {"Ozet501", [](Sonuc& x) { x.Ozet = std::string(501, 'o'); }, "ozet çok uzun (>500)"},
      {"Alanlar32", [](Sonuc& x) { for (int i = 0; i < 32; ++i) x.Alanlar["a" + std::to_string(i)] = i; }, ""},
      {"Alanlar33", [](Sonuc& x) { for (int i = 0; i < 33; ++i) x.Alanlar["a" + std::to_string(i)] = i; },
       "alanlar fazla"},
      {"Ekran17", [](Sonuc& x) { x.EkranNo = 1; x.EkranSayisi = 17; }, "ekran_no/ekran_sayisi aralık dışı"},
      {"EkranEksi", [](Sonuc& x) { x.EkranNo = -1; x.EkranSayisi = 1; }, "ekran_no/ekran_sayisi aralık dışı"},
      {"Ekran2Of1", [](Sonuc& x) { x.EkranNo = 2; x.EkranSayisi = 1; }, "ekran_no ile ekran_sayisi tutarsız"},
      {"Ekran0Of2", [](Sonuc& x) { x.EkranNo = 0; x.EkranSayisi = 2; }, "ekran_no ile ekran_sayisi tutarsız"},
      {"Ekran1Of0", [](Sonuc& x) { x.EkranNo = 1; x.EkranSayisi = 0; }, "ekran_no ile ekran_sayisi tutarsız"},
      {"Ekran16Of16", [](Sonuc& x) { x.EkranNo = 16; x.EkranSayisi = 16; }, ""},
      {"Resim", [&](Sonuc& x) { x.EkranNo = 1; x.EkranSayisi = 2; x.VeriB64 = resim; }, ""},
      {"ResimEkransiz", [&](Sonuc& x) { x.VeriB64 = resim; }, "veri_b64 yalnız ekran görüntüsüyle"},
      {"ResimBozuk", [&](Sonuc& x) { x.EkranNo = 1; x.EkranSayisi = 1; x.VeriB64 = resim; x.VeriB64[100] = '-'; },
       "veri_b64 std base64 değil"},
      {"ResimDolgusuz", [](Sonuc& x) { x.EkranNo = 1; x.EkranSayisi = 1; x.VeriB64 = "QUJD" "QQ"; },
       "veri_b64 std base64 değil"},
      {"Resim12MiB", [](Sonuc& x) { x.EkranNo = 1; x.EkranSayisi = 1; x.VeriB64.assign(12582912, 'A'); }, ""},
      {"Resim12MiBArti1", [](Sonuc& x) { x.EkranNo = 1; x.EkranSayisi = 1; x.VeriB64.assign(12582913, 'A'); },
       "veri_b64 çok büyük"},
  });
}
#pragma GCC diagnostic pop

TEST(Dogrula, Kapat) {
  Kapat k;
  k.OturumID = "o1";
  k.Neden = "kullanici";
  // The closing reasons are a set of their own: "kilitli" is valid for a refused consent but not
  // here. A quotation mark inside a bad value appears escaped in the error text, and with both
  // fields empty the session id is reported first.
  denetle<Kapat>(k, {
      {"Ajan", [](Kapat& x) { x.Neden = "ajan"; }, ""},
      {"Bakim", [](Kapat& x) { x.Neden = "bakim"; }, ""},
      {"Tamam", [](Kapat& x) { x.Neden = "tamam"; }, ""},
      {"SahipKayip", [](Kapat& x) { x.Neden = "sahip_kayip"; }, ""},
      {"Bos", [](Kapat& x) { x.Neden = ""; }, R"(neden geçersiz: "")"},
      {"Kilitli", [](Kapat& x) { x.Neden = "kilitli"; }, R"(neden geçersiz: "kilitli")"},
      {"KacisliNeden", [](Kapat& x) { x.Neden = "a\"b"; }, R"(neden geçersiz: "a\"b")"},
      {"OturumOnce", [](Kapat& x) { x.OturumID = ""; x.Neden = ""; }, "oturum_id boş"},
  });
}

TEST(Dogrula, TakmaAd) {
  TakmaAd t;
  // Free text with capitals, spaces and Turkish letters is accepted in this message, while the
  // messages that carry an alias back accept only the normalized form.
  t.TakmaAd = "Ağ Şubesi 7";
  // An empty alias is a valid request, so it must not be refused as a missing field. The limit is
  // 64 characters, and line feeds are not allowed.
  denetle<TakmaAd>(t, {
      {"BosSilmeIster", [](TakmaAd& x) { x.TakmaAd = ""; }, ""},
      {"Uzun", [](TakmaAd& x) { x.TakmaAd = std::string(65, 't'); }, "takma_ad çok uzun (>64)"},
      {"SatirSonu", [](TakmaAd& x) { x.TakmaAd = "a\nb"; }, "takma_ad kontrol karakteri içeriyor"},
  });
}

TEST(Dogrula, TakmaAdSonuc) {
  TakmaAdSonuc t;
  t.Ok = true;
  t.TakmaAd = "agsubesi7";
  // On success the alias is normalized or empty and the reason must be empty; on failure the
  // reason must come from a small set. "imza" is valid for a registration error and refused here,
  // so the sets must not be merged.
  denetle<TakmaAdSonuc>(t, {
      {"SilindiBos", [](TakmaAdSonuc& x) { x.TakmaAd = ""; }, ""},
      {"NormalDegil", [](TakmaAdSonuc& x) { x.TakmaAd = "Ağ Şubesi"; }, "takma_ad normalize biçimde değil"},
      {"OkNedenli", [](TakmaAdSonuc& x) { x.Neden = "dolu"; }, "ok=true iken neden boş olmalı"},
      {"RetDolu", [](TakmaAdSonuc& x) { x.Ok = false; x.Neden = "dolu"; }, ""},
      {"RetGecersiz", [](TakmaAdSonuc& x) { x.Ok = false; x.Neden = "gecersiz"; }, ""},
      {"RetNedensiz", [](TakmaAdSonuc& x) { x.Ok = false; }, R"(neden geçersiz: "")"},
      {"RetBaska", [](TakmaAdSonuc& x) { x.Ok = false; x.Neden = "imza"; }, R"(neden geçersiz: "imza")"},
  });
}

// A default-constructed message must pass, so no field has to be filled in before it is sent.
TEST(Dogrula, KilitAcHepGecerli) { EXPECT_EQ(hata(KilitAc{}.Dogrula()), ""); }

}  // namespace
