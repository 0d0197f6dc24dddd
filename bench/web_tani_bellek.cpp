// What hostile web servers can make a running web diagnosis hold: peak
// resident memory (VmHWM) of this process before and after diagnoses that
// run at once against servers streaming endless headers, a status line that
// never ends, an endless body, or nothing at all. The servers live in a
// child process, so only the diagnosing side is measured.
//
// Servers and diagnoses meet in network namespaces of the program's own
// (root only), laid out as in the network tests (tests/ortak/ad_alani.h):
// the diagnosing side holds the machine's addresses, the servers live in a
// second namespace behind a veth pair at a public documentation address.
// (The machine's own addresses are refused as targets, so the servers cannot
// share the diagnosing side's namespace.) No traffic leaves the namespaces;
// without root the program says so and ends.
//
//   web_tani_bellek [eszamanli]   (default 8 diagnoses per kind at once)
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>

#include "gelistirme_relay/relay/sertifika.h"
#include "komut/yurutucu.h"
#include "ortak/ad_alani.h"
#include "ortak/test_ca.h"
#include "web_sunucusu.h"

namespace {

namespace asio = boost::asio;
using komuttest::Davranis;

long tepeKiB() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char satir[256];
  long kib = -1;
  while (std::fgets(satir, sizeof satir, f)) {
    if (std::sscanf(satir, "VmHWM: %ld kB", &kib) == 1) break;
  }
  std::fclose(f);
  return kib;
}

// Runs `n` diagnoses of host:port at once; returns when all have ended.
double hepsiniCalistir(const std::string& host, int port, int n, std::vector<std::string>& nedenler) {
  asio::io_context io;
  auto y = komut::YeniYurutucu(true);
  nedenler.assign(n, "");
  for (int i = 0; i < n; ++i) {
    protokol::Komut k;
    k.OturumID = "o";
    k.KomutID = std::to_string(i);
    k.Komut = "web_erisim_tani";
    k.Parametreler = {{"hedef", host}, {"port", static_cast<double>(port)}};
    asio::co_spawn(
        io,
        [y, k, &nedenler, i]() -> asio::awaitable<void> {
          auto s = co_await y->Yurut(temel::Baglam::Kok(), k);
          nedenler[i] = std::get<std::string>(s.at(0).Alanlar.at("neden").v);
        },
        asio::detached);
  }
  const auto bas = std::chrono::steady_clock::now();
  io.run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - bas).count();
}

}  // namespace

// Networks of our own, made before any thread starts.
bool kendiAginiKur() {
  if (::geteuid() != 0 || ::unshare(CLONE_NEWNET) != 0) return false;
  return testyardim::ad_alani_ic::agiKur();
}

int main(int argc, char** argv) {
  const int eszamanli = argc > 1 ? std::atoi(argv[1]) : 8;
  if (!kendiAginiKur()) {
    std::printf("web_tani_bellek: kendi ağ ad alanı kurulamadı (root gerekir), ölçülmedi\n");
    return 0;
  }
  const std::string host = testyardim::kAdAlaniIPv4;
  const testler::TestCa ca("bench CA");
  const auto sunucuDosya = ca.Imzala("sunucu", {.OrtakAd = host, .DnsAdlari = {}, .IpAdresleri = {host}});
  ca.Guven();

  const Davranis turler[] = {Davranis::Yanit, Davranis::SonsuzBaslik, Davranis::DevDurumSatiri,
                             Davranis::SonsuzGovde, Davranis::Sessiz};
  const char* adlar[] = {"düzgün yanıt", "sonsuz başlık", "dev durum satırı", "sonsuz gövde", "yanıt vermeyen"};
  constexpr int kTur = 5;

  // The servers: in a child, before this process starts any thread.
  int boru[2];
  if (::pipe(boru) != 0) return 1;
  const pid_t cocuk = ::fork();
  if (cocuk == 0) {
    ::close(boru[0]);
    if (::setns(testyardim::ad_alani_ic::karsiAlan(), CLONE_NEWNET) != 0) ::_exit(1);
    std::vector<std::unique_ptr<komuttest::WebSunucusu>> sunucular;
    for (auto tur : turler) {
      sunucular.push_back(std::make_unique<komuttest::WebSunucusu>(komuttest::WebAyari{
          .Adres = asio::ip::make_address("0.0.0.0"),
          .Sertifika = sunucuDosya.Sertifika,
          .Anahtar = sunucuDosya.Anahtar,
          .Tur = tur,
      }));
      const std::uint16_t port = sunucular.back()->Port();
      if (::write(boru[1], &port, sizeof port) != sizeof port) ::_exit(1);
    }
    ::pause();
    ::_exit(0);
  }
  ::close(boru[1]);
  int portlar[kTur];
  for (int i = 0; i < kTur; ++i) {
    std::uint16_t p = 0;
    if (::read(boru[0], &p, sizeof p) != sizeof p) return 1;
    portlar[i] = p;
  }

  std::vector<std::string> nedenler;
  // Warm up: libraries, TLS and the allocator's first arenas.
  hepsiniCalistir(host, portlar[0], eszamanli, nedenler);
  if (nedenler[0] != "erisilebilir") {
    // A refused target would measure nothing: say so instead of a table.
    std::printf("web_tani_bellek: düzgün sunucuya erişilemedi (%s), ölçülemedi\n", nedenler[0].c_str());
    ::kill(cocuk, SIGKILL);
    return 1;
  }
  std::printf("web_tani_bellek: hedef %s, tür başına %d eşzamanlı tanı\n", host.c_str(), eszamanli);
  std::printf("%-18s %10s %12s %14s  %s\n", "sunucu", "süre s", "tepe KiB", "KiB/tanı", "neden");
  for (int i = 0; i < kTur; ++i) {
    const long once = tepeKiB();
    const double sure = hepsiniCalistir(host, portlar[i], eszamanli, nedenler);
    const long sonra = tepeKiB();
    std::printf("%-18s %10.2f %12ld %14.1f  %s\n", adlar[i], sure, sonra,
                static_cast<double>(sonra - once) / eszamanli, nedenler[0].c_str());
  }
  ::kill(cocuk, SIGKILL);
  ::waitpid(cocuk, nullptr, 0);
  return 0;
}
