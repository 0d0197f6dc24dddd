// The operator console. Everything an agent or the relay sends is shown as
// text (textContent, never innerHTML), and pictures only as decoded PNG blobs.
'use strict';

const durum = {
  soket: null,
  katalog: [],            // [{ad, aciklama, parametreler}]
  ajanlar: new Map(),     // baglanti -> ajan
  secili: null,           // baglanti of the chosen agent
  oturumlar: new Map(),   // oturum_id -> oturum
  satirlar: new Map(),    // baglanti -> its row in the agents' table
  bekleme: 500,           // ms before the next reconnect
};

// Said when the relay knows from its own frames that another question of the
// same agent was still waiting.
const MESGUL_RETTI = 'Onay sorusu kullanıcıya gösterilmedi: bu ajanda o sırada başka bir onay sorusu açıktı.';

const KARAR_NEDENLERI = {
  kullanici: 'Kullanıcı isteği reddetti.',
  zaman_asimi: 'Kullanıcı süresi içinde yanıt vermedi (zaman aşımı).',
  gosterilemedi: 'Onay sorusu kullanıcıya gösterilmedi: o sırada ajanda başka bir onay sorusu açıktı ya da soru ekranda açılamadı.',
  kilitli: 'Kullanıcının oturumu kilitli.',
};

const KAPAT_NEDENLERI = {
  kullanici: 'Kullanıcı oturumu kesti (“Kes”).',
  tamam: 'Oturum kapatıldı.',
  ajan: 'Ajan oturumu kapattı.',
  bakim: 'Relay bakım için oturumu kapattı.',
  sahip_kayip: 'Oturumun sahibi ayrıldı.',
};

// Why the relay ended a session on its own.
const BITIS_NEDENLERI = {
  yeni_istek: 'Kullanıcı daha yeni bir isteği kabul etti; bu oturum bitti.',
};

// Every failure code a result may carry, in words; the code stays beside it.
const SONUC_HATALARI = {
  desteklenmiyor: 'Bu komut bu ajanda desteklenmiyor.',
  komut_onaylanmadi: 'Kullanıcı bu komutu onaylamadı.',
  kurulum_reddedildi: 'Kullanıcı kurulumu reddetti; program kurulmadı.',
  gecersiz_parametre: 'Komutun parametreleri kurallara uymuyor.',
  ekran_alinamadi: 'Ekran görüntüsü alınamadı.',
  ekran_kilitli: 'Ekran kilitli ya da boş (tek renk); görüntü gönderilmedi.',
  kodlama_hatasi: 'Ekran görüntüsü PNG olarak kodlanamadı.',
  ag_tani_kotasi_doldu: 'Bu oturumun sınırı doldu: ağ testi hakkı bitti ya da sırada bekleyebilecek komut sayısı aşıldı.',
  hedef_yasak: 'Hedef yalnız iç ağa ya da bilgisayarın kendisine çıkıyor; ajan oraya bakmaz.',
  parametre_gecersiz: 'Parametreler geçersiz.',
  iptal: 'Komut, oturum bittiği için yarıda kaldı.',
};
const KURULUM_ZAMAN_ASIMI = 'Kullanıcı 60 saniye içinde yanıt vermedi; kurulum yapılmadı (zaman aşımı).';
const KURULUM_SURESI_SN = 60;

// The web diagnosis's outcome codes; `iyi` marks the good one.
const WEB_NEDENLERI = {
  erisilebilir: { iyi: true, metin: 'Site erişilebilir.' },
  dns_yok: { metin: 'Site adı çözülemiyor (DNS).' },
  ic_ag: { metin: 'Site adı yalnız iç ağa ya da bilgisayarın kendisine çıkıyor; ajan oraya bakmaz.' },
  baglanti_yok: { metin: 'Siteye TCP bağlantısı kurulamadı.' },
  tls_yok: { metin: 'TLS el sıkışması başarısız.' },
  sunucu_bakim: { metin: 'Sunucu bakımda (HTTP 503).' },
  sunucu_hatasi: { metin: 'Sunucu hata veriyor (HTTP 5xx).' },
  yetki_gerekli: { metin: 'Site yetki istiyor (HTTP 401/403).' },
  saat_yanlis: { metin: 'Bilgisayarın saati bir günden fazla yanlış; sertifika bu yüzden doğrulanamıyor.' },
  sertifika_suresi_dolmus: { metin: 'Sitenin sertifikasının süresi dolmuş.' },
  sertifika_yanlis: { metin: 'Sitenin sertifikası başka bir ada ait.' },
  sertifika_gecersiz: { metin: 'Sitenin sertifikası doğrulanamıyor (tanınmayan yayıncı ya da başka bir sorun).' },
  bilinmiyor: { metin: 'Sonuca varılamadı: sertifikada sorun yok ama HTTP yanıtı okunamadı.' },
};

// Readable labels and how each value is written; `gizle` says when a value
// means nothing for the result it is in.
const sn = (v) => `${v} sn`;
const ALANLAR = {
  os: { etiket: 'İşletim sistemi' },
  surum: { etiket: 'Sürüm' },
  hostname: { etiket: 'Bilgisayar adı' },
  kullanici: { etiket: 'Kullanıcı' },
  uptime_sn: { etiket: 'Açık kalma süresi', yaz: (v) => sureMetni(v) },
  disk_yuzde: { etiket: 'Disk doluluğu', yaz: (v) => `%${v}` },
  genislik: { etiket: 'Genişlik', yaz: (v) => `${v} piksel` },
  yukseklik: { etiket: 'Yükseklik', yaz: (v) => `${v} piksel` },
  dns_ok: { etiket: 'Ad çözüldü (DNS)' },
  tcp_ok: { etiket: 'TCP bağlantısı kuruldu' },
  sure_ms: { etiket: 'Bağlantı süresi', yaz: (v) => `${v} ms`, gizle: (a) => a.sure_ms === 0 },
  tls_ok: { etiket: 'TLS el sıkışması tamam', gizle: (a) => a.tcp_ok === false },
  sertifika_gecerli: { etiket: 'Sertifika geçerli', gizle: (a) => a.tls_ok === false },
  sertifika_gun_kaldi: { etiket: 'Sertifikanın kalan süresi', yaz: (v) => (v < 0 ? `${-v} gün önce doldu` : `${v} gün`),
    gizle: (a) => a.tls_ok === false },
  http_durum: { etiket: 'HTTP durumu', gizle: (a) => a.http_durum === 0 },
  saat_sapma_sn: { etiket: 'Saat farkı (yerel − sunucu)', yaz: sn, gizle: (a) => a.http_durum === 0 && a.neden !== 'saat_yanlis' },
  yerel_ip: { etiket: 'Yerel adres' },
  tarayici: { etiket: 'Varsayılan tarayıcı' },
  neden: { etiket: 'Sonuç', yaz: (v) => (sozlukte(WEB_NEDENLERI, v) ? WEB_NEDENLERI[v].metin : String(v)) },
};

