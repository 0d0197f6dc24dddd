// The operator console. Everything an agent or the relay sends is shown as
// text (textContent, never innerHTML), and pictures only as decoded PNG blobs.
'use strict';

const durum = {
  soket: null,
  katalog: [],            // [{ad, aciklama, parametreler}]
  ajanlar: new Map(),     // baglanti -> ajan
  secili: null,           // baglanti of the chosen agent
  oturumlar: new Map(),   // oturum_id -> oturum
  bekleme: 500,           // ms before the next reconnect
};

const KARAR_NEDENLERI = {
  kullanici: 'Kullanıcı isteği reddetti.',
  zaman_asimi: 'Kullanıcı süresi içinde yanıt vermedi (zaman aşımı).',
  gosterilemedi: 'Onay sorusu kullanıcıya gösterilemedi.',
  kilitli: 'Kullanıcının oturumu kilitli.',
};

const KAPAT_NEDENLERI = {
  kullanici: 'Kullanıcı oturumu kesti (“Kes”).',
  tamam: 'Oturum kapatıldı.',
  ajan: 'Ajan oturumu kapattı.',
  bakim: 'Relay bakım için oturumu kapattı.',
  sahip_kayip: 'Oturumun sahibi ayrıldı.',
};

const SONUC_HATALARI = {
  desteklenmiyor: 'Bu komut bu ajanda desteklenmiyor.',
  komut_onaylanmadi: 'Kullanıcı bu komutu onaylamadı.',
  kurulum_reddedildi: 'Kullanıcı kurulumu onaylamadı.',
  ekran_kilitli: 'Ekran kilitli ya da boş (tek renk); görüntü gönderilmedi.',
  parametre_gecersiz: 'Parametreler geçersiz.',
  iptal: 'Komut, oturum bittiği için yarıda kaldı.',
};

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

function kodGoster(kod) {
  const k = String(kod || '');
  return /^[0-9]{6}$/.test(k) ? k.slice(0, 3) + ' ' + k.slice(3) : k;
}

function komutTanimi(ad) { return durum.katalog.find((k) => k.ad === ad); }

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
    setTimeout(baglan, durum.bekleme);
    durum.bekleme = Math.min(durum.bekleme * 2, 10000);
  });
}

function gonder(istem) {
  if (!durum.soket || durum.soket.readyState !== WebSocket.OPEN) {
    hataGoster('Relay ile bağlantı yok; ileti gönderilemedi.');
    return false;
  }
  durum.soket.send(JSON.stringify(istem));
  return true;
}

function olayIsle(o) {
  switch (o.olay) {
    case 'merhaba':
      durum.katalog = Array.isArray(o.katalog) ? o.katalog : [];
      durum.ajanlar.clear();
      for (const a of o.ajanlar || []) durum.ajanlar.set(a.baglanti, a);
      if (durum.secili !== null && !durum.ajanlar.has(durum.secili)) durum.secili = null;
      ajanlariCiz();
      formuCiz();
      break;
    case 'ajan_geldi':
      durum.ajanlar.set(o.ajan.baglanti, o.ajan);
      ajanlariCiz();
      if (durum.secili === o.ajan.baglanti) formuCiz();
      break;
    case 'ajan_gitti':
      durum.ajanlar.delete(o.baglanti);
      if (durum.secili === o.baglanti) durum.secili = null;
      for (const ot of durum.oturumlar.values()) {
        if (ot.baglanti === o.baglanti && (ot.durum === 'bekliyor' || ot.durum === 'acik')) {
          oturumBitir(ot, 'Ajanın bağlantısı koptu; oturum bitti.');
        }
      }
      ajanlariCiz();
      formuCiz();
      break;
    case 'istek_gitti': istekGitti(o); break;
    case 'komut_gitti': komutGitti(o); break;
    case 'kapat_gitti': {
      const ot = durum.oturumlar.get(o.oturum_id);
      if (ot && ot.durum !== 'bitti' && ot.durum !== 'reddedildi') oturumBitir(ot, 'Oturumu siz kapattınız.');
      break;
    }
    case 'ajandan': ajandan(o.baglanti, o.mesaj || {}); break;
    case 'hata': hataGoster(o.metin); break;
    default: break;
  }
}

// --- agents -------------------------------------------------------------------

function ajanUyar(a, aranan) {
  const s = aranan.trim().toLowerCase().replace(/\s+/g, '');
  if (!s) return true;
  return String(a.kod).includes(s) || String(a.takma_ad || '').toLowerCase().includes(s);
}

