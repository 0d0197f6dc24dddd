// The catalog's commands that do not run on Linux: each answers "desteklenmiyor".
#include "komut/yurutucu.h"

namespace komut {

namespace {

protokol::Sonuc desteklenmiyor(const protokol::Komut& komut) { return hata(temel(komut), "desteklenmiyor"); }

}  // namespace

protokol::Sonuc Yurutucu::outlook(const protokol::Komut& komut) { return desteklenmiyor(komut); }
protokol::Sonuc Yurutucu::programKur(const protokol::Komut& komut) { return desteklenmiyor(komut); }
protokol::Sonuc Yurutucu::agSurucuEsle(const protokol::Komut& komut) { return desteklenmiyor(komut); }
protokol::Sonuc Yurutucu::kuruluProgramlar(const protokol::Komut& komut) { return desteklenmiyor(komut); }
protokol::Sonuc Yurutucu::yaziciListesi(const protokol::Komut& komut) { return desteklenmiyor(komut); }
protokol::Sonuc Yurutucu::diskDurumu(const protokol::Komut& komut) { return desteklenmiyor(komut); }
protokol::Sonuc Yurutucu::bekleyenYenidenBaslatma(const protokol::Komut& komut) { return desteklenmiyor(komut); }
protokol::Sonuc Yurutucu::kaynakKullanimi(const protokol::Komut& komut) { return desteklenmiyor(komut); }
protokol::Sonuc Yurutucu::olayGunluguOzeti(const protokol::Komut& komut) { return desteklenmiyor(komut); }
protokol::Sonuc Yurutucu::postaIstemciTani(const protokol::Komut& komut) { return desteklenmiyor(komut); }
protokol::Sonuc Yurutucu::proxyHostsTani(const protokol::Komut& komut) { return desteklenmiyor(komut); }
protokol::Sonuc Yurutucu::vpnDurumu(const protokol::Komut& komut) { return desteklenmiyor(komut); }

}  // namespace komut