const EN_FAZLA_RESIM = 3;  // pictures kept in one session's card; older ones fold to a link

// Lookups in our own tables by a text an agent chose: own keys only, so
// "constructor" or "__proto__" find nothing.
function sozlukte(sozluk, anahtar) { return typeof anahtar === 'string' && Object.hasOwn(sozluk, anahtar); }
function sozluktenAl(sozluk, anahtar) { return sozlukte(sozluk, anahtar) ? sozluk[anahtar] : undefined; }

function sureMetni(saniye) {
  const s = Number(saniye);
  if (!Number.isFinite(s)) return String(saniye);
  const gun = Math.floor(s / 86400), saat = Math.floor((s % 86400) / 3600), dk = Math.floor((s % 3600) / 60);
  return [gun ? `${gun} gün` : '', saat ? `${saat} saat` : '', `${dk} dk`].filter(Boolean).join(' ');
}

// --- small DOM helpers: strings always become text nodes -------------------

function el(etiket, ozellikler, ...cocuklar) {
  const e = document.createElement(etiket);
  for (const [ad, deger] of Object.entries(ozellikler || {})) {
    if (deger === undefined || deger === null || deger === false) continue;
    if (ad === 'sinif') e.className = deger;
    else if (ad === 'veri') for (const [k, v] of Object.entries(deger)) e.dataset[k] = String(v);
    else if (ad.startsWith('on')) e.addEventListener(ad.slice(2), deger);
    else if (deger === true) e.setAttribute(ad, '');
    else e.setAttribute(ad, String(deger));
  }
  for (const c of cocuklar.flat()) {
    if (c === undefined || c === null || c === false) continue;
    e.append(c instanceof Node ? c : document.createTextNode(String(c)));
  }
  return e;
}

function bosalt(e) { while (e.firstChild) e.removeChild(e.firstChild); }

// An agent's own text, isolated for bidirectional display in an element of
// its own: a right-to-left override in it cannot reorder what stands beside it.
function ajanYazisi(metin, sinif) { return el('bdi', { sinif }, String(metin ?? '')); }

function ajanAdi(ajan, baglanti) {
  if (!ajan) return [`#${baglanti}`];
  return [kodGoster(ajan.kod), ajan.takma_ad ? [' (', ajanYazisi(ajan.takma_ad), ')'] : ''];
}

function kodGoster(kod) {
  const k = String(kod || '');
  return /^[0-9]{6}$/.test(k) ? k.slice(0, 3) + ' ' + k.slice(3) : k;
}

function komutTanimi(ad) { return durum.katalog.find((k) => k.ad === ad); }

function saatMetni(ms) {
  const t = new Date(ms);
  return Number.isNaN(t.getTime()) ? '' : t.toLocaleTimeString('tr-TR', { hour: '2-digit', minute: '2-digit' });
}

// --- errors in plain words --------------------------------------------------

function hataGoster(metin) {
  const liste = document.getElementById('hatalar');
  const madde = el('li', {}, el('span', {}, metin),
    el('button', { type: 'button', 'aria-label': 'Kapat', onclick: () => madde.remove() }, '×'));
  liste.append(madde);
}

function baglantiDurumu(ne, metin) {
  const p = document.getElementById('baglanti-durumu');
  p.dataset.durum = ne;
  p.textContent = metin;
}

// --- live channel -------------------------------------------------------------

function baglan() {
  const soket = new WebSocket(`wss://${location.host}/konsol/canli`);
  durum.soket = soket;
  soket.addEventListener('open', () => {
    durum.bekleme = 500;
    baglantiDurumu('bagli', 'Relay\'e bağlı.');
  });
  soket.addEventListener('message', (m) => {
    let olay;
    try { olay = JSON.parse(m.data); } catch (e) { hataGoster('Relay\'den anlaşılmayan bir ileti geldi.'); return; }
    try { olayIsle(olay); } catch (e) { hataGoster('Bir ileti gösterilemedi: ' + e.message); }
  });
  soket.addEventListener('close', () => {
    if (durum.soket !== soket) return;
    durum.soket = null;
    baglantiDurumu('koptu', 'Relay ile bağlantı koptu; yeniden deneniyor…');
    setTimeout(yenidenDene, durum.bekleme);
    durum.bekleme = Math.min(durum.bekleme * 2, 10000);
  });
}

// Before trying again, ask whether this tab is still let in: a relay that
// was restarted has a new key and a new cookie, and refuses us for good.
async function yenidenDene() {
  let yanit;
  try {
    yanit = await fetch('/konsol/simge.svg', { cache: 'no-store', credentials: 'same-origin' });
  } catch (e) {
    yanit = null;  // the relay is not there (yet): keep trying
  }
  if (yanit && (yanit.status === 401 || yanit.status === 403)) { relayYenilendi(); return; }
  baglan();
}

function relayYenilendi() {
  durum.eski = true;
  baglantiDurumu('eski', 'Relay yeniden başlatıldı; bu sekme artık geçersiz.');
  document.body.dataset.eski = 'evet';
  for (const ot of durum.oturumlar.values()) {
    if (ot.sayac) { clearInterval(ot.sayac); ot.sayac = null; }
    for (const s of ot.komutSonuclari.values()) if (s.sayac) { clearInterval(s.sayac); s.sayac = null; }
    ot.kart.dataset.eski = 'evet';
    for (const d of ot.kart.querySelectorAll('button, input, select, textarea')) d.disabled = true;
    if (ot.durum === 'bekliyor' || ot.durum === 'acik') {
      ot.durumYazi.textContent = 'Relay yeniden başlatıldı; bu kartın durumu bilinmiyor (oturum relay ile birlikte bitti).';
    }
  }
  for (const d of document.querySelectorAll('#istek-formu button, #istek-formu input, #istek-formu textarea, #ajanlar button')) {
    d.disabled = true;
  }
  bosalt(document.getElementById('hatalar'));
  hataGoster(`Relay yeniden başlatıldı: bu sekmenin anahtarı artık geçmiyor ve sekme yeniden bağlanmayı bıraktı. Relay'in başlarken yazdığı yeni “konsol adresi: https://${location.host}/konsol/?anahtar=…” satırındaki adresi açın.`);
}