function ajanlariCiz() {
  const govde = document.querySelector('#ajanlar tbody');
  bosalt(govde);
  const aranan = document.getElementById('ajan-ara').value;
  const ajanlar = [...durum.ajanlar.values()].sort((x, y) => x.baglanti - y.baglanti);
  let gorunen = 0;
  for (const a of ajanlar) {
    if (!ajanUyar(a, aranan)) continue;
    gorunen++;
    const secili = durum.secili === a.baglanti;
    govde.append(el('tr', { veri: { baglanti: a.baglanti, kod: a.kod }, sinif: secili ? 'secili' : '' },
      el('td', { sinif: 'kod' }, kodGoster(a.kod)),
      el('td', { sinif: 'takma-ad' }, a.takma_ad || '—'),
      el('td', {}, a.ad || '—', el('br'), el('small', {}, [a.platform, a.surum, a.parmak_izi].filter(Boolean).join(' · '))),
      el('td', { sinif: 'yetenekler' }, (a.yetenekler || []).length ? a.yetenekler.join(', ') : '—'),
      el('td', {}, a.ui ? 'Var' : 'Yok'),
      el('td', {}, el('button', { type: 'button', sinif: 'sec', onclick: () => ajanSec(a.baglanti) },
        secili ? 'Seçili' : 'Seç'))));
  }
  document.getElementById('ajan-yok').hidden = gorunen > 0;
  document.getElementById('ajan-yok').textContent = durum.ajanlar.size
    ? 'Aramaya uyan ajan yok.' : 'Henüz bağlı ajan yok. Ajanı başlatın; kodu burada görünür.';
}

function ajanSec(no) {
  durum.secili = no;
  ajanlariCiz();
  formuCiz();
}

// --- the request form -----------------------------------------------------------

function formuCiz() {
  const form = document.getElementById('istek-formu');
  const ajan = durum.secili !== null ? durum.ajanlar.get(durum.secili) : null;
  form.hidden = !ajan;
  document.getElementById('secili-yok').hidden = !!ajan;
  if (!ajan) return;
  document.getElementById('secili-ajan').textContent =
    `${kodGoster(ajan.kod)}${ajan.takma_ad ? ' (' + ajan.takma_ad + ')' : ''} · ${ajan.ad || ''}`;
  // The agent's own commands first; the rest of the catalog may still be
  // asked for (the agent answers them as not supported), folded away.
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
      el('input', { type: 'checkbox', name: 'komut', value: k.ad, checked: onceki.has(k.ad) }),
      el('code', {}, k.ad), ' ', el('span', {}, k.aciklama)));
  }
  if (!yetenek.size) kutu.append(el('p', { sinif: 'bos' }, 'Bu ajan hiçbir komut bildirmedi.'));
  document.getElementById('diger-komutlar').hidden = digerSayisi === 0;
}

function istekGonder(olay) {
  olay.preventDefault();
  if (durum.secili === null) { hataGoster('Önce bir ajan seçin.'); return; }
  const komutlar = [...document.querySelectorAll('#istek-formu input[name="komut"]:checked')].map((i) => i.value);
  const metin = document.getElementById('istek-metin').value;
  const sure = Number(document.getElementById('istek-sure').value);
  if (!metin.trim()) { hataGoster('Kullanıcıya gösterilecek metni yazın.'); return; }
  if (komutlar.length === 0) { hataGoster('En az bir komut seçin.'); return; }
  if (komutlar.length > 5) { hataGoster('Bir istekte en çok 5 komut olabilir.'); return; }
  if (!Number.isInteger(sure) || sure < 1 || sure > 600) { hataGoster('Karar süresi 1 ile 600 saniye arasında olmalı.'); return; }
  gonder({ istem: 'istek', baglanti: durum.secili, metin, komutlar, zaman_asimi_sn: sure });
}

// --- sessions -----------------------------------------------------------------------

