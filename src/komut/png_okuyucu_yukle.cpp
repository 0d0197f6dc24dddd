#include "komut/png_okuyucu_yukle.h"

#include "komut/kutuphane_yukle.h"

namespace komut {

temel::Belki<PngOkuyucuIslevleri> PngOkuyucuYukle(const char* soname) {
  PngOkuyucuIslevleri t;
  void* k = DENE(kutuphaneAc(soname));
#define KOMUT_PNG_BAGLA(ad) DENE_V(simgeBagla(k, soname, #ad, t.ad));
  KOMUT_PNG_ISLEVLERI(KOMUT_PNG_BAGLA)
#undef KOMUT_PNG_BAGLA
  return t;
}

temel::Belki<const PngOkuyucuIslevleri*> PngOkuyucu() {
  // Never destroyed: a capture thread nobody waits for may still use it while the process exits.
  static const auto* const tablo = new temel::Belki<PngOkuyucuIslevleri>(PngOkuyucuYukle());
  if (!*tablo) return temel::Hatali(tablo->error());
  return &**tablo;
}

}  // namespace komut
