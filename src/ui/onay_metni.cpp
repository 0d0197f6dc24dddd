/*
 * Builds the text of the consent question. OnayMetni is where the pieces meet: it takes one
 * description per command from IslemAciklamasi and the time line from YanitSuresiSatiri, lays that
 * part out, and only then measures it to decide how many lines the operator's message may fill.
 * YerelBitis yields a clock time of the kind that the time line prints. Nothing is kept between
 * calls.
 */
#include "ui/onay_metni.h"

#include <fmt/format.h>
#include <time.h>

#include <algorithm>

#include "protokol/komut_katalogu.h"

namespace ui {

namespace {

// Line feeds plus one, so an empty text still counts as one line.
std::size_t satirSayisi(std::string_view metin) { return static_cast<std::size_t>(std::ranges::count(metin, '\n')) + 1; }

std::string ekranCumlesi(int ekranSayisi) {
  if (ekranSayisi <= 0) return "bu bilgisayarın ekran sayısı öğrenilemedi";
  if (ekranSayisi == 1) return "bu bilgisayarda 1 ekran var";
  return fmt::format("bu bilgisayarda {} ekran var", ekranSayisi);
}

}  // namespace

std::string IslemAciklamasi(std::string_view komut, int ekranSayisi) {
  // These four are matched before the catalog is asked, so the wording here wins over the
  // catalog's description.
  if (komut == "ekran_goruntusu")
    return "Ekran görüntüsü: görevli ana ekranın ya da bütün ekranların görüntüsünü isteyebilir (" +
           ekranCumlesi(ekranSayisi) + ")";
  if (komut == "sistem_bilgisi")
    return "Sistem bilgisi: bilgisayarın adı, kullanıcı adınız, işletim sistemi ve sürümü, disk doluluğu, "
           "açık kalma süresi";
  if (komut == "ag_tani")
    return "Ağ bağlantı tanısı: görevlinin seçtiği tek bir adres ve port için DNS ve TCP denemesinin sonucu";
  if (komut == "web_erisim_tani")
    return "Web erişim tanısı: görevlinin seçtiği site, bu bilgisayarın yerel ağ adresi, varsayılan "
           "tarayıcınızın adı; adres çözümü, bağlantı, sertifika ve saat kontrolünün sonucu";
  if (auto aciklama = protokol::KomutAciklamasi(komut)) return std::string(*aciklama);
  // The empty string is the signal for an unknown name; OnayMetni tests for it and shows
  // kTanimsizIslem instead.
  return {};
}

std::string_view SaatEki(int saniye) {
  // The last word read aloud decides: the units digit, else the tens, else "sıfır".
  static constexpr std::string_view birler[10] = {"", "'e", "'ye", "'e", "'e", "'e", "'ya", "'ye", "'e", "'a"};
  static constexpr std::string_view onlar[6] = {"'a", "'a", "'ye", "'a", "'a", "'ye"};
  // Keeps both table indexes in range; a leap second (tm_sec 60) is treated as 59.
  saniye = std::clamp(saniye, 0, 59);
  // For 46 the units digit 6 gives "'ya"; for 30 it is 0, so the tens digit 3 picks "'a" from the
  // other table.
  if (saniye % 10 != 0) return birler[saniye % 10];
  return onlar[saniye / 10];  // 00 sıfır, 10 on, 20 yirmi, 30 otuz, 40 kırk, 50 elli
}

std::string YanitSuresiSatiri(std::chrono::seconds sure, Saat bitis) {
  return fmt::format(
      "Yanıt için {} saniyeniz var ({:02}:{:02}:{:02}{} kadar); yanıt vermezseniz istek reddedilmiş sayılır.",
      sure.count(), bitis.saat, bitis.dakika, bitis.saniye, SaatEki(bitis.saniye));
}

Saat YerelBitis(std::chrono::system_clock::time_point simdi, std::chrono::seconds sure) {
  // The duration is added before the conversion to local time, so a deadline past midnight or a
  // clock change comes out right.
  const time_t t = std::chrono::system_clock::to_time_t(simdi + sure);
  struct tm yerel {};
  if (localtime_r(&t, &yerel) == nullptr) return {};
  return {yerel.tm_hour, yerel.tm_min, yerel.tm_sec};
}

std::string OnayMetni(std::string_view operatorMetni, const std::vector<std::string>& komutlar,
                      bool (*calisir)(std::string_view komut), const OnayDurumu& durum) {
  std::string liste(kIstenenIslemler);
  for (const auto& komut : komutlar) {
    std::string satir(kIslemImi);
    const std::string aciklama = IslemAciklamasi(komut, durum.ekranSayisi);
    satir += aciklama.empty() ? std::string(kTanimsizIslem) : aciklama;
    // A null `calisir` means no line is marked, and an unknown name is never passed to it.
    if (calisir && !aciklama.empty() && !calisir(komut)) satir += kYapilamazImi;
    liste += '\n';
    liste += satir;
  }
  liste += "\n\n";
  if (durum.oturumAcik) {
    liste += kOturumBitecek;
    liste += '\n';
  }
  liste += YanitSuresiSatiri(durum.sure, durum.bitis);
  // The agent's part is never cut: a request's five commands fit with room to spare.
  liste = DiyalogMetni(liste, kOnayAzamiSatir, kOnaySatirGenisligi);

  // The 2 stands for the blank line and the label added below. The comparison comes first because
  // the subtraction is unsigned and would wrap to a huge limit. A 25-line list leaves 34 - 25 - 2
  // = 7 lines; a 10-line list leaves 22, which the clamp lowers to 12; a 33-line list gives 0,
  // raised to 3.
  const std::size_t kalan = kOnayAzamiSatir > satirSayisi(liste) + 2 ? kOnayAzamiSatir - satirSayisi(liste) - 2 : 0;
  const std::size_t operatorSiniri = std::clamp(kalan, kOperatorEnAzSatir, kOperatorSatirSiniri);
  std::string metin = std::move(liste);
  metin += "\n\n";
  metin += kOperatorEtiketi;
  metin += '\n';
  metin += DiyalogMetni(operatorMetni, operatorSiniri, kOnaySatirGenisligi);
  return metin;
}

}  // namespace ui