function gonder(istem) {
  if (durum.eski) {
    hataGoster('Relay yeniden başlatıldı; bu sekmeden ileti gönderilmez. Relay\'in yazdığı yeni konsol adresini açın.');
    return false;
  }
  if (!durum.soket || durum.soket.readyState !== WebSocket.OPEN) {
    hataGoster('Relay ile bağlantı yok; ileti gönderilemedi.');
    return false;
  }
  durum.soket.send(JSON.stringify(istem));
  return true;
}

function olayIsle(o) {
  switch (o.olay) {
    case 'merhaba': merhaba(o); break;
    case 'ajan_geldi':
      durum.ajanlar.set(o.ajan.baglanti, o.ajan);
      ajanSatiri(o.ajan);
      ajanYokYazisi();
      if (durum.secili === o.ajan.baglanti) formuCiz();
      break;
    case 'ajan_gitti':
      durum.ajanlar.delete(o.baglanti);
      satirSil(o.baglanti);
      ajanYokYazisi();
      if (durum.secili === o.baglanti) { durum.secili = null; formuCiz(); }
      for (const ot of durum.oturumlar.values()) {
        if (ot.baglanti !== o.baglanti) continue;
        if (ot.durum === 'acik') oturumBitir(ot, 'Ajanın bağlantısı koptu; oturum bitti.');
        if (ot.durum === 'bekliyor') oturumBitir(ot, 'Ajanın bağlantısı koptu; istek yanıtsız kaldı, oturum açılmadı.');
      }
      break;
    case 'ajan_durumu': {
      const a = durum.ajanlar.get(o.baglanti);
      if (a) { a.oturum = o.oturum || ''; ajanSatiri(a); }
      break;
    }
    case 'istek_gitti': case 'oturum': oturumKarti(o); break;
    case 'komut_gitti': komutGitti(o); break;
    case 'kapat_gitti': {
      const ot = durum.oturumlar.get(o.oturum_id);
      if (ot && ot.durum !== 'bitti' && ot.durum !== 'reddedildi') oturumBitir(ot, 'Oturumu siz kapattınız.');
      break;
    }
    case 'istek_geri_cekildi': {
      const ot = durum.oturumlar.get(o.oturum_id);
      if (ot && ot.durum === 'bekliyor') {
        oturumBitir(ot, 'İsteği geri çektiniz; kullanıcının kararı artık beklenmiyor.');
        ot.kart.dataset.neden = 'geri_cekildi';
      }
      break;
    }
    case 'oturum_bitti': {
      const ot = durum.oturumlar.get(o.oturum_id);
      if (ot && ot.durum !== 'bitti') {
        oturumBitir(ot, sozluktenAl(BITIS_NEDENLERI, o.neden) || 'Oturum relay tarafından bitirildi.');
        ot.kart.dataset.neden = o.neden || '';
      }
      break;
    }
    case 'sonuc_tutulmadi': sonucTutulmadi(o); break;
    case 'ajandan': ajandan(o.baglanti, o.mesaj || {}); break;
    case 'hata': hataGoster(o.metin); break;
    default: break;
  }
}

// The greeting, on every (re)connection: the agents as they are now; the
// open requests and sessions follow it, so their cards are drawn again.
function merhaba(o) {
  durum.katalog = Array.isArray(o.katalog) ? o.katalog : [];
  durum.ajanlar.clear();
  for (const a of o.ajanlar || []) durum.ajanlar.set(a.baglanti, a);
  if (durum.secili !== null && !durum.ajanlar.has(durum.secili)) durum.secili = null;
  for (const no of [...durum.satirlar.keys()]) if (!durum.ajanlar.has(no)) satirSil(no);
  for (const a of durum.ajanlar.values()) ajanSatiri(a);
  ajanYokYazisi();
  formuCiz();
  for (const ot of [...durum.oturumlar.values()]) {
    if (ot.durum === 'bekliyor' || ot.durum === 'acik') kartiKaldir(ot);
  }
}

// --- agents: one row each, updated in place -----------------------------------

function aramaMetni(s) { return String(s || '').trim().toLowerCase().replace(/[\s-]+/g, ''); }

// Digits are a code and only ever match codes; anything else is a nickname
// and only ever matches nicknames: a device named like another's code
// cannot answer for it.
function kodAramasi(s) { return /^[0-9]+$/.test(s); }

function ajanUyar(a, aranan) {
  const s = aramaMetni(aranan);
  if (!s) return true;
  if (kodAramasi(s)) return String(a.kod).startsWith(s);
  return String(a.takma_ad || '').toLowerCase().includes(s);
}

