// uzak-destek --kaldir, run end to end after a real --kur in a temporary
// home: what goes, what stays, the questions at a terminal, planted files
// at each path, and an agent that runs meanwhile.
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ajan/kurulum_yardimci.h"
#include "gelistirme_relay/relay/relay_sunucu.h"
#include "ortak/gelistirme_relay.h"
#include "ortak/sahte_terminal.h"

namespace {

using testler::DosyaIcerigi;
using testler::DosyaYaz;
using testler::Var;
using testler::ayar;
using ::testing::HasSubstr;

// Every file and symlink below `kok`, as paths relative to it.
std::set<std::string> Dosyalar(const std::string& kok) {
  std::set<std::string> s;
  std::error_code h;
  for (auto i = std::filesystem::recursive_directory_iterator(kok, h); i != std::filesystem::end(i); i.increment(h)) {
    if (!i->is_directory(h) || i->is_symlink(h)) s.insert(std::filesystem::relative(i->path(), kok).string());
  }
  return s;
}

class Kaldirma : public testler::Kurulum {
 protected:
  testler::SurecSonucu kaldir(const std::vector<std::string>& ek = {}) {
    std::vector<std::string> ortam = {"HOME=" + ev};
    ortam.insert(ortam.end(), ek.begin(), ek.end());
    return testler::Calistir(testler::kProgram, {"--kaldir"}, ayar(ortam, kok.yol()), "");
  }
  void kurulu() { ASSERT_EQ(kur({"--kur", "--otomatik-baslat"}, "kurum\n").durum, 0); }

