// The pace of consent questions, so that a relay cannot use them to harass
// the user: after a question that was refused, timed out or could not be
// shown, the next one waits `kSoruArasi`; after `kArtArdaRet` refused or
// timed-out questions in a row, requests are answered "gosterilemedi"
// without a dialog for `kSusmaSuresi`. An accepted question starts afresh.
// Only questions that were put to the user count; a request answered at once
// (another question open, the pause of a mute) moves nothing.
#pragma once

#include <chrono>
#include <string_view>

namespace baglanti {

inline constexpr std::chrono::seconds kSoruArasi{2};
inline constexpr int kArtArdaRet = 5;
inline constexpr std::chrono::seconds kSusmaSuresi{60};

class SoruTemposu {
 public:
  using Saat = std::chrono::steady_clock;

  // Before a question at `simdi`: whether requests are muted now, and else
  // how long the question waits first (zero: none).
  struct Once {
    bool susturuldu = false;
    Saat::duration bekle{};
  };
  Once SormadanOnce(Saat::time_point simdi) const;

  // After a question ended at `simdi`: accepted, or refused with the
  // decision's reason. True when this end starts a mute.
  bool SorduktanSonra(bool kabul, std::string_view neden, Saat::time_point simdi);

 private:
  Saat::time_point sonrakiSoru_{};
  Saat::time_point susmaSonu_{};
  int artArdaRet_ = 0;
};

}  // namespace baglanti