// A row is updated in place: the same element stays in the table, and its
// cells are made anew only when what they show has changed.
function ajanSatiri(a) {
  const govde = document.querySelector('#ajanlar tbody');
  const secili = durum.secili === a.baglanti;
  const anahtar = JSON.stringify([a.kod, a.takma_ad, a.ad, a.platform, a.surum, a.parmak_izi, a.yetenekler, a.ui,
    a.oturum, secili]);
  let satir = durum.satirlar.get(a.baglanti);
  if (!satir) {
    satir = el('tr');
    // In connection order.
    const sonraki = [...durum.satirlar.entries()].filter(([no]) => no > a.baglanti).sort((x, y) => x[0] - y[0])[0];
    govde.insertBefore(satir, sonraki ? sonraki[1] : null);
    durum.satirlar.set(a.baglanti, satir);
  }
  satir.hidden = !ajanUyar(a, document.getElementById('ajan-ara').value);
  if (satir.dataset.anahtar === anahtar) return;
  Object.assign(satir.dataset, { anahtar, baglanti: a.baglanti, kod: a.kod, oturumda: a.oturum ? 'evet' : 'hayir' });
  satir.className = secili ? 'secili' : '';
  const yetenekler = (a.yetenekler || []).join(', ');
  satir.replaceChildren(
    el('td', { sinif: 'kod' }, kodGoster(a.kod)),
    el('td', { sinif: 'takma-ad', title: a.takma_ad || '' }, a.takma_ad ? ajanYazisi(a.takma_ad) : '—'),
    el('td', { sinif: 'cihaz' }, el('span', { sinif: 'cihaz-adi', title: a.ad || '' }, a.ad ? ajanYazisi(a.ad) : '—'),
      el('small', { title: `${a.platform || ''} · ${a.surum || ''} · ${a.parmak_izi || ''}` },
        ajanYazisi(a.platform), ' · ', ajanYazisi(a.surum), ' · ', el('bdi', { sinif: 'parmak-izi' }, a.parmak_izi || ''))),
    el('td', { sinif: 'yetenekler', title: yetenekler }, yetenekler || '—'),
    el('td', {}, a.ui ? 'Var' : 'Yok'),
    el('td', { sinif: 'ajan-durumu' }, a.oturum ? 'Oturumda' : 'Boşta'),
    el('td', { sinif: 'secim' }, el('button', { type: 'button', sinif: 'sec', onclick: () => ajanSec(a.baglanti) },
      secili ? 'Seçili' : 'Seç')));
}

function satirSil(no) {
  const satir = durum.satirlar.get(no);
  if (satir) satir.remove();
  durum.satirlar.delete(no);
}

function ajanYokYazisi() {
  const aranan = document.getElementById('ajan-ara').value;
  let gorunen = 0;
  for (const a of durum.ajanlar.values()) {
    const uyar = ajanUyar(a, aranan);
    const satir = durum.satirlar.get(a.baglanti);
    if (satir) satir.hidden = !uyar;
    if (uyar) gorunen++;
  }
  const yok = document.getElementById('ajan-yok');
  yok.hidden = gorunen > 0;
  yok.textContent = durum.ajanlar.size
    ? 'Aramaya uyan ajan yok.' : 'Henüz bağlı ajan yok. Ajanı başlatın; kodu burada görünür.';
}

// Enter in the search box chooses the agent: for six digits the one whose
// code it is, for a nickname the one that carries it (or the only one whose
// nickname holds the text). None or several: said beside the box, and
// nothing is chosen.
function aramaSec(olay) {
  if (olay.key !== 'Enter') return;
  olay.preventDefault();
  const kutu = olay.target;
  const s = aramaMetni(kutu.value);
  alanHatasi(kutu, '');
  if (!s) return;
  const ajanlar = [...durum.ajanlar.values()];
  let bulunan;
  if (kodAramasi(s)) {
    if (s.length !== 6) { alanHatasi(kutu, 'Erişim kodu altı rakamdır (örn. 123 456).'); return; }
    bulunan = ajanlar.filter((a) => a.kod === s);
  } else {
    bulunan = ajanlar.filter((a) => String(a.takma_ad || '').toLowerCase() === s);
    if (!bulunan.length) bulunan = ajanlar.filter((a) => ajanUyar(a, s));
  }
  if (bulunan.length === 0) {
    alanHatasi(kutu, kodAramasi(s) ? 'Bu kodla bağlı ajan yok.' : 'Bu takma adla bağlı ajan yok.');
    return;
  }
  if (bulunan.length > 1) {
    alanHatasi(kutu, `Aramaya ${bulunan.length} ajan uyuyor; hiçbiri seçilmedi. Kodun ya da takma adın tamamını yazın.`);
    return;
  }
  ajanSec(bulunan[0].baglanti);
}

function ajanSec(no) {
  const onceki = durum.secili;
  durum.secili = no;
  for (const n of [onceki, no]) {
    const a = durum.ajanlar.get(n);
    if (a) ajanSatiri(a);
  }
  formuCiz();
}

// --- errors beside their fields --------------------------------------------------

function alanHatasi(girdi, metin) {
  const kap = girdi.closest('label, .alan') || girdi.parentElement;
  let p = kap.querySelector(':scope > .alan-hatasi');
  if (!metin) { if (p) p.remove(); girdi.removeAttribute('aria-invalid'); return; }
  if (!p) { p = el('p', { sinif: 'alan-hatasi', role: 'alert' }); kap.append(p); }
  p.textContent = metin;
  girdi.setAttribute('aria-invalid', 'true');
}

function hatalariTemizle(form) {
  for (const p of form.querySelectorAll('.alan-hatasi')) p.remove();
  for (const g of form.querySelectorAll('[aria-invalid]')) g.removeAttribute('aria-invalid');
}

// --- the request form -----------------------------------------------------------

function formuCiz() {
  const form = document.getElementById('istek-formu');
  const ajan = durum.secili !== null ? durum.ajanlar.get(durum.secili) : null;
  form.hidden = !ajan;
  document.getElementById('secili-yok').hidden = !!ajan;
  if (!ajan) return;
  const secili = document.getElementById('secili-ajan');
  bosalt(secili);
  secili.append(...ajanAdi(ajan, ajan.baglanti).flat(), ' · ', ajanYazisi(ajan.ad || ''));
  // The code large, to be read back against what the user says on the phone.
  document.getElementById('secili-kod').textContent = kodGoster(ajan.kod);
  // The agent's own commands can be asked for; the rest of the catalog is
  // shown folded away, not tickable, saying why.
  const kutu = document.getElementById('komut-secimi');
  const diger = document.getElementById('komut-secimi-diger');
  const onceki = new Set([...document.querySelectorAll('#istek-formu input[name="komut"]:checked')].map((i) => i.value));
  bosalt(kutu);
  bosalt(diger);
  const yetenek = new Set(ajan.yetenekler || []);
  let digerSayisi = 0;
  for (const k of durum.katalog) {
    const yapabilir = yetenek.has(k.ad);
    if (!yapabilir) digerSayisi++;
    (yapabilir ? kutu : diger).append(el('label', { sinif: yapabilir ? 'komut' : 'komut yapamaz' },
      el('input', { type: 'checkbox', name: 'komut', value: k.ad, checked: yapabilir && onceki.has(k.ad), disabled: !yapabilir }),
      el('code', {}, k.ad), ' ', el('span', {}, k.aciklama),
      yapabilir ? null : el('small', { sinif: 'neden' }, ' — bu ajan bu komutu bildirmedi; isteğe eklenemez.')));
  }
  if (!yetenek.size) kutu.append(el('p', { sinif: 'bos' }, 'Bu ajan hiçbir komut bildirmedi.'));
  document.getElementById('diger-komutlar').hidden = digerSayisi === 0;
}

