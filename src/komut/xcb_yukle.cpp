#include "komut/xcb_yukle.h"

#include "komut/kutuphane_yukle.h"

namespace komut {

temel::Belki<XcbIslevleri> XcbYukle(const XcbAdlari& adlar) {
  XcbIslevleri t;
  const char* soname = adlar.cekirdek;
  void* k = DENE(kutuphaneAc(soname));
#define KOMUT_XCB_BAGLA(ad) DENE_V(simgeBagla(k, soname, #ad, t.ad));
  KOMUT_XCB_CEKIRDEK(KOMUT_XCB_BAGLA)
  soname = adlar.xinerama;
  k = DENE(kutuphaneAc(soname));
  KOMUT_XCB_XINERAMA(KOMUT_XCB_BAGLA)
  soname = adlar.shm;
  k = DENE(kutuphaneAc(soname));
  KOMUT_XCB_SHM(KOMUT_XCB_BAGLA)
#undef KOMUT_XCB_BAGLA
  return t;
}

temel::Belki<const XcbIslevleri*> Xcb() {
  // Never destroyed: a capture thread nobody waits for may still use it while the process exits.
  static const auto* const tablo = new temel::Belki<XcbIslevleri>(XcbYukle());
  if (!*tablo) return temel::Hatali(tablo->error());
  return &**tablo;
}

}  // namespace komut
