// One command of a session: the gate between the relay and the executor.
// Only a command of the active session whose name the user accepted runs;
// an installation needs a second consent; the results go back whole, in the
// order the commands finish, unless the session ended meanwhile.
#include "baglanti/komut_isle.h"

#include <fmt/format.h>

#include <utility>

#include "baglanti/istemci.h"
#include "baglanti/websocket.h"
#include "komut/yurutucu.h"
#include "protokol/komut_katalogu.h"
#include "protokol/mesaj.h"
#include "ui/arayuz.h"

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
  BaglamPtr calismaBaglami;
  {
    std::lock_guard k(kilit);
    onayli = oturumKomutlar.contains(komut.Komut);
    aktif = aktifOturum;
    yurutucuSu = yurutucu;
    pencere = oturumPencere;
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

  if (komut.Komut == "program_kur" && yap.Arayuz && yap.Arayuz->Kullanilabilir()) {
    const std::string ad = programKurAdi(komut.Parametreler);
    auto [soruBaglami, soruIptali] = temel::ZamanAsimiIle(calismaBaglami, kurulumZamanAsimi);
    const ui::OnaySonucu cevap = co_await yap.Arayuz->Onay(soruBaglami, kurulumSorusu(ad));
    soruIptali();
    if (cevap != ui::OnayKabul) {
      log->Bilgi("kurulum reddedildi/onaylanmadı",
                 {{"oturum", komut.OturumID}, {"paket", ad}, {"karar", static_cast<int>(cevap)}});
      auto g = co_await yaz(baglam, *ws, ret(komut, "kurulum_reddedildi"));
      if (!g) log->Hatali("ret sonucu gönderilemedi", {{"hata", g.error()}, {"komut", komut.Komut}});
      co_return;
    }
  }

  if (pencere) {
    if (auto metin = protokol::KomutDurumMetni(komut.Komut)) (void)co_await pencere->Durum(std::string(*metin));
  }

  const std::string oturumID = komut.OturumID;
  const std::string ad = komut.Komut;
  std::vector<protokol::Sonuc> sonuclar = co_await yurutucuSu->Yurut(calismaBaglami, std::move(komut));

  bool hala = false;
  {
    std::lock_guard k(kilit);
    hala = aktifOturum == oturumID;
  }
  if (!hala) {
    log->Bilgi("oturum kapandı, geç sonuç gönderilmedi", {{"oturum", oturumID}, {"komut", ad}});
    co_return;
  }
  for (const auto& sonuc : sonuclar) {
    auto g = co_await yaz(baglam, *ws, sonuc);
    if (!g && !sonuc.Dogrula()) {
      // A result that cannot be packed is not lost in silence: its failure goes instead.
      log->Hatali("sonuç paketlenemedi", {{"hata", g.error()}, {"komut", ad}});
      g = co_await yaz(baglam, *ws, paketlenemedi(sonuc));
    }
    if (!g) {
      log->Hatali("sonuç gönderilemedi", {{"hata", g.error()}, {"komut", ad}});
      co_return;
    }
  }
}

}  // namespace baglanti