const EN_UZUN_METIN = 1000;  // characters, as the agent counts them (code points)
const KISA_SURE_SN = 10;

function karakterSayisi(metin) { return [...metin].length; }

function metinSayaci() {
  const alan = document.getElementById('istek-metin');
  const n = karakterSayisi(alan.value);
  const sayac = document.getElementById('metin-sayaci');
  sayac.textContent = `${n} / ${EN_UZUN_METIN} karakter`;
  sayac.dataset.asti = n > EN_UZUN_METIN ? 'evet' : 'hayir';
}

function istekGonder(olay) {
  olay.preventDefault();
  const form = document.getElementById('istek-formu');
  if (durum.secili === null) { hataGoster('Önce bir ajan seçin.'); return; }
  hatalariTemizle(form);
  const komutlar = [...form.querySelectorAll('input[name="komut"]:checked')].map((i) => i.value);
  const metinAlani = document.getElementById('istek-metin');
  const sureAlani = document.getElementById('istek-sure');
  const sure = Number(sureAlani.value);
  let tamam = true;
  const uzunluk = karakterSayisi(metinAlani.value);
  if (!metinAlani.value.trim()) { alanHatasi(metinAlani, 'Kullanıcıya gösterilecek metni yazın.'); tamam = false; }
  if (uzunluk > EN_UZUN_METIN) {
    alanHatasi(metinAlani, `Metin en çok ${EN_UZUN_METIN} karakter olabilir; şu an ${uzunluk} karakter. Kısaltın; ajan daha uzununu kabul etmez.`);
    tamam = false;
  }
  const kutu = document.getElementById('komut-secimi');
  if (komutlar.length === 0) { alanHatasi(kutu, 'En az bir komut seçin.'); tamam = false; }
  if (komutlar.length > 5) { alanHatasi(kutu, 'Bir istekte en çok 5 komut olabilir.'); tamam = false; }
  if (!Number.isInteger(sure) || sure < 1 || sure > 600) {
    alanHatasi(sureAlani, 'Karar süresi 1 ile 600 arasında tam sayı (saniye) olmalı.');
    tamam = false;
  }
  if (!tamam) return;
  // A very short decision time leaves the user no time to read: asked once, beside the field.
  if (sure < KISA_SURE_SN && sureAlani.dataset.onaylanan !== String(sure)) {
    sureAlani.dataset.onaylanan = String(sure);
    alanHatasi(sureAlani, `Kullanıcıya yalnız ${sure} saniye kalır; metni okuyup karar vermesine yetmeyebilir. Yine de göndermek için “İsteği gönder”e yeniden basın.`);
    return;
  }
  delete sureAlani.dataset.onaylanan;
  gonder({ istem: 'istek', baglanti: durum.secili, metin: metinAlani.value, komutlar, zaman_asimi_sn: sure });
}

// --- sessions -----------------------------------------------------------------------

function oturumKarti(o) {
  if (durum.oturumlar.has(o.oturum_id)) kartiKaldir(durum.oturumlar.get(o.oturum_id));
  const ajan = durum.ajanlar.get(o.baglanti);
  const ot = {
    id: o.oturum_id, baglanti: o.baglanti, komutlar: o.komutlar || [], durum: 'bekliyor', gitti: o.zaman || Date.now(),
    bitis: Date.now() + (o.kalan_sn ?? o.zaman_asimi_sn ?? 60) * 1000, sayac: null, komutSonuclari: new Map(),
    resimler: [], adresler: new Set(),
  };
  ot.kart = el('article', { sinif: 'oturum', veri: { oturum: ot.id, durum: 'bekliyor' } });
  const acilis = saatMetni(o.zaman || Date.now());
  ot.baslik = el('header', {},
    el('h3', {}, 'Oturum · ', ...ajanAdi(ajan, o.baglanti).flat(), acilis ? ` · ${acilis}` : ''),
    el('small', { sinif: 'oturum-kimligi', title: 'Oturum kimliği' }, ot.id));
  ot.durumYazi = el('p', { sinif: 'durum', role: 'status' });
  ot.istekYazi = el('blockquote', { sinif: 'istek-metni' }, o.metin || '');
  ot.kontroller = el('div', { sinif: 'kontroller' });
  ot.sonuclar = el('div', { sinif: 'sonuclar' });
  ot.kart.append(ot.baslik, ot.durumYazi, ot.istekYazi,
    el('p', { sinif: 'istenen' }, 'İstenen komutlar: ', ot.komutlar.join(', ')), ot.kontroller, ot.sonuclar);
  durum.oturumlar.set(ot.id, ot);
  document.getElementById('oturumlar').prepend(ot.kart);
  document.getElementById('oturum-yok').hidden = true;
  if (o.durum === 'acik') {
    oturumDurumu(ot, 'acik', 'Kullanıcı kabul etti; oturum açık.');
    kontrolleriCiz(ot);
    return;
  }
  ot.kontroller.append(el('button', { type: 'button', sinif: 'geri-cek',
    onclick: () => gonder({ istem: 'geri_cek', baglanti: ot.baglanti, oturum_id: ot.id }) }, 'İsteği geri çek'));
  const sayacGuncelle = () => {
    const kalan = Math.max(0, Math.ceil((ot.bitis - Date.now()) / 1000));
    ot.durumYazi.textContent = kalan > 0
      ? `Kullanıcının kararı bekleniyor… (${kalan} sn)`
      : 'Süre doldu; ajanın yanıtı bekleniyor…';
  };
  sayacGuncelle();
  ot.sayac = setInterval(sayacGuncelle, 1000);
  if (o.olay === 'istek_gitti') {
    hatalariTemizle(document.getElementById('istek-formu'));
    bosalt(document.getElementById('hatalar'));  // what went wrong before is past
  }
}

