#include "ajan/calisan_surum.h"

#include <algorithm>

#include "ajan/derleme_sabitleri.h"
#include "ajan/kurulum.h"
#include "ajan/tek_ornek.h"
#include "anahtar/bosluk.h"
#include "anahtar/dosya.h"

namespace ajan {

namespace {

constexpr mode_t kDosyaModu = 0600;
constexpr std::string_view kGeciciUzanti = ".tmp";
// Named in the last line of the mismatch text when the system cannot tell our path.
constexpr std::string_view kVarsayilanDosya = "uzak-destek";

std::string dosyaYolu(const std::string& anahtarDizini) {
  return anahtar::YolBirlestir(kilitDizini(anahtarDizini), kCalisanSurumDosyasi);
}

std::string buDosya() {
  auto yol = calisanDosyaYolu();
  return yol ? std::move(*yol) : std::string();
}

bool kabukIcinSade(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("/._-+,:@%=").find(c) != std::string_view::npos;
}

}  // namespace

std::string calisanSurumIcerigi(std::string_view surum, std::string_view yol) {
  std::string icerik(surum);
  icerik += '\n';
  icerik += yol;
  icerik += '\n';
  return icerik;
}

void calisanSurumYaz(const std::string& anahtarDizini) {
  (void)anahtar::GeciciUzerindenYaz(dosyaYolu(anahtarDizini), calisanSurumIcerigi(kSurum, buDosya()), kDosyaModu,
                                    kGeciciUzanti);
}

CalisanSurum calisanSurumCoz(std::string_view icerik) {
  while (!icerik.empty() && icerik.back() == '\n') icerik.remove_suffix(1);
  const auto satirSonu = icerik.find('\n');
  CalisanSurum c;
  c.surum = anahtar::BoslukKirp(icerik.substr(0, satirSonu));
  if (satirSonu != std::string_view::npos) c.yol = anahtar::BoslukKirp(icerik.substr(satirSonu + 1));
  return c;
}

CalisanSurum calisanSurumOku(const std::string& anahtarDizini) {
  auto icerik = anahtar::DosyaOku(dosyaYolu(anahtarDizini));
  if (!icerik) return {};
  return calisanSurumCoz(*icerik);
}

std::string kabukKelimesi(std::string_view yol) {
  if (!yol.empty() && std::all_of(yol.begin(), yol.end(), kabukIcinSade)) return std::string(yol);
  std::string alintili = "'";
  for (char c : yol) {
    if (c == '\'') {
      alintili += "'\\''";
    } else {
      alintili += c;
    }
  }
  return alintili + "'";
}

std::string uyusmazlikMetni(const CalisanSurum& calisan, std::string_view buSurum, std::string_view buDosya) {
  if (calisan.surum.empty() || calisan.surum == buSurum) return {};
  std::string metin = "Tervan uzak destek zaten çalışıyor — ama BAŞKA BİR SÜRÜM.\n\nÇalışan sürüm: ";
  metin += calisan.surum;
  metin += "\nŞimdi açtığınız sürüm: ";
  metin += buSurum;
  metin += "\n";
  if (!calisan.yol.empty()) {
    metin += "Çalışan dosya: ";
    metin += calisan.yol;
    metin += "\n";
  }
  metin +=
      "\nBilgisayarınıza kurulmuş eski kopya oturum açılışında kendiliğinden başlıyor ve yeni sürüm onun yerine "
      "geçemiyor.\n\nGüncellemek için yeni dosyayı bir kez şu şekilde çalıştırın:\n";
  // The command the user types, so the path is quoted as a shell needs it.
  metin += buDosya.empty() ? std::string(kVarsayilanDosya) : kabukKelimesi(buDosya);
  metin += " --kur";
  return metin;
}

std::string surumUyusmazligiMetni(const std::string& anahtarDizini) {
  return uyusmazlikMetni(calisanSurumOku(anahtarDizini), kSurum, buDosya());
}

}  // namespace ajan
