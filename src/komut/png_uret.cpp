#include "komut/ekran_isleme.h"

namespace komut {

temel::Belki<Png> PngUret(const Goruntu* goruntu, int hedef) {
  if (goruntu == nullptr) return temel::Hatali("komut: görüntü nil");
  for (;;) {
    // Every pass starts again from the capture, never from a smaller result.
    Png png;
    if (olceklenir(*goruntu, hedef)) {
      const Goruntu kucuk = olcekle(*goruntu, hedef);
      png.Bayt = DENE(pngKodla(kucuk));
      png.Genislik = kucuk.Genislik();
      png.Yukseklik = kucuk.Yukseklik();
    } else {
      png.Bayt = DENE(pngKodla(*goruntu));
      png.Genislik = goruntu->Genislik();
      png.Yukseklik = goruntu->Yukseklik();
    }
    if (png.Bayt.size() <= kBoyutButcesi || png.Genislik <= kEnKucukGenislik) return png;
    hedef = std::max(kEnKucukGenislik, static_cast<int>(png.Genislik * kKucultmeOrani));
  }
}

}  // namespace komut