// A card goes: its timers stop and its pictures' memory is given back.
function kartiKaldir(ot) {
  if (ot.sayac) clearInterval(ot.sayac);
  for (const s of ot.komutSonuclari.values()) if (s.sayac) clearInterval(s.sayac);
  for (const adres of ot.adresler) URL.revokeObjectURL(adres);
  ot.adresler.clear();
  ot.kart.remove();
  durum.oturumlar.delete(ot.id);
  document.getElementById('oturum-yok').hidden = durum.oturumlar.size > 0;
}

function oturumDurumu(ot, ne, metin) {
  ot.durum = ne;
  ot.kart.dataset.durum = ne;
  bosalt(ot.durumYazi);
  ot.durumYazi.append(...[metin].flat());
  if (ot.sayac) { clearInterval(ot.sayac); ot.sayac = null; }
  if (ne === 'bitti' || ne === 'reddedildi') {
    ot.kontroller.append(el('button', { type: 'button', sinif: 'karti-kaldir', onclick: () => kartiKaldir(ot) }, 'Kartı kaldır'));
  }
}

function oturumBitir(ot, metin) {
  bosalt(ot.kontroller);
  oturumDurumu(ot, 'bitti', metin);
  for (const s of ot.komutSonuclari.values()) {
    if (s.bekliyor) {
      s.bekliyor = false;
      if (s.sayac) { clearInterval(s.sayac); s.sayac = null; }
      s.kutu.dataset.kapandi = 'evet';
      s.durum.textContent = `Sonuç gelmeyecek: ${metin}`;
    }
  }
}

function kararGeldi(ot, m) {
  if (ot.durum !== 'bekliyor') return;
  bosalt(ot.kontroller);
  if (m.onay) {
    oturumDurumu(ot, 'acik', 'Kullanıcı kabul etti; oturum açık.');
    kontrolleriCiz(ot);
  } else {
    // A request refused at once while an earlier one of this agent still waited: the agent was busy.
    const mesgul = m.neden === 'gosterilemedi' && [...durum.oturumlar.values()].some(
      (o) => o !== ot && o.baglanti === ot.baglanti && o.durum === 'bekliyor' && o.gitti < ot.gitti);
    oturumDurumu(ot, 'reddedildi', mesgul ? MESGUL_RETTI
      : (sozluktenAl(KARAR_NEDENLERI, m.neden) || ['İstek bilinmeyen bir nedenle reddedildi: ', el('code', { sinif: 'kod' }, ajanYazisi(m.neden))]));
    ot.kart.dataset.neden = m.neden || '';
  }
}

function parametreGirdisi(p) {
  const kimlik = `p-${Math.random().toString(36).slice(2)}`;
  let girdi;
  if (p.tur === 'secim') {
    girdi = el('select', { id: kimlik, name: p.ad },
      p.zorunlu ? null : el('option', { value: '' }, '(varsayılan)'),
      (p.secenekler || []).map((s) => el('option', { value: s }, s)));
  } else if (p.tur === 'bool') {
    girdi = el('input', { id: kimlik, name: p.ad, type: 'checkbox' });
  } else if (p.tur === 'port') {
    girdi = el('input', { id: kimlik, name: p.ad, type: 'text', inputmode: 'numeric', spellcheck: 'false' });
  } else {
    girdi = el('input', { id: kimlik, name: p.ad, type: 'text', spellcheck: 'false', autocapitalize: 'off',
      placeholder: p.tur === 'host' ? 'ornek.com' : (p.tur === 'yol' ? '/' : '') });
  }
  girdi.dataset.tur = p.tur;
  if (p.zorunlu) girdi.dataset.zorunlu = 'evet';
  return el('label', { for: kimlik, sinif: 'parametre' }, p.etiket + (p.zorunlu ? '' : ' (isteğe bağlı)'), girdi);
}

// The agent's rules for a parameter, said in words; the value to send, or an error.
const KURALLAR = {
  host: (v) => {
    const h = v.trim().toLowerCase();
    if (!/^[a-z0-9.-]{1,253}$/.test(h) || h.includes('..')) {
      return { hata: 'Host adı ya da IPv4 adresi yalnız a–z, 0–9, nokta ve tire içerebilir; en çok 253 karakter, “..” olmadan (örn. ornek.com).' };
    }
    return { deger: h };
  },
  port: (v) => {
    const t = v.trim();
    if (!/^[0-9]{1,5}$/.test(t) || Number(t) < 1 || Number(t) > 65535) return { hata: 'Port 1 ile 65535 arasında bir sayı olmalı.' };
    return { deger: Number(t) };
  },
  yol: (v) => {
    const t = v.trim();
    if (!/^\/[A-Za-z0-9/_.~-]{0,120}$/.test(t)) {
      return { hata: 'Yol “/” ile başlar; ardından en çok 120 harf, rakam ya da / _ . ~ - gelebilir (boşluk, “?” ve “#” olmaz).' };
    }
    return { deger: t };
  },
};

// The parameters of a command form, or null when one breaks its rule (the
// error then stands beside that field).
function parametreleriTopla(form) {
  hatalariTemizle(form);
  const parametreler = {};
  let tamam = true;
  for (const g of form.querySelectorAll('[name]')) {
    if (g.dataset.tur === 'bool') { if (g.checked) parametreler[g.name] = true; continue; }
    if (g.value.trim() === '') {
      if (g.dataset.zorunlu) { alanHatasi(g, 'Bu alan gerekli.'); tamam = false; }
      continue;
    }
    const kural = sozluktenAl(KURALLAR, g.dataset.tur);
    if (!kural) { parametreler[g.name] = g.value; continue; }
    const r = kural(g.value);
    if (r.hata) { alanHatasi(g, r.hata); tamam = false; continue; }
    g.value = String(r.deger);
    parametreler[g.name] = r.deger;
  }
  return tamam ? parametreler : null;
}

