#include "gecmis/hata_cumleleri.h"

#include <array>

namespace gecmis {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kCumleler{{
    {"desteklenmiyor", "Bu komut bu ajanda desteklenmiyor."},
    {"komut_onaylanmadi", "Kullanıcı bu komutu onaylamadı."},
    {"kurulum_reddedildi", "Kullanıcı kurulumu reddetti; program kurulmadı."},
    {"gecersiz_parametre", "Komutun parametreleri kurallara uymuyor."},
    {"ekran_alinamadi", "Ekran görüntüsü alınamadı."},
    {"ekran_kilitli", "Ekran kilitli ya da boş (tek renk); görüntü gönderilmedi."},
    {"kodlama_hatasi", "Ekran görüntüsü PNG olarak kodlanamadı."},
    {"ag_tani_kotasi_doldu", "Bu oturumun sınırı doldu: ağ testi hakkı bitti ya da sırada bekleyebilecek komut sayısı aşıldı."},
    {"hedef_yasak", "Hedef yalnız iç ağa ya da bilgisayarın kendisine çıkıyor; ajan oraya bakmaz."},
    {"parametre_gecersiz", "Parametreler geçersiz."},
    {"iptal", "Komut, oturum bittiği için yarıda kaldı."},
}};

}  // namespace

std::optional<std::string_view> HataCumlesi(std::string_view kod) {
  for (const auto& [k, cumle] : kCumleler) {
    if (k == kod) return cumle;
  }
  return std::nullopt;
}

std::span<const std::pair<std::string_view, std::string_view>> HataCumleleri() { return kCumleler; }

}  // namespace gecmis
