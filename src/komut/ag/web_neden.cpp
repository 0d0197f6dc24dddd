#include "komut/ag/web_neden.h"

namespace komut {

namespace {

constexpr std::int64_t kBirGunSn = 86400;

}  // namespace

std::string_view nedenBul(const WebBulgulari& b) {
  const int d = b.HttpDurum;
  const bool buyukSapma = b.SaatSapmaSn > kBirGunSn || b.SaatSapmaSn < -kBirGunSn;
  if (d == 503) return "sunucu_bakim";
  if (d >= 500) return "sunucu_hatasi";
  if (b.Gecerli && d >= 1 && d <= 399) return "erisilebilir";
  if (b.Gecerli && (d == 401 || d == 403)) return "yetki_gerekli";
  if (b.YaprakVar && !b.Gecerli) {
    if (buyukSapma) return "saat_yanlis";
    if (b.SuresiDolmus) return "sertifika_suresi_dolmus";
    if (!b.AdEslesir) return "sertifika_yanlis";
    return "sertifika_gecersiz";
  }
  if (d >= 1) return "erisilebilir";
  return "bilinmiyor";
}

std::string webOzet(std::string_view neden, std::string_view yerelIp, std::string_view tarayici) {
  std::string ozet = "web erişim tanısı: ";
  ozet += neden;
  if (!yerelIp.empty()) {
    ozet += " · ip ";
    ozet += yerelIp;
  }
  if (!tarayici.empty()) {
    ozet += " · tarayıcı ";
    ozet += tarayici;
  }
  return ozet;
}

}  // namespace komut