function kontrolleriCiz(ot) {
  bosalt(ot.kontroller);
  for (const ad of ot.komutlar) {
    const tanim = komutTanimi(ad) || { ad, aciklama: '', parametreler: [] };
    const form = el('form', { sinif: 'komut-kontrol', veri: { komut: ad }, novalidate: true });
    form.append(el('div', { sinif: 'komut-baslik' }, el('code', {}, ad), ' ', el('span', {}, tanim.aciklama)),
      ...(tanim.parametreler || []).map(parametreGirdisi),
      el('button', { type: 'submit', sinif: 'calistir' }, 'Çalıştır'));
    form.addEventListener('submit', (e) => {
      e.preventDefault();
      const parametreler = parametreleriTopla(form);
      if (!parametreler) return;
      gonder({ istem: 'komut', baglanti: ot.baglanti, oturum_id: ot.id, komut: ad, parametreler });
    });
    ot.kontroller.append(form);
  }
  ot.kontroller.append(el('button', { type: 'button', sinif: 'oturumu-kapat',
    onclick: () => gonder({ istem: 'kapat', baglanti: ot.baglanti, oturum_id: ot.id }) }, 'Oturumu kapat'));
}

function komutGitti(o) {
  const ot = durum.oturumlar.get(o.oturum_id);
  if (!ot) return;
  const parametreler = Object.entries(o.parametreler || {}).map(([k, v]) => `${k}=${v}`).join(', ');
  const s = {
    bekliyor: true, komut: o.komut, gitti: o.zaman || Date.now(), sayac: null, sira: 0, yerler: new Map(), istenen: [],
    kutu: el('section', { sinif: 'sonuc', veri: { komut: o.komut, komutId: o.komut_id } }),
    durum: el('p', { sinif: 'sonuc-durumu', role: 'status' }, 'Çalışıyor…'),
  };
  s.kutu.append(el('h4', {}, el('code', {}, o.komut), parametreler ? ` (${parametreler})` : '',
    el('small', {}, ` · ${saatMetni(s.gitti)} · ${o.komut_id}`)), s.durum);
  if (o.komut !== 'program_kur') {
    const say = () => {
      s.durum.textContent = `Çalışıyor… (${Math.max(0, Math.floor((Date.now() - s.gitti) / 1000))} sn)`;
    };
    say();
    s.sayac = setInterval(say, 1000);
  } else {
    // The agent first asks the user, with a minute to answer.
    s.kutu.dataset.bekleyen = 'kurulum';
    const say = () => {
      const kalan = Math.max(0, Math.ceil((s.gitti + KURULUM_SURESI_SN * 1000 - Date.now()) / 1000));
      s.durum.textContent = kalan > 0
        ? `Kullanıcının kurulum onayı bekleniyor… (${kalan} sn)`
        : 'Kurulum sorusunun süresi doldu; ajanın yanıtı bekleniyor…';
    };
    say();
    s.sayac = setInterval(say, 1000);
  }
  ot.komutSonuclari.set(o.komut_id, s);
  // Newest first, as the cards are.
  ot.sonuclar.prepend(s.kutu);
  for (const f of ot.kontroller.querySelectorAll(`form[data-komut="${CSS.escape(o.komut)}"]`)) hatalariTemizle(f);
  bosalt(document.getElementById('hatalar'));
}

function degerMetni(v) {
  if (v === null || v === undefined) return '—';
  if (typeof v === 'boolean') return v ? 'evet' : 'hayır';
  if (typeof v === 'object') return JSON.stringify(v);
  return String(v);
}

// Standard base64 to bytes; null when it is not base64.
function base64Coz(metin) {
  if (typeof metin !== 'string' || !/^[A-Za-z0-9+/]*={0,2}$/.test(metin)) return null;
  try {
    const ikili = atob(metin);
    const baytlar = new Uint8Array(ikili.length);
    for (let i = 0; i < ikili.length; i++) baytlar[i] = ikili.charCodeAt(i);
    return baytlar;
  } catch (e) { return null; }
}

// The oldest picture of the session folds to a link that asks the relay for it again.
function resimKatla(ot) {
  while (ot.resimler.length > EN_FAZLA_RESIM) {
    const r = ot.resimler.shift();
    URL.revokeObjectURL(r.adres);
    ot.adresler.delete(r.adres);
    const yer = el('p', { sinif: 'katlanmis-resim', veri: { komutId: r.komutId, sira: r.sira } },
      el('a', { href: '#', sinif: 'yeniden-getir', onclick: (e) => {
        e.preventDefault();
        yer.textContent = 'Görüntü relay\'den yeniden isteniyor…';
        const s = ot.komutSonuclari.get(r.komutId);
        if (s) s.istenen.push(r.sira);
        gonder({ istem: 'sonuc_iste', oturum_id: ot.id, komut_id: r.komutId, sira: r.sira });
      } }, `Ekran görüntüsü${r.ekran} gizlendi (oturumda en çok ${EN_FAZLA_RESIM} görüntü tutulur); yeniden göster`));
    r.figur.replaceWith(yer);
    const s = ot.komutSonuclari.get(r.komutId);
    if (s) s.yerler.set(r.sira, yer);
  }
}

function goruntuGoster(ot, kutu, m, komutId, sira) {
  const baytlar = base64Coz(m.veri_b64);
  const png = baytlar && baytlar.length > 8 && baytlar[0] === 0x89 && baytlar[1] === 0x50 && baytlar[2] === 0x4e && baytlar[3] === 0x47;
  if (!png) { kutu.append(el('p', { sinif: 'hata' }, 'Gelen ekran görüntüsü bir PNG resmi değil.')); return; }
  const adres = URL.createObjectURL(new Blob([baytlar], { type: 'image/png' }));
  ot.adresler.add(adres);
  const ekran = m.ekran_sayisi > 1 ? ` ${m.ekran_no}/${m.ekran_sayisi}` : '';
  const resim = el('img', { sinif: 'ekran', src: adres, alt: `Ekran görüntüsü${ekran}` });
  resim.addEventListener('error', () => kutu.append(el('p', { sinif: 'hata' }, 'Ekran görüntüsü tarayıcıda açılamadı.')));
  const figur = el('figure', {}, el('a', { href: adres, target: '_blank', rel: 'noopener' }, resim),
    el('figcaption', {}, `Ekran${ekran} · `,
      el('a', { href: adres, target: '_blank', rel: 'noopener', sinif: 'tam-boyut' }, 'Tam boyut aç'), ' · ',
      el('a', { href: adres, download: `ekran-goruntusu${m.ekran_no ? '-' + m.ekran_no : ''}.png`, sinif: 'kaydet' }, 'Kaydet')));
  kutu.append(figur);
  ot.resimler.push({ adres, figur, komutId, sira, ekran });
  resimKatla(ot);
}

