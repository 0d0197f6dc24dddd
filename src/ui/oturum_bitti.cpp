/*
 * Words the notice shown when a session ends, and the renewal question. OturumBittiMetni picks a
 * sentence for the reason and joins it with the duration from SureMetni and the summary from
 * GonderimOzeti, which turns the per-command counts into a phrase through the kGidenler table. The
 * functions depend on their arguments and the constants alone.
 */
#include "ui/oturum_bitti.h"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace ui {

namespace {

// The commands that send something, in the catalog's order, and what they send.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kGidenler{{
    {"ekran_goruntusu", "ekran görüntüsü"},
    {"sistem_bilgisi", "sistem bilgisi"},
    {"ag_tani", "ağ tanısı"},
    {"web_erisim_tani", "web erişim tanısı"},
}};

constexpr std::string_view kAyrintilar = "Ayrıntılar: uzak-destek --gecmis";

}  // namespace

std::string SureMetni(std::chrono::seconds sure) {
  // A negative duration is shown as 0 seconds.
  const auto n = sure.count() < 0 ? 0 : sure.count();
  // 252 seconds split into 0, 4 and 12 and read "4 dakika 12 saniye"; 3785 split into 1, 3 and 5
  // and read "1 saat 3 dakika", since seconds are dropped once there is an hour.
  const auto saat = n / 3600, dakika = n % 3600 / 60, saniye = n % 60;
  if (saat > 0) return dakika > 0 ? fmt::format("{} saat {} dakika", saat, dakika) : fmt::format("{} saat", saat);
  if (dakika > 0) return saniye > 0 ? fmt::format("{} dakika {} saniye", dakika, saniye) : fmt::format("{} dakika", dakika);
  return fmt::format("{} saniye", saniye);
}

std::string GonderimOzeti(const GonderimSayimi& sayim) {
  if (sayim.komut == 0) return fmt::format("Hiçbir komut çalışmadı. {}", kAyrintilar);
  std::string liste;
  // Walking the table rather than the map keeps the table's order; the map would put "ag_tani"
  // first.
  for (const auto& [ad, ne] : kGidenler) {
    auto it = sayim.gonderilen.find(ad);
    // A count of zero is treated like a missing entry, so "0 ..." is never listed.
    if (it == sayim.gonderilen.end() || it->second == 0) continue;
    if (!liste.empty()) liste += ", ";
    liste += fmt::format("{} {}", it->second, ne);
  }
  if (liste.empty()) return fmt::format("{} komut çalıştı; hiçbir bilgi gönderilmedi. {}", sayim.komut, kAyrintilar);
  return fmt::format("{} komut çalıştı; {} gönderildi. {}", sayim.komut, liste, kAyrintilar);
}

std::string OturumBittiMetni(BitisNedeni neden, std::chrono::seconds sure, const GonderimSayimi& sayim) {
  // Stays empty unless a case sets it, so a new BitisNedeni value needs its own case here.
  std::string_view nedenMetni;
  switch (neden) {
    case BitisNedeni::Operator:
      nedenMetni = "Destek görevlisi destek oturumunu kapattı.";
      break;
    case BitisNedeni::YeniIstek:
      nedenMetni = "Destek oturumu, kabul ettiğiniz yeni istekle sona erdi.";
      break;
    case BitisNedeni::Baglanti:
      nedenMetni = "Destek oturumu, bağlantı koptuğu için sona erdi.";
      break;
  }
  return fmt::format("{}\n\nOturum {} sürdü.\n{}", nedenMetni, SureMetni(sure), GonderimOzeti(sayim));
}

std::string YenilemeSorusu(int dakika) {
  return fmt::format("Destek oturumu {} dakikadır açık. Sürdürülsün mü?", dakika);
}

}  // namespace ui
