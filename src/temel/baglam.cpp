#include "temel/baglam.h"

#include <vector>

namespace temel {

// Fires deadlines from one lazily started thread; it sleeps until the
// earliest deadline and not at all while there is none.
class Zamanlayici {
 public:
  static Zamanlayici& Al() {
    static Zamanlayici* const z = new Zamanlayici;  // lives until exit with its thread
    return *z;
  }

  void Ekle(Saat::time_point an, const BaglamPtr& b) {
    std::lock_guard k(kilit_);
    if (!basladi_) {
      std::thread([this] { dongu(); }).detach();
      basladi_ = true;
    }
    auto it = sira_.emplace(an, Kayit{b.get(), b});
    yerler_[b.get()] = it;
    uyar_.notify_one();
  }

  void Sil(Baglam* b) {
    std::lock_guard k(kilit_);
    auto y = yerler_.find(b);
    if (y == yerler_.end()) return;
    sira_.erase(y->second);
    yerler_.erase(y);
  }

 private:
  struct Kayit {
    Baglam* adres;
    std::weak_ptr<Baglam> baglam;
  };

  void dongu() {
    std::unique_lock k(kilit_);
    for (;;) {
      if (sira_.empty()) {
        uyar_.wait(k);
        continue;
      }
      auto ilk = sira_.begin();
      const Saat::time_point an = ilk->first;  // the entry may go while we sleep
      if (Saat::now() < an) {
        uyar_.wait_until(k, an);
        continue;
      }
      auto b = ilk->second.baglam.lock();
      yerler_.erase(ilk->second.adres);
      sira_.erase(ilk);
      k.unlock();
      if (b) b->Bitir(Hata(ErrSureDoldu));
      b.reset();
      k.lock();
    }
  }

  std::mutex kilit_;
  std::condition_variable uyar_;
  std::multimap<Saat::time_point, Kayit> sira_;
  std::map<Baglam*, std::multimap<Saat::time_point, Kayit>::iterator> yerler_;
  bool basladi_ = false;
};

Baglam::Kayit& Baglam::Kayit::operator=(Kayit&& o) noexcept {
  if (this != &o) {
    Birak();
    baglam_ = std::move(o.baglam_);
    no_ = o.no_;
  }
  return *this;
}

void Baglam::Kayit::Birak() {
  auto b = baglam_.lock();
  baglam_.reset();
  if (!b || no_ == 0) return;
  std::unique_lock k(b->kilit_);
  if (b->cagrilar_.erase(no_) > 0) return;
  // Already taken by Bitir: wait until it has run, unless we are inside it.
  if (b->calistiran_ != std::this_thread::get_id()) {
    b->cagriBitti_.wait(k, [&] { return b->calisanCagri_ != no_; });
  }
}

BaglamPtr Baglam::Kok() {
  static const BaglamPtr kok = std::make_shared<Baglam>(Gizli{});
  return kok;
}

Baglam::~Baglam() {
  if (auto u = ust_.lock()) u->cocukSil(this);
  if (sonTarih_) Zamanlayici::Al().Sil(this);
}

std::optional<Hata> Baglam::Hatasi() const {
  std::lock_guard k(kilit_);
  return hata_;
}

Baglam::Kayit Baglam::BittigindeCagir(std::function<void()> f) {
  std::unique_lock k(kilit_);
  if (hata_) {
    k.unlock();
    f();
    return {};
  }
  const std::uint64_t no = sonrakiNo_++;
  cagrilar_.emplace(no, std::move(f));
  return Kayit(weak_from_this(), no);
}

void Baglam::Bekle() const {
  std::unique_lock k(kilit_);
  bitti_.wait(k, [&] { return hata_.has_value(); });
}

bool Baglam::Bekle(Saat::duration sinir) const {
  std::unique_lock k(kilit_);
  return bitti_.wait_for(k, sinir, [&] { return hata_.has_value(); });
}

void Baglam::Bitir(Hata neden) {
  std::map<Baglam*, std::weak_ptr<Baglam>> cocuklar;
  {
    std::lock_guard k(kilit_);
    if (hata_) return;
    hata_ = neden;
    cocuklar.swap(cocuklar_);
  }
  bitti_.notify_all();
  if (sonTarih_) Zamanlayici::Al().Sil(this);
  if (auto u = ust_.lock()) u->cocukSil(this);
  for (auto& [adres, zayif] : cocuklar) {
    if (auto c = zayif.lock()) c->Bitir(neden);
  }
  std::unique_lock k(kilit_);
  while (!cagrilar_.empty()) {
    auto it = cagrilar_.begin();
    auto f = std::move(it->second);
    calisanCagri_ = it->first;
    calistiran_ = std::this_thread::get_id();
    cagrilar_.erase(it);
    k.unlock();
    f();
    f = nullptr;
    k.lock();
    calisanCagri_ = 0;
    calistiran_ = {};
    cagriBitti_.notify_all();
  }
}

void Baglam::cocukSil(Baglam* cocuk) {
  std::lock_guard k(kilit_);
  cocuklar_.erase(cocuk);
}

std::pair<BaglamPtr, IptalFn> Baglam::cocukYap(const BaglamPtr& ust, std::optional<Saat::time_point> son) {
  auto c = std::make_shared<Baglam>(Gizli{});
  c->ust_ = ust;
  const auto ustSon = ust->SonTarih();
  bool kendiZamanlayicisi = false;
  if (son && (!ustSon || *son < *ustSon)) {
    c->sonTarih_ = son;
    kendiZamanlayicisi = true;
  } else {
    c->sonTarih_ = ustSon;
  }
  IptalFn iptal = [zayif = std::weak_ptr<Baglam>(c)] {
    if (auto b = zayif.lock()) b->Bitir(Hata(ErrIptal));
  };
  {
    std::unique_lock k(ust->kilit_);
    if (ust->hata_) {
      auto neden = *ust->hata_;
      k.unlock();
      c->Bitir(std::move(neden));
      return {c, iptal};
    }
    ust->cocuklar_.emplace(c.get(), c);
  }
  if (kendiZamanlayicisi) {
    if (Saat::now() >= *son) {
      c->Bitir(Hata(ErrSureDoldu));
    } else {
      Zamanlayici::Al().Ekle(*son, c);
    }
  }
  return {c, iptal};
}

std::pair<BaglamPtr, IptalFn> IptalIle(const BaglamPtr& ust) { return Baglam::cocukYap(ust, std::nullopt); }

std::pair<BaglamPtr, IptalFn> SonTarihIle(const BaglamPtr& ust, Saat::time_point son) {
  return Baglam::cocukYap(ust, son);
}

std::pair<BaglamPtr, IptalFn> ZamanAsimiIle(const BaglamPtr& ust, Saat::duration sure) {
  return SonTarihIle(ust, Saat::now() + sure);
}

}  // namespace temel
