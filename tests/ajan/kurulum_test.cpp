// Installation, run end to end: the real uzak-destek --kur in a temporary home.
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <cstring>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "ajan/kurulum_yardimci.h"

namespace {

using testler::DosyaIcerigi;
using testler::DosyaYaz;
using testler::Inode;
using testler::kBeklemeSiniri;
using testler::kIstem;
using testler::kProgram;
using testler::kYoklamaAraligi;
using testler::Mod;
using testler::SurecSonucu;
using testler::Var;
using testler::ayar;
using Kurulum = testler::Kurulum;

TEST_F(Kurulum, OtomatikBaslatmaIleIlkKurulum) {
  const auto s = kur({"--kur", "--otomatik-baslat"}, "kurum-42\n");
  ASSERT_EQ(s.durum, 0) << s.hata;
  EXPECT_EQ(s.hata, "");
  EXPECT_EQ(s.cikti, kIstem + ozet(true, true));

  kopyaAyni();
  EXPECT_EQ(Mod(ev + "/.local/bin"), 0755);
  EXPECT_EQ(Mod(ev + "/.local"), 0755);
  EXPECT_EQ(DosyaIcerigi(kayit), kayitMetni(kurulan));
  EXPECT_EQ(Mod(kayit), 0644);
  EXPECT_EQ(Mod(ev + "/.config/autostart"), 0755);

  EXPECT_EQ(Mod(anahtarDizini), 0700);
  EXPECT_EQ(Mod(anahtarDizini + "/anahtar"), 0600);
  EXPECT_EQ(DosyaIcerigi(anahtarDizini + "/anahtar").size(), 88u);
  EXPECT_EQ(DosyaIcerigi(anahtarDizini + "/kurulum"), "kurum-42");
  EXPECT_EQ(Mod(anahtarDizini + "/kurulum"), 0600);
}

TEST_F(Kurulum, KurulanKopyaKendiniKopyalamazOtomatikBaslatmayiSiler) {
  ASSERT_EQ(kur({"--kur", "--otomatik-baslat"}, "kurum-42\n").durum, 0);
  ASSERT_TRUE(Var(kayit));
  const ino_t once = Inode(kurulan);
  const std::string anahtarOnce = DosyaIcerigi(anahtarDizini + "/anahtar");

  // Enter alone: no installation key, so the stored one goes.
  const auto s = testler::Calistir(kurulan, {"--kur"}, ayar({"HOME=" + ev}, kok.yol()), "\n");
  ASSERT_EQ(s.durum, 0) << s.hata;
  EXPECT_EQ(s.cikti, kIstem + ozet(false, false));
  EXPECT_EQ(Inode(kurulan), once) << "running from the installed place copies nothing";
  kopyaAyni();
  EXPECT_FALSE(Var(kayit));
  EXPECT_FALSE(Var(anahtarDizini + "/kurulum"));
  EXPECT_EQ(DosyaIcerigi(anahtarDizini + "/anahtar"), anahtarOnce) << "the device key is kept";
}

TEST_F(Kurulum, OtomatikBaslatmaKaydiYokkenKapaliKurulum) {
  const auto s = kur({"--kur"}, "\n");
  ASSERT_EQ(s.durum, 0) << s.hata;
  EXPECT_EQ(s.cikti, kIstem + ozet(false, false));
  EXPECT_FALSE(Var(kayit));
  EXPECT_FALSE(Var(anahtarDizini + "/kurulum"));
  kopyaAyni();
}

TEST_F(Kurulum, IstemdenOkunanSatir) {
  struct Ornek {
    std::string girdi;
    std::string saklanan;  // empty: no installation key
  };
  const Ornek ornekler[] = {
      {"\n", ""},
      {"  \t \r\n", ""},
      {"  iki kelime  \nikinci satır\n", "iki kelime"},
      {"son-satir-satir-sonu-yok", "son-satir-satir-sonu-yok"},
      {std::string(5000, 'u') + "\nsonraki\n", std::string(5000, 'u')},
  };
  for (const auto& o : ornekler) {
    const auto s = kur({"--kur"}, o.girdi);
    ASSERT_EQ(s.durum, 0) << s.hata;
    const bool kurumsal = !o.saklanan.empty();
    EXPECT_EQ(s.cikti, kIstem + ozet(kurumsal, false)) << o.girdi.substr(0, 40);
    if (kurumsal) {
      EXPECT_EQ(DosyaIcerigi(anahtarDizini + "/kurulum"), o.saklanan);
    } else {
      EXPECT_FALSE(Var(anahtarDizini + "/kurulum"));
    }
  }
}

TEST_F(Kurulum, AnahtarDosyasiIstemiGostermez) {
  DosyaYaz(kok / "anahtar.txt", "  kurumun-anahtari \n");
  // Standard input stays empty: reading it would fail the installation.
  auto s = kur({"--kur", "--anahtar-dosya", kok / "anahtar.txt"}, "");
  ASSERT_EQ(s.durum, 0) << s.hata;
  EXPECT_EQ(s.cikti, ozet(true, false));
  EXPECT_EQ(DosyaIcerigi(anahtarDizini + "/kurulum"), "kurumun-anahtari");

  // A file with white space only clears the stored key.
  DosyaYaz(kok / "bos.txt", " \n\n");
  s = kur({"--kur", "--anahtar-dosya=" + (kok / "bos.txt")}, "");
  ASSERT_EQ(s.durum, 0) << s.hata;
  EXPECT_EQ(s.cikti, ozet(false, false));
  EXPECT_FALSE(Var(anahtarDizini + "/kurulum"));
}

TEST_F(Kurulum, GirdiBitinceBasarisiz) {
  const auto s = kur({"--kur", "--otomatik-baslat"}, "");
  EXPECT_EQ(s.durum, 1);
  EXPECT_EQ(s.cikti, kIstem);
  hataSatiri(s.hata, "kurulum başarısız", "kurulum anahtarı alınamadı: EOF");
  // The key prepared before stays; nothing after the failed step happened.
  EXPECT_TRUE(Var(anahtarDizini + "/anahtar"));
  EXPECT_FALSE(Var(ev + "/.local"));
  EXPECT_FALSE(Var(kayit));
}

TEST_F(Kurulum, AdimHatalari) {
  struct Ornek {
    const char* ad;
    std::function<void(Kurulum&)> hazirla;
    std::vector<std::string> ekArgumanlar;
    std::function<std::string(const Kurulum&)> neden;
    rlim_t dosyaSiniri = RLIM_INFINITY;  // the largest file the installation may write
  };
  auto dosya = [](const std::string& yol) { DosyaYaz(yol, "engel"); };
  auto doluDizin = [](const std::string& yol) {
    std::filesystem::create_directories(yol);
    DosyaYaz(yol + "/icerik", "x");
  };
  const Ornek ornekler[] = {
      {"bozuk anahtar",
       [](Kurulum& k) {
         std::filesystem::create_directories(k.anahtarDizini);
         DosyaYaz(k.anahtarDizini + "/anahtar", testler::Base64Yap(testler::Baytlar(63, 1)));
       },
       {},
       [](const Kurulum&) { return std::string("anahtar hazırlanamadı: anahtar: özel anahtar biçimi bozuk"); }},
      {"yarıları uyuşmayan anahtar",
       [](Kurulum& k) {
         std::filesystem::create_directories(k.anahtarDizini);
         testler::Baytlar ozel(32, 5);
         const testler::Baytlar genel = testler::TohumdanGenel(ozel.data());
         ozel.insert(ozel.end(), genel.begin(), genel.end());
         ozel[63] ^= 0x80;
         DosyaYaz(k.anahtarDizini + "/anahtar", testler::Base64Yap(ozel));
       },
       {},
       [](const Kurulum&) { return std::string("anahtar hazırlanamadı: anahtar: özel anahtar biçimi bozuk"); }},
      {"anahtar dizini başkasının",
       [](Kurulum& k) {
         std::filesystem::create_directories(k.anahtarDizini);
         ASSERT_TRUE(testler::BaskasinaVer(k.anahtarDizini));
       },
       {},
       [](const Kurulum& k) {
         return "anahtar hazırlanamadı: anahtar: dizin güvensiz: " + k.anahtarDizini + ": başka bir kullanıcıya ait";
       }},
      {"anahtar dosyası yok", [](Kurulum&) {}, {"--anahtar-dosya", "/yok/boyle/bir/dosya"},
       [](const Kurulum&) {
         return std::string("kurulum anahtarı alınamadı: open /yok/boyle/bir/dosya: No such file or directory");
       }},
      {"anahtar dosyası /dev/zero", [](Kurulum&) {}, {"--anahtar-dosya", "/dev/zero"},
       [](const Kurulum&) { return std::string("kurulum anahtarı alınamadı: /dev/zero: düzenli bir dosya değil"); }},
      {"anahtar dosyası FIFO", [](Kurulum& k) { ASSERT_EQ(::mkfifo((k.kok / "fifo").c_str(), 0600), 0); },
       {"--anahtar-dosya", "fifo"},
       [](const Kurulum&) { return std::string("kurulum anahtarı alınamadı: fifo: düzenli bir dosya değil"); }},
      {"anahtar dosyası 1 GiB",
       [](Kurulum& k) {
         const int fd = ::open((k.kok / "buyuk").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
         ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
         ::close(fd);
       },
       {"--anahtar-dosya", "buyuk"},
       [](const Kurulum&) { return std::string("kurulum anahtarı alınamadı: buyuk: 4096 bayttan büyük"); }},
      {"kurulum yerinde dizin", [&](Kurulum& k) { doluDizin(k.anahtarDizini + "/kurulum"); }, {},
       [](const Kurulum& k) {
         const std::string y = k.anahtarDizini + "/kurulum";
         return "kurulum anahtarı kaydedilemedi: anahtar: taşınamadı: rename " + y + ".tmp.XXXXXX " + y +
                ": Is a directory";
       }},
      {"bin bir dosya",
       [&](Kurulum& k) {
         std::filesystem::create_directories(k.ev + "/.local");
         dosya(k.ev + "/.local/bin");
       },
       {},
       [](const Kurulum& k) {
         return "kurulum kopyalanamadı: hedef dizin oluşturulamadı: mkdir " + k.ev + "/.local/bin: Not a directory";
       }},
      {"kopya sığmıyor", [](Kurulum&) {}, {},
       [](const Kurulum& k) {
         return "kurulum kopyalanamadı: kopyalanamadı: write " + k.kurulan + ".yeni.XXXXXX: File too large";
       },
       1 << 20},
      {"hedef yerinde dizin", [&](Kurulum& k) { doluDizin(k.kurulan); }, {},
       [](const Kurulum& k) {
         return "kurulum kopyalanamadı: taşınamadı: rename " + k.kurulan + ".yeni.XXXXXX " + k.kurulan +
                ": Is a directory";
       }},
      {"uygulama dizini bir dosya",
       [&](Kurulum& k) {
         std::filesystem::create_directories(k.ev + "/.local/share");
         dosya(k.ev + "/.local/share/applications");
       },
       {},
       [](const Kurulum& k) {
         return "uygulama menüsü kurulamadı: menü kaydı: dizin: mkdir " + k.ev +
                "/.local/share/applications: Not a directory";
       }},
      {"simge yerinde dizin", [&](Kurulum& k) { doluDizin(k.simgeSvg); }, {},
       [](const Kurulum& k) {
         return "uygulama menüsü kurulamadı: simge: dosya: rename " + k.simgeSvg + ".tmp.XXXXXX " + k.simgeSvg +
                ": Is a directory";
       }},
      {"autostart bir dosya",
       [&](Kurulum& k) {
         std::filesystem::create_directories(k.ev + "/.config");
         dosya(k.ev + "/.config/autostart");
       },
       {"--otomatik-baslat"},
       [](const Kurulum& k) {
         return "otomatik başlatma kurulamadı: autostart dizini: mkdir " + k.ev +
                "/.config/autostart: Not a directory";
       }},
      {"kayıt yerinde dizin (yazma)", [&](Kurulum& k) { doluDizin(k.kayit); }, {"--otomatik-baslat"},
       [](const Kurulum& k) {
         return "otomatik başlatma kurulamadı: autostart dosyası: rename " + k.kayit + ".tmp.XXXXXX " + k.kayit +
                ": Is a directory";
       }},
      {"kayıt yerinde dizin (silme)", [&](Kurulum& k) { doluDizin(k.kayit); }, {},
       [](const Kurulum& k) {
         return "eski otomatik başlatma kaydı silinemedi: remove " + k.kayit + ": Is a directory";
       }},
  };
  for (const auto& o : ornekler) {
    SCOPED_TRACE(o.ad);
    std::filesystem::remove_all(ev);
    ASSERT_EQ(::mkdir(ev.c_str(), 0755), 0);
    o.hazirla(*this);
    if (HasFatalFailure()) return;
    std::vector<std::string> argumanlar = {"--kur"};
    argumanlar.insert(argumanlar.end(), o.ekArgumanlar.begin(), o.ekArgumanlar.end());
    std::optional<testler::DosyaBoyuSiniri> sinir;
    if (o.dosyaSiniri != RLIM_INFINITY) sinir.emplace(o.dosyaSiniri);
    const auto s = testler::Calistir(kProgram, argumanlar, ayar({"HOME=" + ev}, kok.yol(), kok.yol()), "kurum\n");
    sinir.reset();
    EXPECT_EQ(s.durum, 1);
    EXPECT_EQ(s.cikti.find("Kurulum tamamlandı."), std::string::npos);
    hataSatiri(s.hata, "kurulum başarısız", o.neden(*this));
    geciciYok();  // no half-written copy is left behind
  }
}

TEST_F(Kurulum, KopyaHatasiOncekiAdimlariGeriAlmaz) {
  std::filesystem::create_directories(ev + "/.local");
  DosyaYaz(ev + "/.local/bin", "engel");
  const auto s = kur({"--kur"}, "kalan-anahtar\n");
  EXPECT_EQ(s.durum, 1);
  EXPECT_EQ(DosyaIcerigi(anahtarDizini + "/kurulum"), "kalan-anahtar");
}

TEST_F(Kurulum, EvDizinleriYoksa) {
  // Neither variable: the key directory cannot be found.
  auto s = testler::Calistir(kProgram, {"--kur"}, ayar({}, kok.yol()), "");
  EXPECT_EQ(s.durum, 1);
  EXPECT_EQ(s.cikti, "");
  hataSatiri(s.hata, "anahtar dizini belirlenemedi", "$HOME is not defined");

  // The key directory from XDG_CONFIG_HOME, but no home for the copy.
  DosyaYaz(kok / "anahtar.txt", "k");
  s = testler::Calistir(kProgram, {"--kur", "--anahtar-dosya", kok / "anahtar.txt"},
                        ayar({"XDG_CONFIG_HOME=" + (kok / "xdg")}, kok.yol()), "");
  EXPECT_EQ(s.durum, 1);
  hataSatiri(s.hata, "kurulum başarısız", "kurulum kopyalanamadı: $HOME is not defined");
  EXPECT_EQ(DosyaIcerigi(kok / "xdg/tervan-uzak/kurulum"), "k");
}

TEST_F(Kurulum, EskiKopyaDegistirilirGeciciAdlaraDokunulmaz) {
  // Leftovers and planted symlinks at the temporary names of earlier
  // versions: every temporary now has a name of its own, created
  // exclusively, so none of them is opened or followed.
  std::filesystem::create_directories(ev + "/.local/bin");
  std::filesystem::create_directories(ev + "/.config/autostart");
  ASSERT_EQ(::mkdir(anahtarDizini.c_str(), 0700), 0);
  DosyaYaz(kurulan, "eski sürüm");
  DosyaYaz(kurulan + ".yeni", std::string(100000, 'k'));
  const std::string kurban = kok / "kurban";
  DosyaYaz(kurban, "dokunulmamalı");
  const std::string baglantilar[] = {kayit + ".tmp", anahtarDizini + "/anahtar.tmp",
                                     anahtarDizini + "/kurulum.tmp", ev + "/.local/bin/uzak-destek.yeni.AAAAAA"};
  for (const std::string& b : baglantilar) ASSERT_EQ(::symlink(kurban.c_str(), b.c_str()), 0) << b;

  const auto s = kur({"--kur", "--otomatik-baslat"}, "kurum\n");
  ASSERT_EQ(s.durum, 0) << s.hata;
  EXPECT_TRUE(testler::AyniIcerik(kurulan, kProgram));
  EXPECT_EQ(Mod(kurulan), 0755);
  EXPECT_EQ(DosyaIcerigi(kayit), kayitMetni(kurulan));
  EXPECT_EQ(Mod(kayit), 0644);
  EXPECT_EQ(DosyaIcerigi(anahtarDizini + "/kurulum"), "kurum");
  EXPECT_EQ(DosyaIcerigi(anahtarDizini + "/anahtar").size(), 88u);

  EXPECT_EQ(DosyaIcerigi(kurban), "dokunulmamalı");
  for (const std::string& b : baglantilar) {
    EXPECT_TRUE(std::filesystem::is_symlink(b)) << b;
  }
  EXPECT_EQ(DosyaIcerigi(kurulan + ".yeni"), std::string(100000, 'k'));
  EXPECT_EQ(testler::Baslayanlar(ev + "/.local/bin", "uzak-destek.yeni."),
            std::vector<std::string>{"uzak-destek.yeni.AAAAAA"})
      << "nothing of ours is left";
  EXPECT_EQ(testler::Baslayanlar(ev + "/.config/autostart", "tervan-uzak.desktop.tmp."), std::vector<std::string>{});
  EXPECT_EQ(testler::Baslayanlar(anahtarDizini, "anahtar.tmp."), std::vector<std::string>{});
  EXPECT_EQ(testler::Baslayanlar(anahtarDizini, "kurulum.tmp."), std::vector<std::string>{});
}

// Started through the dynamic loader named in the program's PT_INTERP (the
// way to run a file from a noexec Downloads or /tmp), the installation
// still copies the agent, not the loader.
std::optional<std::string> YukleyiciYolu(const std::string& program) {
  const std::string ikili = DosyaIcerigi(program);
  Elf64_Ehdr baslik{};
  if (ikili.size() < sizeof baslik) return std::nullopt;
  std::memcpy(&baslik, ikili.data(), sizeof baslik);
  if (std::memcmp(baslik.e_ident, ELFMAG, SELFMAG) != 0 || baslik.e_ident[EI_CLASS] != ELFCLASS64) return std::nullopt;
  for (std::size_t i = 0; i < baslik.e_phnum; ++i) {
    Elf64_Phdr b{};
    const std::size_t yer = baslik.e_phoff + i * baslik.e_phentsize;
    if (yer + sizeof b > ikili.size()) return std::nullopt;
    std::memcpy(&b, ikili.data() + yer, sizeof b);
    if (b.p_type == PT_INTERP && b.p_offset + b.p_filesz <= ikili.size() && b.p_filesz > 1) {
      return ikili.substr(b.p_offset, b.p_filesz - 1);  // without its terminating zero
    }
  }
  return std::nullopt;
}

TEST_F(Kurulum, YukleyiciIleCalistirilincaAjanKurulur) {
  const auto yukleyici = YukleyiciYolu(kProgram);
  ASSERT_TRUE(yukleyici.has_value()) << "the agent names its dynamic loader";
  ASSERT_FALSE(testler::AyniIcerik(*yukleyici, kProgram));
  const auto s = testler::Calistir(*yukleyici, {kProgram, "--kur", "--otomatik-baslat"},
                                   ayar({"HOME=" + ev}, kok.yol()), "\n");
  ASSERT_EQ(s.durum, 0) << s.hata;
  EXPECT_EQ(s.cikti, kIstem + ozet(false, true));
  kopyaAyni();
  EXPECT_EQ(DosyaIcerigi(kayit), kayitMetni(kurulan));

  // The installed copy, run the same way, finds itself and copies nothing.
  const ino_t once = Inode(kurulan);
  const auto tekrar = testler::Calistir(*yukleyici, {kurulan, "--kur"}, ayar({"HOME=" + ev}, kok.yol()), "\n");
  ASSERT_EQ(tekrar.durum, 0) << tekrar.hata;
  EXPECT_EQ(Inode(kurulan), once);
}

TEST_F(Kurulum, GoreliEvDizini) {
  // HOME relative to the working directory: the paths are compared as absolute ones.
  const std::vector<std::string> ortam = {"HOME=ev"};
  auto s = testler::Calistir(kProgram, {"--kur"}, ayar(ortam, kok.yol(), kok.yol()), "\n");
  ASSERT_EQ(s.durum, 0) << s.hata;
  EXPECT_EQ(s.cikti, kIstem + ozet("ev/.local/bin/uzak-destek", false, false));
  kopyaAyni();
  const ino_t once = Inode(kurulan);
  s = testler::Calistir(kurulan, {"--kur"}, ayar(ortam, kok.yol(), kok.yol()), "\n");
  ASSERT_EQ(s.durum, 0) << s.hata;
  EXPECT_EQ(Inode(kurulan), once);

  // A relative path means nothing to a desktop's launcher: no entry is
  // written and the installation does not report success.
  s = testler::Calistir(kProgram, {"--kur", "--otomatik-baslat"}, ayar(ortam, kok.yol(), kok.yol()), "\n");
  EXPECT_EQ(s.durum, 1);
  EXPECT_EQ(s.cikti, kIstem);
  hataSatiri(s.hata, "kurulum başarısız",
             "otomatik başlatma kurulamadı: yol mutlak değil: \"ev/.local/bin/uzak-destek\"");
  EXPECT_FALSE(Var(kayit));
}

TEST_F(Kurulum, CalisanKopyaVarkenKurulum) {
  ASSERT_EQ(kur({"--kur"}, "\n").durum, 0);
  const ino_t eski = Inode(kurulan);

  // An agent started from the installed place, waiting at its prompt.
  auto calisanAyari = ayar({"HOME=" + ev}, kok.yol());
  calisanAyari.girdiBorusu = true;
  testler::TestSureci calisan(kurulan, {"--kur"}, calisanAyari);
  const auto son = std::chrono::steady_clock::now() + kBeklemeSiniri;
  while (calisan.Cikti() != kIstem && std::chrono::steady_clock::now() < son) {
    std::this_thread::sleep_for(kYoklamaAraligi);
  }
  ASSERT_EQ(calisan.Cikti(), kIstem);

  const auto s = kur({"--kur"}, "\n");
  ASSERT_EQ(s.durum, 0) << s.hata;
  kopyaAyni();
  EXPECT_NE(Inode(kurulan), eski) << "the new copy came in by a rename";

  // The running agent still has its own, now unlinked, file.
  const std::string exe = "/proc/" + std::to_string(calisan.pid()) + "/exe";
  EXPECT_EQ(Inode(exe), eski);
  EXPECT_TRUE(testler::AyniIcerik(exe, kProgram));
  EXPECT_EQ(std::filesystem::read_symlink(exe).string(), kurulan + " (deleted)");

  // It finishes its own installation from the installed place, copying nothing.
  const ino_t yeni = Inode(kurulan);
  calisan.GirdiyiKapat("\n");
  const auto bitti = calisan.Bitir();
  ASSERT_EQ(bitti.durum, 0) << bitti.hata;
  EXPECT_EQ(bitti.cikti, kIstem + ozet(false, false));
  EXPECT_EQ(Inode(kurulan), yeni);
}

}  // namespace
