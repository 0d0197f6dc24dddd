/*
 * Carries out the installation as a fixed chain of steps and turns the outcome into a summary text
 * and an exit status. The keys are dealt with first, then the executable is copied, because the
 * autostart and menu entries need the path that the copy returns. The first step that fails ends
 * the chain, its error wrapped in a phrase naming the step, and the summary is printed only when
 * the whole chain has succeeded.
 */
#include "ajan/kurulum.h"

#include <cstdio>

#include <fmt/format.h>

#include "ajan/komut_satiri.h"
#include "ajan/secenekler.h"
#include "anahtar/anahtarlik.h"

namespace ajan {

namespace {
constexpr int kCikisBasarisiz = 1;
// Length of the public key's prefix in the summary; substr clamps, so a shorter key is shown
// whole.
constexpr std::size_t kParmakIziBoyu = 12;
}  // namespace

std::string kurulumOzeti(std::string_view kurulanYol, bool kurumsal, std::string_view pubkey,
                         OtomatikBaslat otomatik) {
  std::string s = "Kurulum tamamlandı.\n";
  s += fmt::format("  Kurulan konum : {}\n", kurulanYol);
  s += kurumsal ? "  Ad alanı      : kurumsal (kurulum anahtarı kaydedildi)\n"
                : "  Ad alanı      : bireysel (kurulum anahtarı girilmedi)\n";
  s += fmt::format("  Parmak izi    : {} …\n", pubkey.substr(0, kParmakIziBoyu));
  s += "\n";
  if (otomatik == OtomatikBaslat::Acik) {
    s += "  Otomatik başlatma: AÇIK — uygulama her oturum açılışında arka planda başlar.\n";
    s += "Uzak destek istemcisi bir sonraki oturum açılışında otomatik başlar.\n";
  } else {
    s += "  Otomatik başlatma: kapalı (açmak için --kur --otomatik-baslat)\n";
    s += "Destek almanız gerektiğinde uygulamayı çalıştırın; erişim kodu penceresi açılır.\n";
  }
  s += "Uygulamalar menüsünde: Uzak Destek\n";
  s += "Şimdi başlatmak için uygulamayı yeniden çalıştırın.\n";
  return s;
}

temel::Belki<void> kurulumuTamamla(const std::string& anahtarDizini, const std::string& anahtarDosya,
                                   OtomatikBaslat otomatik) {
  auto anahtarlik = anahtar::Yukle(anahtarDizini);
  if (!anahtarlik) return temel::Sarf(std::move(anahtarlik).error(), "anahtar hazırlanamadı");

  // With no file named, the key is asked for at the prompt. A blank line there is a valid empty
  // key, whereas input that ends before anything is read stops the installation.
  auto kurulumAnahtari = anahtarDosya.empty() ? stdinAnahtar() : dosyadanAnahtar(anahtarDosya);
  if (!kurulumAnahtari) return temel::Sarf(std::move(kurulumAnahtari).error(), "kurulum anahtarı alınamadı");

  auto ozet = (*anahtarlik)->KurulumAnahtariKaydet(*kurulumAnahtari);
  if (!ozet) return temel::Sarf(std::move(ozet).error(), "kurulum anahtarı kaydedilemedi");

  auto kurulanYol = kurKopyala();
  if (!kurulanYol) return temel::Sarf(std::move(kurulanYol).error(), "kurulum kopyalanamadı");

  // Installing again without autostart removes the entry of an earlier installation, so the result
  // follows the latest options.
  if (otomatik == OtomatikBaslat::Acik) {
    if (auto r = otomatikBaslatYaz(*kurulanYol); !r) {
      return temel::Sarf(std::move(r).error(), "otomatik başlatma kurulamadı");
    }
  } else if (auto r = otomatikBaslatSil(); !r) {
    return temel::Sarf(std::move(r).error(), "eski otomatik başlatma kaydı silinemedi");
  }

  // A launcher needs an absolute path; the copy lies where a relative home
  // names it from here.
  if (auto r = menuYaz(mutlakYol(*kurulanYol)); !r) {
    return temel::Sarf(std::move(r).error(), "uygulama menüsü kurulamadı");
  }

  // An empty result from KurulumAnahtariKaydet is reported as "bireysel", a non-empty one as
  // "kurumsal".
  const std::string metin = kurulumOzeti(*kurulanYol, !ozet->empty(), (*anahtarlik)->Pubkey(), otomatik);
  std::fwrite(metin.data(), 1, metin.size(), stdout);
  std::fflush(stdout);
  return {};
}

int kurulumModu(const temel::Gunlukcu& gunlukcu, const std::string& anahtarDizini, const Secenekler& secenekler) {
  const auto otomatik = secenekler.otomatikBaslat ? OtomatikBaslat::Acik : OtomatikBaslat::Kapali;
  if (auto r = kurulumuTamamla(anahtarDizini, secenekler.anahtarDosya, otomatik); !r) {
    gunlukcu.Hatali("kurulum başarısız", {{"hata", r.error()}});
    return kCikisBasarisiz;
  }
  return kCikisTamam;
}

}  // namespace ajan
