#include "baglanti/soru_temposu.h"

#include <algorithm>

namespace baglanti {

SoruTemposu::Once SoruTemposu::SormadanOnce(Saat::time_point simdi) const {
  if (simdi < susmaSonu_) return {.susturuldu = true};
  return {.bekle = std::max(Saat::duration::zero(), sonrakiSoru_ - simdi)};
}

bool SoruTemposu::SorduktanSonra(bool kabul, std::string_view neden, Saat::time_point simdi) {
  if (kabul) {
    artArdaRet_ = 0;
    sonrakiSoru_ = {};
    return false;
  }
  if (neden == "kullanici" || neden == "zaman_asimi" || neden == "gosterilemedi") sonrakiSoru_ = simdi + kSoruArasi;
  if (neden != "kullanici" && neden != "zaman_asimi") return false;
  if (++artArdaRet_ < kArtArdaRet) return false;
  artArdaRet_ = 0;
  susmaSonu_ = simdi + kSusmaSuresi;
  return true;
}

}  // namespace baglanti
