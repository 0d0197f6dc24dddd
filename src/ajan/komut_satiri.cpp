#include "ajan/komut_satiri.h"

#include <algorithm>

#include <fmt/format.h>

#include "ajan/derleme_sabitleri.h"
#include "ajan/relay_guvenli.h"
#include "protokol/metin_kurallari.h"

namespace ajan {

std::variant<Secenekler, Cikis> komutSatiriniIsle(std::span<const std::string_view> argumanlar,
                                                  std::string& cikti, std::string& hataCikti) {
  auto ayrisim = secenekleriAyristir(argumanlar);
  if (!ayrisim) {
    if (ayrisim.error().Is(ErrYardim)) {
      hataCikti += kullanimMetni();
      return Cikis{kCikisTamam};
    }
    hataCikti += fmt::format("{}\n{}", ayrisim.error().Metin(), kullanimMetni());
    return Cikis{kCikisKomutSatiri};
  }
  Secenekler s = std::move(*ayrisim);

  // The relay is checked first, so an unsafe address is refused even with
  // the version query or installation.
  if (auto r = relayGuvenli(s.relay); !r) {
    hataCikti += fmt::format("uzak-destek: {}\n", r.error().Metin());
    return Cikis{kCikisKomutSatiri};
  }
  if (s.kur && s.kaldir) {
    hataCikti += "--kur ve --kaldir birlikte verilemez\n";
    return Cikis{kCikisKomutSatiri};
  }
  if (!s.takmaAd.empty() && s.takmaAdSil) {
    hataCikti += "--takma-ad ve --takma-ad-sil birlikte verilemez\n";
    return Cikis{kCikisKomutSatiri};
  }
  // Only checked here; the relay client gets the nickname as written.
  if (!s.takmaAd.empty()) {
    auto normal = protokol::TakmaAdNormalize(s.takmaAd);
    if (!normal) {
      hataCikti += fmt::format("geçersiz takma ad (4-20 harf/rakam, boşluk ve işaret yok): {}\n", s.takmaAd);
      return Cikis{kCikisKomutSatiri};
    }
    // A nickname of digits alone could be read out as someone's access code.
    if (!normal->empty() && std::ranges::all_of(*normal, [](char c) { return c >= '0' && c <= '9'; })) {
      hataCikti += fmt::format("geçersiz takma ad (yalnız rakam olamaz, erişim koduyla karışır; en az bir harf "
                               "gerekir): {}\n",
                               s.takmaAd);
      return Cikis{kCikisKomutSatiri};
    }
  }
  if (s.surum) {
    cikti += fmt::format("uzak-destek {}\n", kSurum);
    return Cikis{kCikisTamam};
  }
  return s;
}

}  // namespace ajan
