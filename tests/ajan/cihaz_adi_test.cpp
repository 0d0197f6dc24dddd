#include "ajan/cihaz_adi.h"

#include <climits>
#include <string>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "protokol/alan_kurallari.h"

namespace {

TEST(CihazAdi, MakineninAdiniVerir) {
  char ad[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(gethostname(ad, sizeof ad), 0);
  const std::string beklenen = ad[0] == '\0' ? "cihaz" : ad;
  EXPECT_EQ(ajan::cihazAdi(), beklenen);
}

// Whatever the host name, the device name passes the wire's rule for `ad`
// of kayit: valid UTF-8, no control character, at most 64 characters.
TEST(CihazAdi, HerAdKayitKuralindanGecer) {
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    std::string host, beklenen;
  } durumlar[] = {
      {"destek-pc", "destek-pc"},
      {"", "cihaz"},
      {"çalışma-İstasyonu", "çalışma-İstasyonu"},
      {std::string("a\0b", 3), "a" + r + "b"},
      {"\xc3", r},
      {"x\xC2\x9By", "x" + r + "y"},
      {std::string(70, 'z'), std::string(64, 'z')},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.host);
    const auto ad = ajan::cihazAdiMetni(d.host);
    EXPECT_EQ(ad, d.beklenen);
    EXPECT_TRUE(protokol::metinSinir("ad", ad, 64, false));
  }
}

// Runs cihazAdi in a child with its own UTS namespace whose host name is set
// to `hostAdi`; the child exits 0 when the result equals `beklenen`, 1 when it
// differs, 77 when it could not get a namespace of its own.
int adAlanindaDene(const std::string& hostAdi, const std::string& beklenen) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (unshare(CLONE_NEWUTS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWUTS) != 0) _exit(77);
    if (sethostname(hostAdi.data(), hostAdi.size()) != 0) _exit(77);
    _exit(ajan::cihazAdi() == beklenen ? 0 : 1);
  }
  int durum = 0;
  if (pid < 0 || waitpid(pid, &durum, 0) != pid || !WIFEXITED(durum)) return -1;
  return WEXITSTATUS(durum);
}

TEST(CihazAdi, AdAlanindakiHostAdi) {
  const struct {
    std::string hostAdi, beklenen;
  } durumlar[] = {
      {"", "cihaz"},
      {"destek-pc", "destek-pc"},
      {std::string(HOST_NAME_MAX, 'a'), std::string(HOST_NAME_MAX, 'a')},
      // Not UTF-8, or with controls: cleaned, never refused by the relay's rule.
      {"pc\xff\x1b[1m\x01x", "pc\xEF\xBF\xBD\xEF\xBF\xBD[1m\xEF\xBF\xBDx"},
      {std::string(HOST_NAME_MAX, '\t'), [] {
         std::string r;
         for (int i = 0; i < HOST_NAME_MAX; ++i) r += "\xEF\xBF\xBD";
         return r;
       }()},
  };
  for (const auto& d : durumlar) {
    const int sonuc = adAlanindaDene(d.hostAdi, d.beklenen);
    if (sonuc == 77) GTEST_SKIP() << "no UTS namespace here (needs root or unprivileged user namespaces)";
    EXPECT_EQ(sonuc, 0) << "host name \"" << d.hostAdi << "\"";
  }
}

}  // namespace
