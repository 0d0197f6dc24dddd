#include "gelistirme_relay/relay/operator_masasi.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include <openssl/rand.h>

#include <fmt/format.h>

namespace gelistirme {

namespace {

// 16 lower-case hex digits: a valid, practically unique identifier.
std::string yeniKimlik() {
  std::array<unsigned char, 8> b{};
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) {
    static std::uint64_t sayac = 0;
    return fmt::format("op{:016x}", ++sayac);
  }
  std::string s;
  for (unsigned char c : b) s += fmt::format("{:02x}", c);
  return s;
}

bool rakamlar(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

AjanSecimi AjanSecimi::Metinden(std::string_view metin) {
  if (metin.size() > 1 && metin[0] == '#' && rakamlar(metin.substr(1)))
    return BaglantiNo(std::stoull(std::string(metin.substr(1))));
  std::string kod;
  for (char c : metin)
    if (c != ' ') kod += c;
  if (kod.size() == 6 && rakamlar(kod) && metin.size() <= 7) return Kodla(kod);
  return TakmaAdla(std::string(metin));
}

bool AjanSecimi::Uyar(const BagliAjan& a) const {
  switch (Ne) {
    case Tur::Baglanti: return a.Baglanti == Baglanti;
    case Tur::Kod: return a.Kod == Deger;
    case Tur::TakmaAd: return !a.TakmaAd.empty() && a.TakmaAd == Deger;
  }
  return false;
}

std::string_view OlayTuruAdi(OlayTuru t) {
  switch (t) {
    case OlayTuru::AjanBaglandi: return "ajan_baglandi";
    case OlayTuru::AjanAyrildi: return "ajan_ayrildi";
    case OlayTuru::TakmaAdDegisti: return "takma_ad_degisti";
    case OlayTuru::Karar: return "karar";
    case OlayTuru::Sonuc: return "sonuc";
    case OlayTuru::Kapat: return "kapat";
  }
  return "?";
}

std::string OperatorOlayi::OturumID() const {
  if (auto* k = KararMi()) return k->OturumID;
  if (auto* s = SonucMu()) return s->OturumID;
  if (auto* k = KapatMi()) return k->OturumID;
  return {};
}

OlaySuzgeci TuruOlan(OlayTuru t) {
  return [t](const OperatorOlayi& o) { return o.Tur == t; };
}

OlaySuzgeci OturumdanOlan(OlayTuru t, std::string oturumID) {
  return [t, id = std::move(oturumID)](const OperatorOlayi& o) { return o.Tur == t && o.OturumID() == id; };
}

// ---- OlayKuyrugu ----

OlayPtr OlayKuyrugu::Bekle(std::chrono::milliseconds sinir, const OlaySuzgeci& suzgec) {
  std::unique_lock k(kilit_);
  OlayPtr bulunan;
  degisti_.wait_for(k, sinir, [&] {
    auto it = std::find_if(olaylar_.begin(), olaylar_.end(), [&](const OlayPtr& o) { return !suzgec || suzgec(*o); });
    if (it == olaylar_.end()) return false;
    bulunan = *it;
    olaylar_.erase(it);
    return true;
  });
  return bulunan;
}

OlayPtr OlayKuyrugu::Al() { return Bekle(std::chrono::milliseconds::zero()); }

std::vector<OlayPtr> OlayKuyrugu::Hepsi() const {
  std::lock_guard k(kilit_);
  return olaylar_;
}

void OlayKuyrugu::Ekle(OlayPtr olay) {
  {
    std::lock_guard k(kilit_);
    olaylar_.push_back(std::move(olay));
    if (olaylar_.size() > kEnFazla) olaylar_.erase(olaylar_.begin());
  }
  degisti_.notify_all();
}

// ---- Abonelik ----

struct OperatorMasasi::Abonelik::Abone {
  std::recursive_mutex kilit;  // held while the callback runs: Birak waits for it
  std::function<void(const OlayPtr&)> f;
  bool canli = true;
};

OperatorMasasi::Abonelik& OperatorMasasi::Abonelik::operator=(Abonelik&& o) noexcept {
  if (this != &o) {
    Birak();
    abone_ = std::move(o.abone_);
  }
  return *this;
}

OperatorMasasi::Abonelik::~Abonelik() { Birak(); }

void OperatorMasasi::Abonelik::Birak() {
  if (!abone_) return;
  {
    std::lock_guard k(abone_->kilit);
    abone_->canli = false;
  }
  abone_.reset();
}

// ---- OperatorMasasi ----

std::vector<BagliAjan> OperatorMasasi::Ajanlar() const {
  std::lock_guard k(kilit_);
  std::vector<BagliAjan> v;
  for (const auto& [no, kayitli] : ajanlar_) v.push_back(kayitli.ajan);
  return v;
}

std::optional<BagliAjan> OperatorMasasi::AjanBul(const AjanSecimi& kime) const {
  std::lock_guard k(kilit_);
  for (auto it = ajanlar_.rbegin(); it != ajanlar_.rend(); ++it)
    if (kime.Uyar(it->second.ajan)) return it->second.ajan;
  return std::nullopt;
}

std::optional<BagliAjan> OperatorMasasi::AjanBekle(const AjanSecimi& kime, std::chrono::milliseconds sinir) const {
  std::unique_lock k(kilit_);
  std::optional<BagliAjan> bulunan;
  degisti_.wait_for(k, sinir, [&] {
    for (auto it = ajanlar_.rbegin(); it != ajanlar_.rend(); ++it) {
      if (kime.Uyar(it->second.ajan)) {
        bulunan = it->second.ajan;
        return true;
      }
    }
    return false;
  });
  return bulunan;
}

temel::Belki<std::shared_ptr<SunucuBaglantisi>> OperatorMasasi::bul(const AjanSecimi& kime) const {
  std::lock_guard k(kilit_);
  // The newest first: an agent that came back still has its old connection listed for a moment.
  for (auto it = ajanlar_.rbegin(); it != ajanlar_.rend(); ++it) {
    if (!kime.Uyar(it->second.ajan)) continue;
    if (auto b = it->second.baglanti.lock()) return b;
  }
  switch (kime.Ne) {
    case AjanSecimi::Tur::Baglanti: return temel::Hataf("bağlı ajan yok: #{}", kime.Baglanti);
    case AjanSecimi::Tur::Kod: return temel::Hataf("bu kodla bağlı ajan yok: {}", kime.Deger);
    case AjanSecimi::Tur::TakmaAd: break;
  }
  return temel::Hataf("bu takma adla bağlı ajan yok: {}", kime.Deger);
}

temel::Belki<> OperatorMasasi::gonder(const AjanSecimi& kime, const protokol::Mesaj& m) {
  auto paket = protokol::Paketle(&m);
  if (!paket) return temel::Hatali(std::move(paket).error());
  return HamGonder(kime, std::move(*paket));
}

temel::Belki<std::string> OperatorMasasi::IstekGonder(const AjanSecimi& kime, protokol::Istek istek) {
  if (istek.OturumID.empty()) istek.OturumID = yeniKimlik();
  DENE_V(gonder(kime, istek));
  return istek.OturumID;
}

temel::Belki<std::string> OperatorMasasi::KomutGonder(const AjanSecimi& kime, protokol::Komut komut) {
  if (komut.KomutID.empty()) komut.KomutID = yeniKimlik();
  DENE_V(gonder(kime, komut));
  return komut.KomutID;
}

temel::Belki<> OperatorMasasi::KapatGonder(const AjanSecimi& kime, protokol::Kapat kapat) { return gonder(kime, kapat); }

temel::Belki<> OperatorMasasi::HamGonder(const AjanSecimi& kime, std::string veri, bool metin) {
  auto b = bul(kime);
  if (!b) return temel::Hatali(std::move(b).error());
  (*b)->Gonder(std::move(veri), metin);
  return {};
}

OperatorMasasi::Abonelik OperatorMasasi::Abone(std::function<void(const OlayPtr&)> f) {
  auto a = std::make_shared<Abonelik::Abone>();
  a->f = std::move(f);
  std::lock_guard k(kilit_);
  std::erase_if(aboneler_, [](const auto& z) { return z.expired(); });
  aboneler_.push_back(a);
  return Abonelik(std::move(a));
}

std::shared_ptr<OlayKuyrugu> OperatorMasasi::KuyrukAc() {
  auto kuyruk = std::make_shared<OlayKuyrugu>();
  // The subscription lives as long as the queue: it rides on the queue's own pointer.
  auto a = std::make_shared<Abonelik::Abone>();
  std::weak_ptr<OlayKuyrugu> zayif = kuyruk;
  a->f = [zayif](const OlayPtr& o) {
    if (auto q = zayif.lock()) q->Ekle(o);
  };
  std::shared_ptr<OlayKuyrugu> sahipli(kuyruk.get(), [kuyruk, a](OlayKuyrugu*) mutable {
    {
      std::lock_guard k(a->kilit);
      a->canli = false;
    }
    kuyruk.reset();
  });
  std::lock_guard k(kilit_);
  std::erase_if(aboneler_, [](const auto& z) { return z.expired(); });
  aboneler_.push_back(a);
  return sahipli;
}

void OperatorMasasi::yay(OlayTuru tur, BagliAjan ajan, std::string ham, std::shared_ptr<const protokol::Mesaj> mesaj) {
  auto olay = std::make_shared<OperatorOlayi>();
  olay->Tur = tur;
  olay->Ajan = std::move(ajan);
  olay->Ham = std::move(ham);
  olay->Mesaj = std::move(mesaj);
  std::vector<std::shared_ptr<Abonelik::Abone>> alicilar;
  {
    std::lock_guard k(kilit_);
    olay->Sira = ++sira_;
    for (const auto& z : aboneler_)
      if (auto a = z.lock()) alicilar.push_back(std::move(a));
  }
  degisti_.notify_all();
  OlayPtr sabit = std::move(olay);
  for (const auto& a : alicilar) {
    std::lock_guard k(a->kilit);
    if (a->canli) a->f(sabit);
  }
}

void OperatorMasasi::Kaydedildi(BagliAjan ajan, std::weak_ptr<SunucuBaglantisi> baglanti) {
  {
    std::lock_guard k(kilit_);
    ajanlar_[ajan.Baglanti] = Kayitli{ajan, std::move(baglanti)};
  }
  yay(OlayTuru::AjanBaglandi, std::move(ajan), {}, nullptr);
}

void OperatorMasasi::Ayrildi(std::uint64_t baglanti) {
  BagliAjan ajan;
  {
    std::lock_guard k(kilit_);
    auto it = ajanlar_.find(baglanti);
    if (it == ajanlar_.end()) return;
    ajan = std::move(it->second.ajan);
    ajanlar_.erase(it);
  }
  yay(OlayTuru::AjanAyrildi, std::move(ajan), {}, nullptr);
}

void OperatorMasasi::TakmaAdKondu(std::uint64_t baglanti, std::string takmaAd) {
  BagliAjan ajan;
  {
    std::lock_guard k(kilit_);
    auto it = ajanlar_.find(baglanti);
    if (it == ajanlar_.end() || it->second.ajan.TakmaAd == takmaAd) return;
    it->second.ajan.TakmaAd = std::move(takmaAd);
    ajan = it->second.ajan;
  }
  yay(OlayTuru::TakmaAdDegisti, std::move(ajan), {}, nullptr);
}

void OperatorMasasi::MesajGeldi(std::uint64_t baglanti, std::string ham, protokol::MesajPtr mesaj) {
  OlayTuru tur;
  if (dynamic_cast<const protokol::Karar*>(mesaj.get())) tur = OlayTuru::Karar;
  else if (dynamic_cast<const protokol::Sonuc*>(mesaj.get())) tur = OlayTuru::Sonuc;
  else if (dynamic_cast<const protokol::Kapat*>(mesaj.get())) tur = OlayTuru::Kapat;
  else return;
  BagliAjan ajan;
  {
    std::lock_guard k(kilit_);
    auto it = ajanlar_.find(baglanti);
    if (it == ajanlar_.end()) return;
    ajan = it->second.ajan;
  }
  yay(tur, std::move(ajan), std::move(ham), std::shared_ptr<const protokol::Mesaj>(std::move(mesaj)));
}

}  // namespace gelistirme
