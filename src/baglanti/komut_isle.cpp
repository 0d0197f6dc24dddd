// One command of a session: the gate between the relay and the executor.
// Only a command of the active session whose name the user accepted runs;
// an installation needs a second consent; the results go back whole, in the
// order the commands finish, unless the session ended meanwhile.
#include "baglanti/komut_isle.h"

#include <fmt/format.h>

#include <cstdint>
#include <utility>

#include "baglanti/istemci.h"
#include "baglanti/websocket.h"
#include "komut/platform_komutlari.h"
#include "komut/yurutucu.h"
#include "protokol/komut_katalogu.h"
#include "protokol/mesaj.h"
#include "ui/arayuz.h"
#include "ui/oturum_durumu.h"

namespace baglanti {

namespace asio = boost::asio;
using temel::BaglamPtr;

std::string programKurAdi(const protokol::json::Nesne& parametreler) {
  auto it = parametreler.find("paket");
  if (it != parametreler.end()) {
    if (const auto* anahtar = std::get_if<std::string>(&it->second.v)) {
      if (const auto* paket = protokol::PaketBul(*anahtar); paket && !paket->Ad.empty()) return std::string(paket->Ad);
    }
  }
  return "Program";
}

std::string kurulumSorusu(const std::string& ad) {
  return fmt::format(
      "Uzak destek isteği\n\n{} programı bilgisayarınıza kurulacak (Tervan onaylı katalogdan, sizin hesabınıza).\n\n"
      "Kurulumu onaylıyor musunuz?",
      ad);
}

namespace {

protokol::Sonuc ret(const protokol::Komut& komut, std::string hata) {
  protokol::Sonuc s;
  s.OturumID = komut.OturumID;
  s.KomutID = komut.KomutID;
  s.Ok = false;
  s.Hata = std::move(hata);
  return s;
}

// Stands for a result the executor made but packing refused: its place
// (display number and count, when they are valid) with "kodlama_hatasi".
protokol::Sonuc paketlenemedi(const protokol::Sonuc& sonuc) {
  protokol::Sonuc s;
  s.OturumID = sonuc.OturumID;
  s.KomutID = sonuc.KomutID;
  s.Ok = false;
  s.Hata = "kodlama_hatasi";
  s.EkranNo = sonuc.EkranNo;
  s.EkranSayisi = sonuc.EkranSayisi;
  if (!s.Dogrula()) s.EkranNo = s.EkranSayisi = 0;
  return s;
}

}  // namespace

asio::awaitable<void> Istemci::komutIsle(BaglamPtr baglam, std::shared_ptr<WebSocket> ws, protokol::Komut komut) {
  bool onayli = false;
  std::string aktif;
  std::shared_ptr<komut::Yurutucu> yurutucuSu;
  std::shared_ptr<ui::OturumPenceresi> pencere;
  std::shared_ptr<YazmaKilidi> sira;
  std::shared_ptr<OturumSayaci> gonderim;
  BaglamPtr calismaBaglami;
  {
    std::lock_guard k(kilit);
    onayli = oturumKomutlar.contains(komut.Komut);
    aktif = aktifOturum;
    yurutucuSu = yurutucu;
    pencere = oturumPencere;
    sira = oturumSirasi;
    gonderim = oturumSayac;
    calismaBaglami = oturumCtx;
  }

  if (!yurutucuSu || aktif != komut.OturumID) {
    log->Uyari("aktif olmayan oturuma komut yok sayıldı", {{"oturum", komut.OturumID}});
    co_return;
  }
  if (yap.Gozlemci) yap.Gozlemci->KomutGeldi(komut);
  if (!onayli) {
    log->Uyari("onaylanmamış komut reddedildi", {{"oturum", komut.OturumID}, {"komut", komut.Komut}});
    auto g = co_await yaz(baglam, *ws, ret(komut, "komut_onaylanmadi"));
    if (!g) log->Hatali("ret sonucu gönderilemedi", {{"hata", g.error()}, {"komut", komut.Komut}});
    co_return;
  }

  const std::string oturumID = komut.OturumID;
  const std::string ad = komut.Komut;
  auto gecSonuc = [&] { log->Bilgi("oturum kapandı, geç sonuç gönderilmedi", {{"oturum", oturumID}, {"komut", ad}}); };

  // Two of a session's commands at a time, the others in arrival order (the
  // place is asked for before this task first suspends; the message loop
  // refused this one had the line been full). A waiting command holds
  // nothing but its parsed message, and leaves the line when the session
  // ends, counted in the session end's one line.
  tasanSira = nullptr;
  auto yer = co_await sira->Al(calismaBaglami);
  if (!yer) co_return;
  Calisan sayac(*this);

  // An installation that this platform cannot carry out is not put to the user:
  // the executor's "desteklenmiyor" goes back at once.
  if (komut.Komut == "program_kur" && komut::KurulumYapilabilir() && yap.Arayuz && yap.Arayuz->Kullanilabilir()) {
    const std::string paket = programKurAdi(komut.Parametreler);
    auto [soruBaglami, soruIptali] = temel::ZamanAsimiIle(calismaBaglami, kurulumZamanAsimi);
    const ui::OnaySonucu cevap = co_await yap.Arayuz->Onay(soruBaglami, kurulumSorusu(paket));
    soruIptali();
    if (cevap != ui::OnayKabul) {
      log->Bilgi("kurulum reddedildi/onaylanmadı",
                 {{"oturum", komut.OturumID}, {"paket", paket}, {"karar", static_cast<int>(cevap)}});
      auto g = co_await yaz(baglam, *ws, ret(komut, "kurulum_reddedildi"), calismaBaglami);
      if (!g && g.error().Is(ErrOturumBitti)) {
        gecSonuc();
      } else if (!g) {
        log->Hatali("ret sonucu gönderilemedi", {{"hata", g.error()}, {"komut", komut.Komut}});
      }
      co_return;
    }
  }

  // The window names what runs and on what; a command this computer does not run shows nothing.
  if (pencere && komut::BuPlatformdaCalisir(komut.Komut)) {
    if (auto metin = ui::KomutDurumu(komut.Komut, komut.Parametreler, sonEkranSayisi))
      (void)co_await pencere->Durum(std::move(*metin));
  }

  std::vector<protokol::Sonuc> sonuclar = co_await yurutucuSu->Yurut(calismaBaglami, std::move(komut));

  std::size_t giden = 0;
  for (const auto& sonuc : sonuclar) {
    // Each result is weighed against the session when its turn to be written
    // comes: once the session has ended nothing of it goes out.
    auto g = co_await yaz(baglam, *ws, sonuc, calismaBaglami);
    if (!g && !g.error().Is(ErrOturumBitti) && !sonuc.Dogrula()) {
      // A result that cannot be packed is not lost in silence: its failure goes instead.
      log->Hatali("sonuç paketlenemedi", {{"hata", g.error()}, {"komut", ad}});
      g = co_await yaz(baglam, *ws, paketlenemedi(sonuc), calismaBaglami);
    }
    if (!g && g.error().Is(ErrOturumBitti)) {
      gecSonuc();
      co_return;
    }
    if (!g) {
      log->Hatali("sonuç gönderilemedi", {{"hata", g.error()}, {"komut", ad}});
      co_return;
    }
    if (sonuc.Ok) ++giden;
  }
  if (gonderim) gonderim->Ekle(ad, giden);

  // The window no longer names a command that has finished: with none left
  // running or waiting, it says the session is open and how to end it.
  sayac.Bitir();
  yer->Birak();
  if (pencere && sira->Tutan() == 0 && sira->Bekleyenler() == 0 && !calismaBaglami->Bitti()) {
    (void)co_await pencere->Durum(std::string(kOturumAcikKesMetni));
  }
}

BaglamPtr Istemci::siraDolu(const protokol::Komut& komut) {
  BaglamPtr oturumBaglami;
  std::shared_ptr<YazmaKilidi> sira;
  {
    std::lock_guard k(kilit);
    if (!yurutucu || aktifOturum != komut.OturumID || !oturumKomutlar.contains(komut.Komut)) return nullptr;
    sira = oturumSirasi;
    oturumBaglami = oturumCtx;
  }
  if (sira->Tutan() < kAyniAndaKomut || sira->Bekleyenler() < kEnCokBekleyenKomut) return nullptr;
  if (tasanSira != sira) {
    tasanSira = sira;
    log->Uyari("bekleyen komut sınırı doldu, yeni komutlar reddediliyor",
               {{"oturum", komut.OturumID},
                {"komut", komut.Komut},
                {"bekleyen", static_cast<std::int64_t>(kEnCokBekleyenKomut)}});
  }
  return oturumBaglami;
}

asio::awaitable<void> Istemci::siraDoluReddet(BaglamPtr baglam, WebSocket& ws, const protokol::Komut& komut,
                                              BaglamPtr oturumBaglami) {
  if (yap.Gozlemci) yap.Gozlemci->KomutGeldi(komut);
  auto g = co_await yaz(std::move(baglam), ws, ret(komut, std::string(kSiraDoluKodu)), std::move(oturumBaglami));
  if (!g && !g.error().Is(ErrOturumBitti))
    log->Hatali("ret sonucu gönderilemedi", {{"hata", g.error()}, {"komut", komut.Komut}});
}

void Istemci::bekleyenleriBirak(const std::shared_ptr<YazmaKilidi>& sira, const std::string& oturumID) {
  if (!sira || sira->Bekleyenler() == 0) return;
  log->Bilgi("oturum bitti, bekleyen komutlar bırakıldı",
             {{"oturum", oturumID}, {"bekleyen", static_cast<std::int64_t>(sira->Bekleyenler())}});
}

}  // namespace baglanti