function istekGitti(o) {
  const ajan = durum.ajanlar.get(o.baglanti);
  const ot = {
    id: o.oturum_id, baglanti: o.baglanti, komutlar: o.komutlar || [], durum: 'bekliyor',
    bitis: Date.now() + (o.zaman_asimi_sn || 60) * 1000, sayac: null, komutSonuclari: new Map(),
    ajanAdi: ajan ? `${kodGoster(ajan.kod)}${ajan.takma_ad ? ' (' + ajan.takma_ad + ')' : ''}` : `#${o.baglanti}`,
  };
  ot.kart = el('article', { sinif: 'oturum', veri: { oturum: ot.id, durum: 'bekliyor' } });
  ot.baslik = el('header', {},
    el('h3', {}, `Oturum ${ot.id}`), el('span', { sinif: 'ajan-adi' }, ot.ajanAdi));
  ot.durumYazi = el('p', { sinif: 'durum', role: 'status' });
  ot.istekYazi = el('blockquote', { sinif: 'istek-metni' }, o.metin || '');
  ot.kontroller = el('div', { sinif: 'kontroller' });
  ot.sonuclar = el('div', { sinif: 'sonuclar' });
  ot.kart.append(ot.baslik, ot.durumYazi, ot.istekYazi,
    el('p', { sinif: 'istenen' }, 'İstenen komutlar: ', ot.komutlar.join(', ')), ot.kontroller, ot.sonuclar);
  durum.oturumlar.set(ot.id, ot);
  const kap = document.getElementById('oturumlar');
  kap.prepend(ot.kart);
  document.getElementById('oturum-yok').hidden = true;
  const sayacGuncelle = () => {
    const kalan = Math.max(0, Math.ceil((ot.bitis - Date.now()) / 1000));
    ot.durumYazi.textContent = kalan > 0
      ? `Kullanıcının kararı bekleniyor… (${kalan} sn)`
      : 'Süre doldu; ajanın yanıtı bekleniyor…';
  };
  sayacGuncelle();
  ot.sayac = setInterval(sayacGuncelle, 1000);
}

function oturumDurumu(ot, ne, metin) {
  ot.durum = ne;
  ot.kart.dataset.durum = ne;
  ot.durumYazi.textContent = metin;
  if (ot.sayac) { clearInterval(ot.sayac); ot.sayac = null; }
}

function oturumBitir(ot, metin) {
  oturumDurumu(ot, 'bitti', metin);
  bosalt(ot.kontroller);
  for (const s of ot.komutSonuclari.values()) {
    if (s.bekliyor) { s.bekliyor = false; s.durum.textContent = 'Sonuç gelmedi: oturum bitti.'; }
  }
}

function kararGeldi(ot, m) {
  if (ot.durum !== 'bekliyor') return;
  if (m.onay) {
    oturumDurumu(ot, 'acik', 'Kullanıcı kabul etti; oturum açık.');
    kontrolleriCiz(ot);
  } else {
    oturumDurumu(ot, 'reddedildi', KARAR_NEDENLERI[m.neden] || `İstek reddedildi (${m.neden}).`);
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
    girdi = el('input', { id: kimlik, name: p.ad, type: 'number', min: 1, max: 65535, required: p.zorunlu });
  } else {
    girdi = el('input', { id: kimlik, name: p.ad, type: 'text', required: p.zorunlu, spellcheck: 'false',
      placeholder: p.tur === 'host' ? 'ornek.com' : (p.tur === 'yol' ? '/' : '') });
  }
  girdi.dataset.tur = p.tur;
  return el('label', { for: kimlik, sinif: 'parametre' }, p.etiket + (p.zorunlu ? '' : ' (isteğe bağlı)'), girdi);
}

function parametreleriTopla(form) {
  const parametreler = {};
  for (const g of form.querySelectorAll('[name]')) {
    if (g.dataset.tur === 'bool') { if (g.checked) parametreler[g.name] = true; continue; }
    if (g.value === '') continue;
    parametreler[g.name] = g.dataset.tur === 'port' ? Number(g.value) : g.value;
  }
  return parametreler;
}

