// uzak-destek: the remote-support agent.
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ajan/baslangic.h"
#include "ajan/komut_satiri.h"
#include "ajan/kurulum.h"
#include "ajan/kurulum_kaldir.h"
#include "anahtar/dizin.h"
#include "gecmis/gecmis_metni.h"
#include "temel/gunlukcu.h"

int main(int argc, char** argv) {
  // A write to a closed pipe or socket must fail as an error, not end the process.
  std::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string_view> argumanlar;
  for (int i = 1; i < argc; ++i) argumanlar.emplace_back(argv[i]);

  std::string cikti, hataCikti;
  auto karar = ajan::komutSatiriniIsle(argumanlar, cikti, hataCikti);
  std::fwrite(cikti.data(), 1, cikti.size(), stdout);
  std::fwrite(hataCikti.data(), 1, hataCikti.size(), stderr);
  std::fflush(stdout);
  if (const auto* cikis = std::get_if<ajan::Cikis>(&karar)) return cikis->kod;

  const auto& secenekler = std::get<ajan::Secenekler>(karar);

  // The history is only read: no logger, no lock, so it works beside a running agent.
  if (secenekler.gecmis > 0) {
    const std::string metin = gecmis::GecmisiGoster(secenekler.gecmis);
    std::fwrite(metin.data(), 1, metin.size(), stdout);
    return std::fflush(stdout) == 0 ? ajan::kCikisTamam : ajan::kCikisHata;
  }

  // Installation and its removal: logger, key directory, the work, and the
  // end; no relay.
  if (secenekler.kur || secenekler.kaldir) {
    const temel::Gunlukcu gunlukcu;
    auto anahtarDizini = anahtar::VarsayilanDizin();
    if (!anahtarDizini) {
      gunlukcu.Hatali("anahtar dizini belirlenemedi", {{"hata", anahtarDizini.error()}});
      return 1;
    }
    if (secenekler.kaldir) return ajan::kaldirmaModu(gunlukcu, *anahtarDizini);
    return ajan::kurulumModu(gunlukcu, *anahtarDizini, secenekler);
  }

  return ajan::ajaniCalistir(secenekler);
}
