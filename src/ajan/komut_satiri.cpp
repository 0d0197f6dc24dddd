#include "ajan/komut_satiri.h"

#include "ajan/derleme_sabitleri.h"
#include "ajan/relay_guvenli.h"
#include "protokol/metin_kurallari.h"

namespace ajan {

std::variant<Secenekler, Cikis> komutSatiriniIsle(std::span<const std::string_view> argumanlar,
                                                  std::ostream& cikti, std::ostream& hataCikti) {
  auto ayrisim = secenekleriAyristir(argumanlar);
  if (!ayrisim) {
    if (ayrisim.error().Is(ErrYardim)) {
      hataCikti << kullanimMetni() << std::flush;
      return Cikis{kCikisTamam};
    }
    hataCikti << ayrisim.error().Metin() << '\n' << kullanimMetni() << std::flush;
    return Cikis{kCikisKomutSatiri};
  }
  Secenekler s = std::move(*ayrisim);

  // The relay is checked first, so an unsafe address is refused even with
  // the version query or installation.
  if (auto r = relayGuvenli(s.relay); !r) {
    hataCikti << "uzak-destek: " << r.error().Metin() << '\n' << std::flush;
    return Cikis{kCikisKomutSatiri};
  }
  if (!s.takmaAd.empty() && s.takmaAdSil) {
    hataCikti << "--takma-ad ve --takma-ad-sil birlikte verilemez\n" << std::flush;
    return Cikis{kCikisKomutSatiri};
  }
  // Only checked here; the relay client gets the nickname as written.
  if (!s.takmaAd.empty() && !protokol::TakmaAdNormalize(s.takmaAd)) {
    hataCikti << "geçersiz takma ad (4-20 harf/rakam, boşluk ve işaret yok): " << s.takmaAd << '\n'
              << std::flush;
    return Cikis{kCikisKomutSatiri};
  }
  if (s.surum) {
    cikti << "uzak-destek " << kSurum << '\n' << std::flush;
    return Cikis{kCikisTamam};
  }
  return s;
}

}  // namespace ajan