// Whether a result that the agent calls done still reports a failure.
function sorunluMu(s, m) {
  const a = m.alanlar || {};
  if (s.komut === 'web_erisim_tani' || sozlukte(a, 'neden')) return sozlukte(a, 'neden') && !(sozluktenAl(WEB_NEDENLERI, a.neden) || {}).iyi;
  if (s.komut === 'ag_tani') return a.dns_ok === false || a.tcp_ok === false;
  return false;
}

function hataMetni(s, m) {
  if (m.hata === 'kurulum_reddedildi' && Date.now() - s.gitti >= (KURULUM_SURESI_SN - 1) * 1000) return KURULUM_ZAMAN_ASIMI;
  return sozluktenAl(SONUC_HATALARI, m.hata) || 'Komut başarısız oldu; ajan bu kodu verdi.';
}

function sonucGeldi(ot, m) {
  let s = ot.komutSonuclari.get(m.komut_id);
  if (!s) return;
  if (s.sayac) { clearInterval(s.sayac); s.sayac = null; }
  const sira = s.yenidenGelen !== undefined ? s.yenidenGelen : s.sira++;
  const yer = s.yerler.get(sira);
  s.bekliyor = false;
  delete s.kutu.dataset.bekleyen;
  const sorunlu = !m.ok || sorunluMu(s, m);
  const parca = el('div', { sinif: sorunlu ? 'sonuc-parcasi basarisiz' : 'sonuc-parcasi ok',
    veri: { ok: m.ok ? 'evet' : 'hayir', sonuc: sorunlu ? 'sorunlu' : 'iyi' } });
  if (!m.ok) {
    s.durum.textContent = 'Başarısız.';
    parca.append(el('p', { sinif: 'hata' }, hataMetni(s, m), ' ', el('code', { sinif: 'kod' }, ajanYazisi(m.hata || ''))));
  } else if (sorunlu) {
    s.durum.textContent = 'Tamamlandı; sorun bulundu.';
    const a = m.alanlar || {};
    const neden = sozluktenAl(WEB_NEDENLERI, a.neden);
    const bilinmeyen = sozlukte(a, 'neden') && !neden;
    parca.append(el('p', { sinif: 'hata' },
      neden ? neden.metin : (bilinmeyen ? 'Ajan bilinmeyen bir sonuç kodu verdi.'
        : (a.dns_ok === false ? 'Ad çözülemedi (DNS).' : 'Bağlantı kurulamadı.')),
      a.neden ? [' ', el('code', { sinif: 'kod' }, ajanYazisi(a.neden))] : null));
  } else {
    s.durum.textContent = 'Tamamlandı.';
  }
  parca.prepend(el('p', { sinif: 'sonuc-zamani' }, `Geldi: ${saatMetni(Date.now())}`));
  if (m.ozet) parca.append(el('p', { sinif: 'ozet' }, ajanYazisi(m.ozet)));
  const alanlar = m.alanlar || {};
  const satirlar = [];
  for (const [k, v] of Object.entries(alanlar)) {
    const tanim = sozluktenAl(ALANLAR, k);
    if (tanim && tanim.gizle && tanim.gizle(alanlar)) continue;
    const deger = tanim && tanim.yaz && typeof v !== 'boolean' ? tanim.yaz(v) : degerMetni(v);
    satirlar.push(el('tr', { veri: { alan: k } }, el('th', { scope: 'row', title: k }, tanim ? tanim.etiket : ajanYazisi(k)),
      el('td', {}, ajanYazisi(deger))));
  }
  if (satirlar.length) parca.append(el('table', { sinif: 'alanlar' }, el('tbody', {}, satirlar)));
  if (m.veri_b64) goruntuGoster(ot, parca, m, m.komut_id, sira);
  if (yer) yer.replaceWith(parca); else s.kutu.append(parca);
  s.yerler.delete(sira);
}

function sonucTutulmadi(o) {
  const ot = durum.oturumlar.get(o.oturum_id);
  const s = ot && ot.komutSonuclari.get(o.komut_id);
  if (!s) return;
  const metin = 'Bu sonuç artık relay\'de tutulmuyor; komutu yeniden çalıştırın.';
  const yer = s.yerler.get(o.sira);
  if (yer) {
    yer.textContent = metin;
    s.istenen = s.istenen.filter((i) => i !== o.sira);
    return;
  }
  s.bekliyor = false;
  s.sira++;
  s.kutu.append(el('p', { sinif: 'tutulmadi' }, metin));
}

function ajandan(baglanti, m) {
  const ot = durum.oturumlar.get(m.oturum_id);
  if (!ot || ot.baglanti !== baglanti) return;
  if (m.tip === 'karar') kararGeldi(ot, m);
  else if (m.tip === 'sonuc') {
    const s = ot.komutSonuclari.get(m.komut_id);
    // A picture asked for again goes back to its place.
    if (s && s.istenen.length && m.veri_b64) {
      s.yenidenGelen = s.istenen.shift();
      sonucGeldi(ot, m);
      delete s.yenidenGelen;
      return;
    }
    sonucGeldi(ot, m);
  } else if (m.tip === 'kapat') {
    if (ot.durum !== 'bitti') oturumBitir(ot, sozluktenAl(KAPAT_NEDENLERI, m.neden) || 'Ajan oturumu bilinmeyen bir nedenle kapattı.');
    ot.kart.dataset.neden = m.neden || '';
  }
}

document.addEventListener('DOMContentLoaded', () => {
  const ara = document.getElementById('ajan-ara');
  ara.addEventListener('input', ajanYokYazisi);
  ara.addEventListener('input', () => alanHatasi(ara, ''));
  ara.addEventListener('keydown', aramaSec);
  document.getElementById('istek-formu').addEventListener('submit', istekGonder);
  document.getElementById('istek-metin').addEventListener('input', metinSayaci);
  document.getElementById('istek-sure').addEventListener('input', (e) => delete e.target.dataset.onaylanan);
  metinSayaci();
  baglan();
});