function kontrolleriCiz(ot) {
  bosalt(ot.kontroller);
  for (const ad of ot.komutlar) {
    const tanim = komutTanimi(ad) || { ad, aciklama: '', parametreler: [] };
    const form = el('form', { sinif: 'komut-kontrol', veri: { komut: ad } });
    form.append(el('div', { sinif: 'komut-baslik' }, el('code', {}, ad), ' ', el('span', {}, tanim.aciklama)),
      ...(tanim.parametreler || []).map(parametreGirdisi),
      el('button', { type: 'submit', sinif: 'calistir' }, 'Çalıştır'));
    form.addEventListener('submit', (e) => {
      e.preventDefault();
      if (!form.reportValidity()) return;
      gonder({ istem: 'komut', baglanti: ot.baglanti, oturum_id: ot.id, komut: ad, parametreler: parametreleriTopla(form) });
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
    bekliyor: true,
    kutu: el('section', { sinif: 'sonuc', veri: { komut: o.komut, komutId: o.komut_id } }),
    durum: el('p', { sinif: 'sonuc-durumu' }, 'Çalışıyor…'),
  };
  s.kutu.append(el('h4', {}, el('code', {}, o.komut), parametreler ? ` (${parametreler})` : '', el('small', {}, ` · ${o.komut_id}`)), s.durum);
  ot.komutSonuclari.set(o.komut_id, s);
  ot.sonuclar.append(s.kutu);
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

function goruntuGoster(kutu, m) {
  const baytlar = base64Coz(m.veri_b64);
  const png = baytlar && baytlar.length > 8 && baytlar[0] === 0x89 && baytlar[1] === 0x50 && baytlar[2] === 0x4e && baytlar[3] === 0x47;
  if (!png) { kutu.append(el('p', { sinif: 'hata' }, 'Gelen ekran görüntüsü bir PNG resmi değil.')); return; }
  const adres = URL.createObjectURL(new Blob([baytlar], { type: 'image/png' }));
  const ekran = m.ekran_sayisi > 1 ? ` ${m.ekran_no}/${m.ekran_sayisi}` : '';
  const resim = el('img', { sinif: 'ekran', src: adres, alt: `Ekran görüntüsü${ekran}` });
  resim.addEventListener('error', () => kutu.append(el('p', { sinif: 'hata' }, 'Ekran görüntüsü tarayıcıda açılamadı.')));
  kutu.append(el('figure', {}, el('a', { href: adres, target: '_blank', rel: 'noopener' }, resim),
    el('figcaption', {}, `Ekran${ekran} · `,
      el('a', { href: adres, target: '_blank', rel: 'noopener', sinif: 'tam-boyut' }, 'Tam boyut aç'), ' · ',
      el('a', { href: adres, download: `ekran-goruntusu${m.ekran_no ? '-' + m.ekran_no : ''}.png`, sinif: 'kaydet' }, 'Kaydet'))));
}

function sonucGeldi(ot, m) {
  let s = ot.komutSonuclari.get(m.komut_id);
  if (!s) {
    s = { bekliyor: true, kutu: el('section', { sinif: 'sonuc', veri: { komutId: m.komut_id } }), durum: el('p') };
    s.kutu.append(el('h4', {}, m.komut_id), s.durum);
    ot.komutSonuclari.set(m.komut_id, s);
    ot.sonuclar.append(s.kutu);
  }
  s.bekliyor = false;
  s.durum.textContent = m.ok ? 'Tamamlandı.' : 'Başarısız.';
  const parca = el('div', { sinif: m.ok ? 'sonuc-parcasi ok' : 'sonuc-parcasi basarisiz', veri: { ok: m.ok ? 'evet' : 'hayir' } });
  if (!m.ok) parca.append(el('p', { sinif: 'hata' }, SONUC_HATALARI[m.hata] || 'Komut başarısız oldu.', ' ', el('code', {}, m.hata || '')));
  else if (m.hata) parca.append(el('p', { sinif: 'uyari' }, el('code', {}, m.hata)));
  if (m.ozet) parca.append(el('p', { sinif: 'ozet' }, m.ozet));
  const alanlar = Object.entries(m.alanlar || {});
  if (alanlar.length) {
    parca.append(el('table', { sinif: 'alanlar' },
      el('tbody', {}, alanlar.map(([k, v]) => el('tr', { veri: { alan: k } }, el('th', { scope: 'row' }, k), el('td', {}, degerMetni(v)))))));
  }
  if (m.veri_b64) goruntuGoster(parca, m);
  s.kutu.append(parca);
}

function ajandan(baglanti, m) {
  const ot = durum.oturumlar.get(m.oturum_id);
  if (!ot || ot.baglanti !== baglanti) return;
  if (m.tip === 'karar') kararGeldi(ot, m);
  else if (m.tip === 'sonuc') sonucGeldi(ot, m);
  else if (m.tip === 'kapat') {
    if (ot.durum !== 'bitti') oturumBitir(ot, KAPAT_NEDENLERI[m.neden] || `Ajan oturumu kapattı (${m.neden}).`);
    ot.kart.dataset.neden = m.neden || '';
  }
}

document.addEventListener('DOMContentLoaded', () => {
  document.getElementById('ajan-ara').addEventListener('input', ajanlariCiz);
  document.getElementById('istek-formu').addEventListener('submit', istekGonder);
  baglan();
});