  std::vector<std::string> programDosyalari() const { return {kurulan, kayit, menuKaydi, simgeSvg, simgePng}; }
  std::string kaldirildiSatirlari() const {
    std::string s;
    for (const auto& y : programDosyalari()) s += "Kaldırıldı: " + y + "\n";
    return s;
  }
  std::string gecmisDosyasi() const { return ev + "/.local/state/tervan-uzak/gecmis.jsonl"; }
};

TEST_F(Kaldirma, KurulumunHepsiGiderAnahtarKalir) {
  DosyaYaz(ev + "/kullanicinin-dosyasi", "x");
  const auto once = Dosyalar(ev);
  kurulu();
  for (const auto& y : programDosyalari()) ASSERT_TRUE(Var(y)) << y;

  // No terminal: the program files go without a question, key and history stay.
  std::filesystem::create_directories(ev + "/.local/state/tervan-uzak");
  DosyaYaz(gecmisDosyasi(), "{}\n");
  const auto s = kaldir();
  ASSERT_EQ(s.durum, 0) << s.hata;
  EXPECT_EQ(s.hata, "");
  EXPECT_EQ(s.cikti, kaldirildiSatirlari() + "Kaldırma tamamlandı.\n");
  auto sonra = Dosyalar(ev);
  EXPECT_TRUE(sonra.erase(".config/tervan-uzak/anahtar"));
  EXPECT_TRUE(sonra.erase(".config/tervan-uzak/kurulum"));
  EXPECT_TRUE(sonra.erase(".local/state/tervan-uzak/gecmis.jsonl"));
  EXPECT_EQ(sonra, once) << "nothing else of ours is left";
  EXPECT_FALSE(Var(ev + "/.local/share/icons/hicolor")) << "the icon's own folders go with it";
  EXPECT_TRUE(Var(ev + "/.local/share/applications")) << "a shared folder stays";

  const auto ikinci = kaldir();
  EXPECT_EQ(ikinci.durum, 0) << ikinci.hata;
  EXPECT_EQ(ikinci.cikti, "Kaldırılacak bir şey yok.\n");
}

// Whatever stands at one of our paths without being ours stays, and says why.
TEST_F(Kaldirma, BizimOlmayanaDokunulmaz) {
  struct Ornek {
    const char* ad;
    std::function<void(const std::string& yol, const std::string& kurban)> yerlestir;
    std::string neden;
  };
  const Ornek ornekler[] = {
      {"sembolik bağ", [](const std::string& y, const std::string& k) { ASSERT_EQ(::symlink(k.c_str(), y.c_str()), 0); },
       "sembolik bağ"},
      {"yabancı içerik", [](const std::string& y, const std::string&) { DosyaYaz(y, "[Desktop Entry]\nExec=baska\n"); },
       "bu programın yazdığı dosya değil"},
      {"başka kullanıcının",
       [](const std::string& y, const std::string&) {
         ASSERT_TRUE(testler::BaskasinaVer(y)) << "needs a second real user (run as root)";
       },
       "başka bir kullanıcının dosyası"},
      {"dizin", [](const std::string& y, const std::string&) { std::filesystem::create_directories(y + "/ic"); },
       "düzenli bir dosya değil"},
  };
  const std::string kurban = kok / "kurban";
  for (const auto& o : ornekler) {
    for (std::size_t i = 0; i < 5; ++i) {
      kurulu();
      const std::string hedef = programDosyalari()[i];
      SCOPED_TRACE(std::string(o.ad) + ": " + hedef);
      DosyaYaz(kurban, "dokunulmamalı");
      if (std::string(o.ad) != "başka kullanıcının") std::filesystem::remove(hedef);
      o.yerlestir(hedef, kurban);
      if (HasFatalFailure()) return;
      const auto icerik = DosyaIcerigi(hedef);

      const auto s = kaldir();
      EXPECT_EQ(s.durum, 0) << s.hata;
      EXPECT_THAT(s.cikti, HasSubstr("Dokunulmadı: " + hedef + " (" + o.neden + ")\n"));
      EXPECT_THAT(s.cikti, ::testing::EndsWith("Kaldırma tamamlandı.\n"));
      EXPECT_THAT(s.cikti, ::testing::Not(HasSubstr("Kaldırıldı: " + hedef + "\n")));
      EXPECT_TRUE(std::filesystem::symlink_status(hedef).type() != std::filesystem::file_type::not_found);
      EXPECT_EQ(DosyaIcerigi(hedef), icerik);
      EXPECT_EQ(DosyaIcerigi(kurban), "dokunulmamalı");
      for (const auto& y : programDosyalari()) {
        if (y != hedef) {
          EXPECT_FALSE(Var(y)) << y << " (ours) goes";
        }
      }
      std::filesystem::remove_all(hedef);
    }
  }
}

// A folder that others may write to is not trusted: a name in it could be
// swapped between the look and the removal. The user's own group may write.
TEST_F(Kaldirma, BaskalarininYazabildigiDizindekiDosyaKalir) {
  kurulu();
  const std::string dizin = ev + "/.local/share/applications";
  ASSERT_EQ(::chmod(dizin.c_str(), 0777), 0);
  auto s = kaldir();
  EXPECT_EQ(s.durum, 0) << s.hata;
  EXPECT_THAT(s.cikti, HasSubstr("Dokunulmadı: " + menuKaydi + " (dizinine başkaları da yazabilir)\n"));
  EXPECT_TRUE(Var(menuKaydi));
  EXPECT_FALSE(Var(kurulan));

  ASSERT_EQ(::chown(dizin.c_str(), ::geteuid(), ::getegid()), 0);
  ASSERT_EQ(::chmod(dizin.c_str(), 0775), 0);
  s = kaldir();
  EXPECT_EQ(s.cikti, "Kaldırıldı: " + menuKaydi + "\nKaldırma tamamlandı.\n");
}

// Another program at the installed path (an ELF, but not the agent) stays.
TEST_F(Kaldirma, BaskaProgramKopyaSayilmaz) {
  kurulu();
  std::filesystem::copy_file("/bin/true", kurulan, std::filesystem::copy_options::overwrite_existing);
  const auto s = kaldir();
  EXPECT_EQ(s.durum, 0) << s.hata;
  EXPECT_THAT(s.cikti, HasSubstr("Dokunulmadı: " + kurulan + " (bu programın yazdığı dosya değil)\n"));
  EXPECT_TRUE(testler::AyniIcerik(kurulan, "/bin/true"));
}

// The questions at a terminal: the removal itself (default yes), then the
// key and the history (default no), each answered no and yes.
class TerminaldeKaldirma : public Kaldirma {
 protected:
  // Runs --kaldir at a pseudo-terminal, answering each question as it comes.
  std::string calistir(const std::vector<std::string>& cevaplar, int& durum) {
    testler::SahteTerminal t;
    EXPECT_TRUE(t.Hazir());
    EXPECT_TRUE(t.Baslat({testler::kProgram, "--kaldir"}, {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "HOME=" + ev}));
    std::size_t bas = 0;
    for (const auto& c : cevaplar) {
      EXPECT_TRUE(t.Bekle("]: ", bas)) << t.cikti;
      bas = t.cikti.rfind("]: ") + 3;
      EXPECT_TRUE(t.Yaz(c + "\n"));
    }
    const bool bitti = t.BiriniBekle({"Kaldırma tamamlandı.\r\n", "Hiçbir şey kaldırılmadı.\r\n"}, bas);
    EXPECT_TRUE(bitti) << t.cikti;
    if (!bitti) ::kill(t.Pid(), SIGKILL);
    durum = t.BitisDurumu();
    return t.cikti;
  }
  void gecmisYaz() {
    std::filesystem::create_directories(ev + "/.local/state/tervan-uzak");
    DosyaYaz(gecmisDosyasi(), "{}\n");
  }
};

TEST_F(TerminaldeKaldirma, HayirDenirseHicbirSeyGitmez) {
  kurulu();
  int durum = -1;
  const auto cikti = calistir({"h"}, durum);
  EXPECT_TRUE(WIFEXITED(durum) && WEXITSTATUS(durum) == 0) << cikti;
  EXPECT_THAT(cikti, HasSubstr("Kaldırılacak dosyalar:\r\n  " + kurulan + "\r\n"));
  EXPECT_THAT(cikti, HasSubstr("Uzak Destek bu hesaptan kaldırılsın mı? [E/h]: "));
  EXPECT_THAT(cikti, HasSubstr("Hiçbir şey kaldırılmadı.\r\n"));
  for (const auto& y : programDosyalari()) EXPECT_TRUE(Var(y)) << y;
}

TEST_F(TerminaldeKaldirma, VarsayilanlaAnahtarVeGecmisKalir) {
  kurulu();
  gecmisYaz();
  int durum = -1;
  const auto cikti = calistir({"", "", ""}, durum);
  EXPECT_TRUE(WIFEXITED(durum) && WEXITSTATUS(durum) == 0) << cikti;
  EXPECT_THAT(cikti, HasSubstr("Cihaz anahtarı da silinsin mi? Silinirse erişim kodu değişir. [e/H]: "));
  EXPECT_THAT(cikti, HasSubstr("Oturum geçmişi de silinsin mi? [e/H]: "));
  EXPECT_THAT(cikti, HasSubstr("Kaldırıldı: " + kurulan + "\r\n"));
  EXPECT_THAT(cikti, HasSubstr("Kaldırma tamamlandı.\r\n"));
  for (const auto& y : programDosyalari()) EXPECT_FALSE(Var(y)) << y;
  EXPECT_TRUE(Var(anahtarDizini + "/anahtar"));
  EXPECT_TRUE(Var(gecmisDosyasi()));

  // Asked again later, with the program gone: only the key and the history.
  const auto tekrar = calistir({"e", "evet"}, durum);
  EXPECT_THAT(tekrar, ::testing::Not(HasSubstr("[E/h]")));
  EXPECT_THAT(tekrar, HasSubstr("Kaldırıldı: " + anahtarDizini + "/anahtar\r\n"));
  EXPECT_THAT(tekrar, HasSubstr("Cihaz anahtarı silindi; bir sonraki başlatmada yeni bir erişim kodu alınır.\r\n"));
  EXPECT_FALSE(Var(anahtarDizini + "/anahtar"));
  EXPECT_FALSE(Var(anahtarDizini + "/kurulum"));
  EXPECT_FALSE(Var(ev + "/.local/state/tervan-uzak")) << "the history's folder goes with it";
}

TEST_F(TerminaldeKaldirma, EvetDenirseAnahtarVeGecmisGider) {
  const auto once = Dosyalar(ev);
  kurulu();
  gecmisYaz();
  int durum = -1;
  const auto cikti = calistir({"E", "e", "hayır"}, durum);
  EXPECT_TRUE(WIFEXITED(durum) && WEXITSTATUS(durum) == 0) << cikti;
  EXPECT_FALSE(Var(anahtarDizini + "/anahtar"));
  EXPECT_TRUE(Var(gecmisDosyasi()));
  auto sonra = Dosyalar(ev);
  EXPECT_TRUE(sonra.erase(".local/state/tervan-uzak/gecmis.jsonl"));
  EXPECT_EQ(sonra, once);

  // An answer that is neither is asked again.
  kurulu();
  const auto yeniden = calistir({"belki", "e", "h", "h"}, durum);
  EXPECT_THAT(yeniden, HasSubstr("Lütfen \"e\" (evet) ya da \"h\" (hayır) yazın.\r\n"));
  EXPECT_FALSE(Var(kurulan));
}

// A running agent is stopped before its files go, and ends normally.
TEST_F(Kaldirma, CalisanAjanDurdurulur) {
  auto relay = testyardim::GelistirmeRelayBaslat({.Host = "127.0.0.1", .AlinanSiniri = 64});
  ASSERT_TRUE(relay) << relay.error().Metin();
  testler::GeciciDizin calisma;
  kurulu();
  const std::vector<std::string> ortam = {"HOME=" + ev, "XDG_RUNTIME_DIR=" + calisma.yol(), "UZAK_GELISTIRME=1"};
  testler::TestSureci ajan(kurulan, {"--relay", (*relay)->Adres()}, ayar(ortam, kok.yol()));
  ASSERT_TRUE(ajan.HataBekle("msg=\"kayıt başarılı\"")) << ajan.Hata();

  const auto s = kaldir({"XDG_RUNTIME_DIR=" + calisma.yol()});
  ASSERT_EQ(s.durum, 0) << s.hata;
  EXPECT_THAT(s.cikti, ::testing::StartsWith("Çalışan uzak destek istemcisi durduruluyor (süreç " +
                                             std::to_string(ajan.pid()) + ")…\n"));
  EXPECT_THAT(s.cikti, HasSubstr(kaldirildiSatirlari()));
  const auto bitti = ajan.Bitir();
  EXPECT_EQ(bitti.durum, 0) << bitti.hata;
  EXPECT_THAT(bitti.hata, ::testing::EndsWith(" level=INFO msg=kapatılıyor\n"));
  for (const auto& y : programDosyalari()) EXPECT_FALSE(Var(y)) << y;
}

}  // namespace
