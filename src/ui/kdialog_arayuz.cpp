#include "ui/kdialog_arayuz.h"

#include <utility>

#include "ui/kdialog_metni.h"
#include "ui/kdialog_oturum.h"
#include "ui/metin_duzeni.h"
#include "ui/onay_metni.h"
#include "ui/surec.h"
#include "ui/zenity_arayuz.h"

namespace ui {

namespace ic {

namespace {

// kdialog's option parser reports a word it rejects on a line of its own
// beginning with the program's name, and ends with status 1.
bool sozcukReddedildi(std::string_view hata) {
  constexpr std::string_view kOnek = "kdialog: ";
  for (std::size_t bas = 0; bas < hata.size();) {
    const std::size_t son = std::min(hata.find('\n', bas), hata.size());
    if (hata.substr(bas, son - bas).starts_with(kOnek)) return true;
    bas = son + 1;
  }
  return false;
}

// Qt's own words when its X connection breaks; it then exits with status 1.
bool qtEkraniKaybetti(std::string_view hata) {
  return hata.find("X11 connection broke") != std::string_view::npos ||
         hata.find("could not connect to display") != std::string_view::npos;
}

}  // namespace

boost::asio::awaitable<temel::Belki<KdialogYaniti>> KdialogYanitiOku(const HamBitis& bitis) {
  const int kod = CikisKodu(bitis.HamDurum);
  if (sozcukReddedildi(bitis.Hata)) co_return temel::Hatali(Basarisizlik(bitis.HamDurum, bitis.Hata));
  switch (kod) {
    case 0:
      co_return KdialogYaniti::Birinci;
    case 1:
      if (qtEkraniKaybetti(bitis.Hata) || co_await EkranKaybi(bitis.HamDurum, bitis.Hata)) {
        co_return temel::Hatali(EkranHatasi(bitis.Hata));
      }
      co_return KdialogYaniti::Ikinci;
    case 2:
      co_return KdialogYaniti::Kapandi;
    default:
      co_return temel::Hatali(Basarisizlik(bitis.HamDurum, bitis.Hata));
  }
}

std::vector<std::string> KdialogBildiriArgumanlari(std::string_view baslik, std::string_view metin,
                                                   std::string_view dugme) {
  return {"--title=" + std::string(baslik), "--msgbox=" + KdialogMetni(metin),
          "--ok-label=" + std::string(dugme)};
}

}  // namespace ic

namespace {

// A question of two buttons: `birinci` first, with the focus, `ikinci` second.
std::vector<std::string> soruArgumanlari(std::string_view metin, std::string_view birinci,
                                         std::string_view ikinci) {
  return {"--title=" + std::string(kBaslik), "--yesno=" + KdialogMetni(metin),
          "--yes-label=" + std::string(birinci), "--no-label=" + std::string(ikinci)};
}

}  // namespace

KdialogArayuz::KdialogArayuz(std::string program) : program_(std::move(program)) {}

bool KdialogArayuz::Kullanilabilir() { return !ic::CalistirilabilirBul(program_).empty(); }

boost::asio::awaitable<temel::Belki<SoruYaniti>> KdialogArayuz::Soru(temel::BaglamPtr baglam, std::string metin,
                                                                     std::string red, std::string kabul,
                                                                     std::size_t azamiSatir,
                                                                     std::size_t genislik) {
  auto bitis = co_await ic::DiyalogSureci(
      std::move(baglam), program_, soruArgumanlari(DiyalogMetni(metin, azamiSatir, genislik), red, kabul));
  if (!bitis) co_return temel::Hatali(std::move(bitis).error());
  const auto yanit = co_await ic::KdialogYanitiOku(*bitis);
  if (!yanit) co_return temel::Hatali(yanit.error());
  co_return *yanit == ic::KdialogYaniti::Ikinci ? SoruYaniti::Kabul : SoruYaniti::Red;
}

boost::asio::awaitable<OnaySonucu> KdialogArayuz::Onay(temel::BaglamPtr baglam, std::string metin) {
  co_return co_await Sor(std::move(baglam), std::move(metin), std::string(kKabulEt), std::string(kReddet));
}

boost::asio::awaitable<OnaySonucu> KdialogArayuz::Sor(temel::BaglamPtr baglam, std::string metin, std::string evet,
                                                      std::string hayir) {
  // Laid out like OnayMetni's text, which therefore passes unchanged.
  const auto yanit = co_await Soru(std::move(baglam), std::move(metin), std::move(hayir), std::move(evet),
                                   kOnayAzamiSatir, kOnaySatirGenisligi);
  if (yanit && *yanit == SoruYaniti::Kabul) co_return OnayKabul;
  if (!yanit && yanit.error().Is(temel::ErrSureDoldu)) co_return OnayZamanAsimi;
  if (yanit) co_return OnayRed;
  co_return OnayGosterilemedi;
}

boost::asio::awaitable<temel::Belki<KodSonucu>> KdialogArayuz::KodGoster(temel::BaglamPtr baglam,
                                                                         std::string metin) {
  auto bitis = co_await ic::DiyalogSureci(
      std::move(baglam), program_, soruArgumanlari(DiyalogMetni(KodPenceresiMetni(metin)), kKapat, kYeniKodUret));
  if (!bitis) {
    // The end of the window's context closes it without a choice; that is no failure.
    if (bitis.error().Is(temel::ErrIptal) || bitis.error().Is(temel::ErrSureDoldu)) co_return KodSecimYok;
    co_return temel::Hatali(std::move(bitis).error());
  }
  const auto yanit = co_await ic::KdialogYanitiOku(*bitis);
  if (!yanit) co_return temel::Hatali(yanit.error());
  switch (*yanit) {
    case ic::KdialogYaniti::Birinci:
      co_return KodKapat;
    case ic::KdialogYaniti::Ikinci:
      co_return KodYeni;
    case ic::KdialogYaniti::Kapandi:
      break;
  }
  co_return KodSecimYok;
}

boost::asio::awaitable<temel::Belki<>> KdialogArayuz::Bildiri(temel::BaglamPtr baglam, std::string metin,
                                                              std::string dugme) {
  auto bitis = co_await ic::DiyalogSureci(std::move(baglam), program_,
                                          ic::KdialogBildiriArgumanlari(kBaslik, DiyalogMetni(metin), dugme));
  if (!bitis) co_return temel::Hatali(std::move(bitis).error());
  const auto yanit = co_await ic::KdialogYanitiOku(*bitis);
  if (!yanit) co_return temel::Hatali(yanit.error());
  co_return temel::Belki<>{};
}

boost::asio::awaitable<temel::Belki<>> KdialogArayuz::Bildir(temel::BaglamPtr baglam, std::string metin) {
  auto sonuc = co_await Bildiri(std::move(baglam), std::move(metin), std::string(kTamam));
  // Closed by the agent when its time is up: that is how this notice ends.
  if (!sonuc && !sonuc.error().Is(temel::ErrIptal) && !sonuc.error().Is(temel::ErrSureDoldu))
    co_return temel::Hatali(std::move(sonuc).error());
  co_return temel::Belki<>{};
}

boost::asio::awaitable<temel::Belki<>> KdialogArayuz::Bilgi(std::string metin) {
  return Bildiri(nullptr, std::move(metin), std::string(kTamam));
}

boost::asio::awaitable<temel::Belki<std::shared_ptr<OturumPenceresi>>> KdialogArayuz::OturumAc(
    std::string baslik) {
  if (baslik.empty()) baslik = kBaslik;
  auto pencere = co_await KdialogOturum::Ac(program_, std::move(baslik), std::string(kOturumAcikMetni));
  if (!pencere) co_return temel::Hatali(std::move(pencere).error());
  co_return std::shared_ptr<OturumPenceresi>(std::move(*pencere));
}

}  // namespace ui
