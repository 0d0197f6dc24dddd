#!/usr/bin/python3
"""The operator console in a real browser, against the real relay and agent.

Headless Chromium (driven by Selenium through chromedriver) opens the console
of a real gelistirme-relay; a real uzak-destek registers with it and shows
its dialogs through a stand-in dialog program, whose answers the test steers
per dialog kind; the agent's screen is an Xvfb display with a pattern on it.

    PYTHONPATH=tests/ortak konsol_tarayici_test.py --relay PATH --ajan PATH [unittest options]

With UZAK_KONSOL_RESMI=file.png the full call also leaves a picture of the
page in the middle of the call (the README's).
"""

import http.client
import os
import re
import shutil
import signal
import ssl
import subprocess
import tempfile
import time
import unittest
import urllib.parse

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

import programlar
import surec
from ajan_sureci import AjanSureci
from betikli_ajan import BetikliAjan
from ws_istemci import Kapandi
from gelistirme_relay import RelaySureci
from xvfb import Xvfb

# Generous bounds: the agent runs under ASan on a shared, loaded machine.
BEKLEME = 60
EKRAN_GENISLIGI = 1024
EKRAN_YUKSEKLIGI = 768

# The stand-in dialog program. Every start is noted in "cagrilar". The
# access-code window stays open until the agent ends it; the consent
# question answers with the status in "soru_durum" (0 accept), or hangs
# while "soru_asili" exists; the session window reads its status lines and
# leaves as "Kes" does (status 1) at the first line after "kes" appears.
SAHTE_DIYALOG = r"""#!/bin/sh
d=${0%/*}
printf '%s\n' "$*" >> "$d/cagrilar"
case " $* " in
  *" --extra-button"*) exec /bin/sleep 3600 ;;
  *" --question "*)
    if [ -f "$d/soru_asili" ]; then exec /bin/sleep 3600; fi
    if [ -f "$d/soru_durum" ]; then exit "$(/bin/cat "$d/soru_durum")"; fi
    exit 0 ;;
  *" --progress "*)
    while IFS= read -r satir; do
      if [ -f "$d/kes" ]; then /bin/rm -f "$d/kes"; exit 1; fi
    done
    exit 0 ;;
esac
exit 0
"""


def bekle(kosul, sinir=BEKLEME, aralik=0.05):
    return surec.bekle(kosul, sinir, aralik)


def soru_surecleri(ajan):
    """The agent's children that are the stand-in's consent question (a `sleep` it became)."""
    pidler = []
    for ad in os.listdir('/proc'):
        if not ad.isdigit():
            continue
        try:
            durum = surec.dosya_oku(f'/proc/{ad}/status')
            with open(f'/proc/{ad}/cmdline', 'rb') as f:
                komut = f.read().split(b'\0')
        except OSError:
            continue
        ust = re.search(r'^PPid:\s+(\d+)$', durum, re.M)
        if ust and int(ust.group(1)) == ajan and komut and komut[0].endswith(b'sleep'):
            pidler.append(int(ad))
    return pidler


class Ortam:
    """Xvfb, the relay, the agent and the browser of one test run."""

    def __init__(self):
        self.dizin = tempfile.mkdtemp(prefix='uzak-konsol-')
        self.surecler = []
        self.tarayici = None

    def baslat(self):
        self._ekran()
        self._diyalog()
        self._relay()
        self._ajan()
        self._tarayici()

    def _surec(self, argv, ad, **kw):
        p = surec.baslat(argv, self.dizin, ad, **kw)
        self.surecler.append(p)
        return p

    def cikti(self, ad):
        return surec.dosya_oku(os.path.join(self.dizin, ad + '.out'))

    def hata(self, ad):
        return surec.dosya_oku(os.path.join(self.dizin, ad + '.err'))

    def _ekran(self):
        xvfb = Xvfb(self.dizin, EKRAN_GENISLIGI, EKRAN_YUKSEKLIGI, BEKLEME)
        self.surecler.append(xvfb.p)
        self.ekran = xvfb.ekran
        # A window on the black root: a screen of one colour counts as locked and is not sent.
        # A loaded machine may keep the new server from answering at once: try again a few times.
        gorundu = False
        for _ in range(3):
            pencere = self._surec(['xmessage', '-display', self.ekran, '-geometry', '600x300+150+120',
                                   'uzak-destek: this screen should show up in the console'], 'xmessage')
            gorundu = bekle(lambda: pencere.poll() is not None or 'xmessage' in subprocess.run(
                ['xwininfo', '-display', self.ekran, '-root', '-tree'], capture_output=True, text=True).stdout,
                aralik=0.2) and pencere.poll() is None
            if gorundu:
                break
            time.sleep(1)
        if not gorundu:
            raise RuntimeError('xmessage penceresi açılmadı: ' + self.hata('xmessage'))

    def _diyalog(self):
        self.diyalog = os.path.join(self.dizin, 'diyalog')
        os.mkdir(self.diyalog)
        betik = os.path.join(self.diyalog, '.sahte-diyalog')
        with open(betik, 'w') as f:
            f.write(SAHTE_DIYALOG)
        os.chmod(betik, 0o700)
        for ad in ('qarma', 'zenity', 'matedialog'):
            os.symlink('.sahte-diyalog', os.path.join(self.diyalog, ad))

    def diyalog_dosyasi(self, ad, icerik=None):
        yol = os.path.join(self.diyalog, ad)
        if icerik is None:
            if os.path.exists(yol):
                os.remove(yol)
        else:
            with open(yol, 'w') as f:
                f.write(icerik)

    def diyalog_cagrilari(self):
        return surec.dosya_oku(os.path.join(self.diyalog, 'cagrilar'))

    def _relay(self):
        self.relay = RelaySureci(programlar.RELAY, self.dizin)
        self.surecler.append(self.relay.p)
        self.sertifika = self.relay.sertifika
        self.konsol_adresi = self.relay.konsol_adresi
        self.host, self.port, self.anahtar = self.relay.host, self.relay.port, self.relay.anahtar

    def _ajan(self):
        self.ajan = AjanSureci(programlar.AJAN, self.dizin, self.dizin, self.relay, self.diyalog,
                               {'DISPLAY': self.ekran, 'XDG_SESSION_TYPE': 'x11'})
        self.surecler.append(self.ajan.p)
        self.kod = bekle(self.ajan.kod)
        if not self.kod:
            raise RuntimeError('ajan erişim kodunu yazmadı: ' + self.hata('ajan'))

    def _tarayici(self):
        secenekler = webdriver.ChromeOptions()
        secenekler.binary_location = '/usr/bin/chromium'
        for a in ('--headless=new', '--no-sandbox', '--disable-dev-shm-usage', '--disable-gpu',
                  '--ignore-certificate-errors', f'--user-data-dir={os.path.join(self.dizin, "chromium")}',
                  '--window-size=1400,1000'):
            secenekler.add_argument(a)
        servis = Service('/usr/bin/chromedriver', log_path=os.path.join(self.dizin, 'chromedriver.log'))
        self.tarayici = webdriver.Chrome(service=servis, options=secenekler)
        self.tarayici.set_page_load_timeout(BEKLEME)

    def kapat(self):
        if self.tarayici is not None:
            try:
                self.tarayici.quit()
            except Exception:  # the browser may be gone already
                pass
        for p in reversed(self.surecler):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
        for p in reversed(self.surecler):
            try:
                p.wait(timeout=BEKLEME)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        shutil.rmtree(self.dizin, ignore_errors=True)


ORTAM = None


def setUpModule():
    global ORTAM
    ORTAM = Ortam()
    try:
        ORTAM.baslat()
    except BaseException:
        ORTAM.kapat()
        raise


def tearDownModule():
    ORTAM.kapat()


def tls_baglantisi():
    baglam = ssl.create_default_context(cafile=ORTAM.sertifika)
    baglam.check_hostname = False
    return http.client.HTTPSConnection(ORTAM.host, ORTAM.port, context=baglam, timeout=BEKLEME)


def http_al(yol, basliklar=None):
    b = tls_baglantisi()
    b.request('GET', yol, headers=basliklar or {})
    yanit = b.getresponse()
    govde = yanit.read()
    b.close()
    return yanit.status, dict(yanit.getheaders()), govde


def cerez_adi():
    """The name of this relay's cookie, from the answer to the printed address."""
    _, basliklar, _ = http_al(f'/konsol/?anahtar={ORTAM.anahtar}')
    return basliklar['Set-Cookie'].split('=', 1)[0]


def yukseltme_basliklari(ek=None):
    basliklar = {'Connection': 'Upgrade', 'Upgrade': 'websocket', 'Sec-WebSocket-Version': '13',
                 'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ=='}
    basliklar.update(ek or {})
    return basliklar


def resim_kaydet(tarayici, yol):
    """The README's picture of the console mid-call, as a small palette PNG."""
    from PIL import Image
    boyut = tarayici.get_window_size()
    tarayici.set_window_size(1400, 1240)
    tarayici.execute_script('window.scrollTo(0, 0)')
    ham = yol + '.ham.png'
    tarayici.save_screenshot(ham)
    tarayici.set_window_size(boyut['width'], boyut['height'])
    with Image.open(ham) as r:
        r.convert('RGB').quantize(colors=64, method=Image.Quantize.MEDIANCUT).save(yol, optimize=True)
    os.remove(ham)


class Erisim(unittest.TestCase):
    """Without the key, or with a wrong one, nothing of the console is given out."""

    def assertHicbirSeyYok(self, govde):
        for parca in (b'<', b'konsol.js', b'canli', ORTAM.anahtar.encode(), ORTAM.kod.encode()):
            self.assertNotIn(parca, govde)

    def test_anahtarsiz_ve_yanlis_anahtarla_ret(self):
        cerez = cerez_adi()
        yanlis = 'f' * len(ORTAM.anahtar)
        yarim = ORTAM.anahtar[:-1]
        durumlar = [
            ('/konsol/', {}, 401),
            ('/konsol', {}, 401),
            ('/konsol/index.html', {}, 401),
            ('/konsol/konsol.js', {}, 401),
            ('/konsol/konsol.css', {}, 401),
            ('/konsol/yok.txt', {}, 401),
            (f'/konsol/?anahtar={yanlis}', {}, 403),
            (f'/konsol/?anahtar={yarim}', {}, 403),
            ('/konsol/?anahtar=', {}, 403),
            ('/konsol/konsol.js', {'Cookie': f'{cerez}={yanlis}'}, 403),
            ('/konsol/canli', yukseltme_basliklari(), 401),
            ('/konsol/canli', yukseltme_basliklari({'Cookie': f'{cerez}={yanlis}'}), 403),
            ('/konsol/canli', yukseltme_basliklari({'Cookie': f'{cerez}={ORTAM.anahtar}',
                                                    'Origin': 'https://baska.example'}), 403),
        ]
        for yol, basliklar, beklenen in durumlar:
            with self.subTest(yol=yol, basliklar=basliklar):
                durum, _, govde = http_al(yol, basliklar)
                self.assertEqual(durum, beklenen)
                self.assertHicbirSeyYok(govde)

    def test_anahtar_cereze_tasinir(self):
        durum, basliklar, _ = http_al(f'/konsol/?anahtar={ORTAM.anahtar}')
        self.assertEqual(durum, 303)
        self.assertEqual(basliklar.get('Location'), '/konsol/')
        cerez = basliklar.get('Set-Cookie', '')
        self.assertRegex(cerez, rf'^__Host-konsol-[0-9a-f]{{8}}={ORTAM.anahtar};')
        for bayrak in ('Secure', 'HttpOnly', 'SameSite=Strict', 'Path=/;'):
            self.assertIn(bayrak, cerez)
        durum, basliklar, govde = http_al('/konsol/', {'Cookie': f'{cerez_adi()}={ORTAM.anahtar}'})
        self.assertEqual(durum, 200)
        self.assertIn(b'/konsol/konsol.js', govde)
        self.assertIn("script-src 'self'", basliklar.get('Content-Security-Policy', ''))


class SayfaTesti(unittest.TestCase):
    """One page, opened once with the printed address, for the call tests."""

    @classmethod
    def setUpClass(cls):
        cls.t = ORTAM.tarayici
        cls.t.get(ORTAM.konsol_adresi)
        WebDriverWait(cls.t, BEKLEME).until(
            lambda t: t.find_element(By.ID, 'baglanti-durumu').get_attribute('data-durum') == 'bagli')
        # The socket opens before the relay's greeting arrives, and the
        # greeting drops every row it does not list: a row a test adds before
        # then would vanish under it. The real agent's row comes with it.
        WebDriverWait(cls.t, BEKLEME).until(
            lambda t: t.find_elements(By.CSS_SELECTOR, f'#ajanlar tr[data-kod="{ORTAM.kod}"]'))

    def setUp(self):
        ORTAM.diyalog_dosyasi('soru_durum', None)
        ORTAM.diyalog_dosyasi('soru_asili', None)
        ORTAM.diyalog_dosyasi('kes', None)

    def bul(self, css, kok=None):
        return WebDriverWait(self.t, BEKLEME).until(lambda t: (kok or t).find_element(By.CSS_SELECTOR, css),
                                                    message=f'{css} görünmedi')

    def kosul(self, f, mesaj):
        """Waits for `f`; `mesaj` (a text, or a function giving one) says what failed."""
        try:
            return WebDriverWait(self.t, BEKLEME).until(lambda t: f())
        except TimeoutException:
            self.fail(mesaj() if callable(mesaj) else mesaj)

    def ajani_sec(self):
        satir = self.bul(f'#ajanlar tr[data-kod="{ORTAM.kod}"]')
        satir.find_element(By.CSS_SELECTOR, 'button.sec').click()
        self.bul('#istek-formu:not([hidden])')

    def istek_gonder(self, komutlar, metin, sure=60):
        self.ajani_sec()
        for kutu in self.t.find_elements(By.CSS_SELECTOR, '#komut-secimi input[name="komut"]'):
            if kutu.is_selected() != (kutu.get_attribute('value') in komutlar):
                kutu.click()
        alan = self.t.find_element(By.ID, 'istek-metin')
        alan.clear()
        alan.send_keys(metin)
        sure_alani = self.t.find_element(By.ID, 'istek-sure')
        sure_alani.clear()
        sure_alani.send_keys(str(sure))
        onceki = {e.get_attribute('data-oturum') for e in self.t.find_elements(By.CSS_SELECTOR, 'article.oturum')}
        self.t.find_element(By.ID, 'istek-gonder').click()
        if sure < 10:
            # A short decision time is asked about beside its field first; a second press sends.
            uyari = self.bul('.alan:has(#istek-sure) .alan-hatasi')
            self.assertIn(f'yalnız {sure} saniye', uyari.text)
            self.assertEqual({e.get_attribute('data-oturum') for e in self.t.find_elements(By.CSS_SELECTOR, 'article.oturum')},
                             onceki)
            self.t.find_element(By.ID, 'istek-gonder').click()
        yeni = self.kosul(lambda: [e for e in self.t.find_elements(By.CSS_SELECTOR, 'article.oturum')
                                   if e.get_attribute('data-oturum') not in onceki], 'oturum kartı çıkmadı')
        return yeni[0]

    def durum_bekle(self, kart, durum):
        self.kosul(lambda: kart.get_attribute('data-durum') == durum,
                   lambda: f'oturum {durum} olmadı: {kart.get_attribute("data-durum")} · {kart.text}')

    def alanlar(self, parca):
        """Each field of a result: key -> (label, value)."""
        return {s.get_attribute('data-alan'): (s.find_element(By.TAG_NAME, 'th').text, s.find_element(By.TAG_NAME, 'td').text)
                for s in parca.find_elements(By.CSS_SELECTOR, 'table.alanlar tr')}

    def calistir(self, kart, komut):
        kontrol = self.bul(f'form.komut-kontrol[data-komut="{komut}"]', kart)
        kontrol.find_element(By.CSS_SELECTOR, 'button.calistir').click()
        return self.bul(f'.sonuc[data-komut="{komut}"] .sonuc-parcasi', kart)

    def test_tam_destek_cagrisi(self):
        kart = self.istek_gonder(['sistem_bilgisi', 'ekran_goruntusu'], 'Konsol denemesi: sistem ve ekran')
        self.durum_bekle(kart, 'acik')
        self.assertIn('Konsol denemesi: sistem ve ekran', ORTAM.diyalog_cagrilari())

        sistem = self.calistir(kart, 'sistem_bilgisi')
        self.assertEqual(sistem.get_attribute('data-ok'), 'evet', sistem.text)
        alanlar = self.alanlar(sistem)
        self.assertEqual(alanlar.get('os'), ('İşletim sistemi', 'linux'))
        for anahtar in ('surum', 'hostname', 'kullanici', 'uptime_sn'):
            self.assertIn(anahtar, alanlar)
        self.assertEqual(alanlar['uptime_sn'][0], 'Açık kalma süresi')
        self.assertRegex(alanlar['uptime_sn'][1], r'\d+ dk$')
        self.assertRegex(sistem.find_element(By.CSS_SELECTOR, '.ozet').text, r'^İşletim sistemi linux, açık kalma \d+ saat')

        secim = self.bul('form.komut-kontrol[data-komut="ekran_goruntusu"] select[name="ekran"]', kart)
        secenekler = [o.get_attribute('value') for o in secim.find_elements(By.TAG_NAME, 'option')]
        self.assertEqual(secenekler, ['', 'birincil', 'tum'])
        secim.find_element(By.CSS_SELECTOR, 'option[value="tum"]').click()
        ekran = self.calistir(kart, 'ekran_goruntusu')
        self.assertIn('ekran=tum', self.bul('.sonuc[data-komut="ekran_goruntusu"] h4', kart).text)
        self.assertEqual(ekran.get_attribute('data-ok'), 'evet', ekran.text)
        resim = self.bul('img.ekran', ekran)
        genislik = self.kosul(lambda: self.t.execute_script(
            'const r = arguments[0]; return r.complete && r.naturalWidth;', resim), 'resim çözülmedi')
        self.assertEqual(genislik, EKRAN_GENISLIGI)
        self.assertEqual(self.t.execute_script('return arguments[0].naturalHeight;', resim), EKRAN_YUKSEKLIGI)
        self.assertEqual(self.alanlar(ekran).get('genislik'), ('Genişlik', f'{EKRAN_GENISLIGI} piksel'))
        kaydet = ekran.find_element(By.CSS_SELECTOR, 'a.kaydet')
        self.assertTrue(kaydet.get_attribute('href').startswith('blob:'))
        self.assertTrue(kaydet.get_attribute('download').endswith('.png'))
        self.assertEqual(ekran.find_element(By.CSS_SELECTOR, 'a.tam-boyut').get_attribute('href'), kaydet.get_attribute('href'))

        if os.environ.get('UZAK_KONSOL_RESMI'):
            resim_kaydet(self.t, os.environ['UZAK_KONSOL_RESMI'])

        oturum = kart.get_attribute('data-oturum')
        kart.find_element(By.CSS_SELECTOR, 'button.oturumu-kapat').click()
        self.durum_bekle(kart, 'bitti')
        self.assertTrue(bekle(lambda: re.search(
            rf'msg="relay oturumu kapattı" neden=tamam oturum={re.escape(oturum)}', ORTAM.hata('ajan'))),
            'ajan relay\'in kapatmasını yazmadı')
        # What the terminal showed of the whole call: one short line per event, no payload.
        for ad, metin in (('relay çıktısı', ORTAM.cikti('relay')), ('relay günlüğü', ORTAM.hata('relay')),
                          ('ajan çıktısı', ORTAM.cikti('ajan')), ('ajan günlüğü', ORTAM.hata('ajan'))):
            for satir in metin.splitlines():
                self.assertLessEqual(len(satir), 300, f'{ad}: {satir[:200]}…')
        self.assertRegex(ORTAM.cikti('relay'), r'(?m)^\[\d+\] sonuc #\d+ oturum=\S+ komut_id=\S+ ok=true ekran=1/1 alan=2 bayt=\d+$')
        # The relay's event lines mask the code as the agent's log does.
        self.assertNotIn(ORTAM.kod, ORTAM.cikti('relay'))
        self.assertRegex(ORTAM.cikti('relay'), rf'(?m)^\[\d+\] \S+ #\d+ kod=\*\*\*{ORTAM.kod[-3:]} ')

    def test_reddedilen_istek(self):
        ORTAM.diyalog_dosyasi('soru_durum', '1')
        kart = self.istek_gonder(['sistem_bilgisi'], 'Bunu reddedeceğim')
        self.durum_bekle(kart, 'reddedildi')
        self.assertEqual(kart.get_attribute('data-neden'), 'kullanici')
        self.assertIn('reddetti', kart.find_element(By.CSS_SELECTOR, '.durum').text)

    def test_zaman_asimi(self):
        ORTAM.diyalog_dosyasi('soru_asili', '')
        kart = self.istek_gonder(['sistem_bilgisi'], 'Buna yanıt verilmeyecek', sure=2)
        self.durum_bekle(kart, 'reddedildi')
        self.assertEqual(kart.get_attribute('data-neden'), 'zaman_asimi')
        self.assertIn('zaman aşımı', kart.find_element(By.CSS_SELECTOR, '.durum').text)

    def test_kullanici_keser(self):
        kart = self.istek_gonder(['sistem_bilgisi'], 'Bunu kullanıcı kesecek')
        self.durum_bekle(kart, 'acik')
        ORTAM.diyalog_dosyasi('kes', '')
        self.durum_bekle(kart, 'bitti')
        self.assertEqual(kart.get_attribute('data-neden'), 'kullanici')
        self.assertIn('Kes', kart.find_element(By.CSS_SELECTOR, '.durum').text)
        self.assertEqual(kart.find_elements(By.CSS_SELECTOR, 'form.komut-kontrol'), [])

    def sonuclar(self, kart, komut):
        return kart.find_elements(By.CSS_SELECTOR, f'.sonuc[data-komut="{komut}"] .sonuc-parcasi')

    def calistir_ve_bekle(self, kart, komut, parametreler=None):
        """Fills the command's form, runs it, and waits for its next result."""
        kontrol = self.bul(f'form.komut-kontrol[data-komut="{komut}"]', kart)
        for ad, deger in (parametreler or {}).items():
            alan = kontrol.find_element(By.CSS_SELECTOR, f'[name="{ad}"]')
            alan.clear()
            alan.send_keys(deger)
        onceki = len(self.sonuclar(kart, komut))
        kontrol.find_element(By.CSS_SELECTOR, 'button.calistir').click()
        return self.kosul(lambda: self.sonuclar(kart, komut)[onceki:] and self.sonuclar(kart, komut)[onceki],
                          f'{komut} sonucu gelmedi')

    def test_ikinci_kabul_ilkini_bitirir(self):
        ilk = self.istek_gonder(['sistem_bilgisi'], 'Birinci istek')
        self.durum_bekle(ilk, 'acik')
        satir = self.bul(f'#ajanlar tr[data-kod="{ORTAM.kod}"]')
        self.kosul(lambda: self.bul(f'#ajanlar tr[data-kod="{ORTAM.kod}"]').get_attribute('data-oturumda') == 'evet',
                   'ajan satırı oturumu göstermedi')
        ikinci = self.istek_gonder(['sistem_bilgisi'], 'İkinci istek')
        self.durum_bekle(ikinci, 'acik')
        self.durum_bekle(ilk, 'bitti')
        self.assertEqual(ilk.get_attribute('data-neden'), 'yeni_istek')
        self.assertIn('daha yeni bir isteği kabul etti', ilk.find_element(By.CSS_SELECTOR, '.durum').text)
        self.assertEqual(ilk.find_elements(By.CSS_SELECTOR, 'form.komut-kontrol'), [])
        # The session is titled by the agent's code and the time it opened.
        baslik = ikinci.find_element(By.CSS_SELECTOR, 'h3').text
        self.assertRegex(baslik, rf'^Oturum · {ORTAM.kod[:3]} {ORTAM.kod[3:]}.* · \d\d:\d\d$')
        self.assertEqual(self.calistir_ve_bekle(ikinci, 'sistem_bilgisi').get_attribute('data-ok'), 'evet')
        ikinci.find_element(By.CSS_SELECTOR, 'button.oturumu-kapat').click()
        self.durum_bekle(ikinci, 'bitti')
        self.kosul(lambda: self.bul(f'#ajanlar tr[data-kod="{ORTAM.kod}"]').get_attribute('data-oturumda') == 'hayir',
                   'ajan satırı oturumun bittiğini göstermedi')
        del satir

    def test_yeniden_yukleme_acik_oturumu_getirir(self):
        kart = self.istek_gonder(['sistem_bilgisi'], 'Yeniden yüklenecek')
        self.durum_bekle(kart, 'acik')
        oturum = kart.get_attribute('data-oturum')
        ozet = self.calistir_ve_bekle(kart, 'sistem_bilgisi').find_element(By.CSS_SELECTOR, '.ozet').text
        self.t.refresh()
        self.kosul(lambda: self.t.find_element(By.ID, 'baglanti-durumu').get_attribute('data-durum') == 'bagli',
                   'sayfa yeniden bağlanmadı')
        kart = self.bul(f'article.oturum[data-oturum="{oturum}"]')
        self.durum_bekle(kart, 'acik')
        eski = self.sonuclar(kart, 'sistem_bilgisi')
        self.assertEqual(len(eski), 1)
        self.assertEqual(eski[0].find_element(By.CSS_SELECTOR, '.ozet').text, ozet)
        # Its commands still run, and it can be closed.
        self.assertEqual(self.calistir_ve_bekle(kart, 'sistem_bilgisi').get_attribute('data-ok'), 'evet')
        kart.find_element(By.CSS_SELECTOR, 'button.oturumu-kapat').click()
        self.durum_bekle(kart, 'bitti')

    def test_desteklenmeyen_komut_isaretlenemez(self):
        self.ajani_sec()
        kutu = self.t.find_element(By.CSS_SELECTOR, '#komut-secimi-diger input[value="program_kur"]')
        self.assertFalse(kutu.is_enabled())
        self.t.execute_script('arguments[0].click()', kutu)
        self.assertFalse(kutu.is_selected())
        etiket = kutu.find_element(By.XPATH, '..')
        self.assertIn('bu ajan bu komutu bildirmedi', etiket.get_attribute('textContent'))
        self.assertEqual(self.t.find_elements(By.CSS_SELECTOR, '#komut-secimi input[value="program_kur"]'), [])

    def test_her_hata_cumlesiyle(self):
        kart = self.istek_gonder(['ag_tani', 'web_erisim_tani'], 'Hata cümleleri')
        self.durum_bekle(kart, 'acik')
        ag = self.calistir_ve_bekle(kart, 'ag_tani', {'hedef': '127.0.0.1', 'port': '80'})
        self.assertEqual(ag.get_attribute('data-ok'), 'hayir')
        self.assertEqual(ag.find_element(By.CSS_SELECTOR, '.hata code').text, 'hedef_yasak')
        self.assertIn('iç ağa ya da bilgisayarın kendisine', ag.find_element(By.CSS_SELECTOR, '.hata').text)
        # A diagnosis that ran but found the site out of reach looks like a failure too.
        web = self.calistir_ve_bekle(kart, 'web_erisim_tani', {'hedef': 'LOCALHOST'})
        self.assertEqual(web.get_attribute('data-sonuc'), 'sorunlu')
        self.assertEqual(web.find_element(By.CSS_SELECTOR, '.hata code').text, 'ic_ag')
        self.assertIn('iç ağa', web.find_element(By.CSS_SELECTOR, '.hata').text)
        alanlar = self.alanlar(web)
        self.assertNotIn('sertifika_gun_kaldi', alanlar)  # no certificate was seen
        self.assertNotIn('saat_sapma_sn', alanlar)
        self.assertEqual(alanlar['dns_ok'], ('Ad çözüldü (DNS)', 'evet'))
        self.assertIn('localhost', self.bul('.sonuc[data-komut="web_erisim_tani"] h4', kart).text)
        # Every code has its sentence; a code the page does not know, or one
        # that names a property of every object, still reads as a failure.
        cumleler = self.t.execute_script(
            "return ['desteklenmiyor', 'ekran_kilitli', 'kodlama_hatasi', 'ag_tani_kotasi_doldu', 'gecersiz_parametre',"
            " 'ekran_alinamadi', 'komut_onaylanmadi', 'kurulum_reddedildi', 'constructor', '__proto__', 'toString']"
            ".map((h) => hataMetni({gitti: Date.now()}, {hata: h}));")
        self.assertEqual(len(set(cumleler[:8])), 8, cumleler)
        self.assertEqual(cumleler[8:], ['Komut başarısız oldu; ajan bu kodu verdi.'] * 3)
        zaman_asimi = self.t.execute_script(
            "return hataMetni({gitti: Date.now() - 61000}, {hata: 'kurulum_reddedildi'});")
        self.assertIn('zaman aşımı', zaman_asimi)
        self.assertNotEqual(zaman_asimi, cumleler[7])
        kart.find_element(By.CSS_SELECTOR, 'button.oturumu-kapat').click()
        self.durum_bekle(kart, 'bitti')

    def test_form_hatasi_alaninin_yaninda_ve_gecer(self):
        kart = self.istek_gonder(['web_erisim_tani'], 'Form hataları')
        self.durum_bekle(kart, 'acik')
        kontrol = self.bul('form.komut-kontrol[data-komut="web_erisim_tani"]', kart)
        for yol in ('/a b', '/?q=1#x', 'a'):
            with self.subTest(yol=yol):
                for ad, deger in (('hedef', 'ornek.com'), ('yol', yol)):
                    alan = kontrol.find_element(By.CSS_SELECTOR, f'[name="{ad}"]')
                    alan.clear()
                    alan.send_keys(deger)
                kontrol.find_element(By.CSS_SELECTOR, 'button.calistir').click()
                hata = self.bul('label:has([name="yol"]) .alan-hatasi', kontrol)
                self.assertIn('“/” ile başlar', hata.text)
                self.assertIn('boşluk', hata.text)
                self.assertEqual(kontrol.find_element(By.CSS_SELECTOR, '[name="yol"]').get_attribute('aria-invalid'), 'true')
        self.assertEqual(self.sonuclar(kart, 'web_erisim_tani'), [])  # nothing was sent
        self.assertEqual(self.t.find_elements(By.CSS_SELECTOR, '#hatalar li'), [])
        self.calistir_ve_bekle(kart, 'web_erisim_tani', {'hedef': 'LocalHost', 'yol': '/'})
        self.assertEqual(kontrol.find_elements(By.CSS_SELECTOR, '.alan-hatasi'), [])
        self.assertEqual(kontrol.find_element(By.CSS_SELECTOR, '[name="hedef"]').get_attribute('value'), 'localhost')
        kart.find_element(By.CSS_SELECTOR, 'button.oturumu-kapat').click()
        self.durum_bekle(kart, 'bitti')

    def test_arama_enter_ve_yazim_bicimleri(self):
        for yazilan in (f'{ORTAM.kod[:3]}-{ORTAM.kod[3:]}', f'{ORTAM.kod[:3]} {ORTAM.kod[3:]}', ORTAM.kod):
            with self.subTest(yazilan=yazilan):
                self.t.execute_script('ajanSec(null)')
                ara = self.t.find_element(By.ID, 'ajan-ara')
                ara.clear()
                ara.send_keys(yazilan + '\n')
                self.kosul(lambda: self.t.find_elements(By.CSS_SELECTOR, f'#ajanlar tr.secili[data-kod="{ORTAM.kod}"]'),
                           f'"{yazilan}" ile Enter ajanı seçmedi')
                self.bul('#istek-formu:not([hidden])')
        self.t.find_element(By.ID, 'ajan-ara').clear()
        self.t.execute_script("document.getElementById('ajan-ara').dispatchEvent(new Event('input'))")

    def test_kod_taklit_edilemez(self):
        # The agent refuses a nickname of digits before it starts.
        for istenen in (ORTAM.kod, f'{ORTAM.kod[:3]} {ORTAM.kod[3:]}'):
            with self.subTest(istenen=istenen):
                p = subprocess.run([programlar.AJAN, '--takma-ad', istenen, '--surum'], capture_output=True,
                                   text=True, timeout=BEKLEME, env={'PATH': '/nonexistent'})
                self.assertEqual(p.returncode, 2, p.stderr)
                self.assertIn('yalnız rakam olamaz', p.stderr)
                self.assertEqual(p.stdout, '')
        # A second device asks the relay for the first one's code as its nickname.
        sahte = BetikliAjan(ORTAM.relay, yetenekler=('sistem_bilgisi',), ad='sahte-cihaz')
        ikinci = None
        try:
            cevap = sahte.takma_ad_iste(ORTAM.kod)
            self.assertEqual((cevap['ok'], cevap['neden'], cevap['takma_ad']), (False, 'dolu', ''))
            cevap = sahte.takma_ad_iste('123456')
            self.assertEqual((cevap['ok'], cevap['neden']), (False, 'gecersiz'))
            cevap = sahte.takma_ad_iste('sahte1')
            self.assertTrue(cevap['ok'], cevap)
            self.bul(f'#ajanlar tr[data-kod="{sahte.kod}"]')
            self.kosul(lambda: self.bul(f'#ajanlar tr[data-kod="{sahte.kod}"] td.takma-ad').text == 'sahte1',
                       'takma ad satıra gelmedi')
            ara = self.t.find_element(By.ID, 'ajan-ara')
            for yazilan, secilen in ((f'{ORTAM.kod[:3]} {ORTAM.kod[3:]}', ORTAM.kod), ('SAHTE1', sahte.kod)):
                with self.subTest(yazilan=yazilan):
                    self.t.execute_script('ajanSec(null)')
                    ara.clear()
                    ara.send_keys(yazilan + '\n')
                    self.kosul(lambda: [e.get_attribute('data-kod') for e in
                                        self.t.find_elements(By.CSS_SELECTOR, '#ajanlar tr.secili')] == [secilen],
                               f'"{yazilan}" başka bir ajanı seçti')
                    kod = self.bul('#istek-formu:not([hidden]) #secili-kod')
                    self.assertEqual(kod.text, f'{secilen[:3]} {secilen[3:]}')
                    self.assertGreaterEqual(float(self.t.execute_script(
                        'return parseFloat(getComputedStyle(arguments[0]).fontSize)', kod)), 30)
            # The impostor's code prefix finds no nickname, and a search that finds none or several chooses nothing.
            ikinci = BetikliAjan(ORTAM.relay, yetenekler=('sistem_bilgisi',), ad='sahte-cihaz')
            self.assertTrue(ikinci.takma_ad_iste('sahte2')['ok'])
            self.bul(f'#ajanlar tr[data-kod="{ikinci.kod}"]')
            bos_kod = next(k for k in ('000000', '000001', '000002') if k not in (ORTAM.kod, sahte.kod, ikinci.kod))
            for yazilan, cumle in ((f'{bos_kod[:3]}-{bos_kod[3:]}', 'Bu kodla bağlı ajan yok.'),
                                   ('yokboyle', 'Bu takma adla bağlı ajan yok.'),
                                   ('sahte', 'Aramaya 2 ajan uyuyor; hiçbiri seçilmedi.'),
                                   ('12', 'Erişim kodu altı rakamdır')):
                with self.subTest(yazilan=yazilan):
                    self.t.execute_script('ajanSec(null)')
                    ara.clear()
                    ara.send_keys(yazilan + '\n')
                    hata = self.bul('label.ara .alan-hatasi')
                    self.assertIn(cumle, hata.text)
                    self.assertEqual(self.t.find_elements(By.CSS_SELECTOR, '#ajanlar tr.secili'), [])
                    self.assertTrue(self.t.find_element(By.ID, 'istek-formu').get_attribute('hidden') is not None)
        finally:
            sahte.kapat()
            if ikinci:
                ikinci.kapat()
            self.kosul(lambda: not self.t.find_elements(By.CSS_SELECTOR, '#ajanlar tr[data-kod] td.takma-ad bdi'),
                       'sahte ajanların satırı gitmedi')
            ara = self.t.find_element(By.ID, 'ajan-ara')
            ara.clear()
            self.t.execute_script("document.getElementById('ajan-ara').dispatchEvent(new Event('input'))")

    def test_kapat_kabulle_kesisirse_kart_dogru_kalir(self):
        ilk = self.istek_gonder(['sistem_bilgisi'], 'Kapatılacak oturum')
        self.durum_bekle(ilk, 'acik')
        ilk_id = ilk.get_attribute('data-oturum')
        ikinci = self.istek_gonder(['sistem_bilgisi'], 'Kabul edilen yeni istek')
        self.durum_bekle(ikinci, 'acik')
        self.durum_bekle(ilk, 'bitti')
        # "Oturumu kapat" pressed on the first just as the user accepted the second: the close reaches the relay after.
        self.t.execute_script("gonder({istem: 'kapat', baglanti: durum.oturumlar.get(arguments[0]).baglanti,"
                              " oturum_id: arguments[0]})", ilk_id)
        satir = self.bul('#hatalar li')
        self.assertIn('Kapatma gönderilmedi: bu oturum artık açık değil', satir.text)
        self.assertEqual(ilk.get_attribute('data-neden'), 'yeni_istek')
        self.assertEqual(ikinci.get_attribute('data-durum'), 'acik')
        # The agent got nothing: the second session still runs its commands.
        self.assertEqual(self.calistir_ve_bekle(ikinci, 'sistem_bilgisi').get_attribute('data-ok'), 'evet')
        self.assertNotIn(f'oturum={ilk_id}', ''.join(
            s for s in ORTAM.hata('ajan').splitlines() if 'relay oturumu kapattı' in s))
        ikinci.find_element(By.CSS_SELECTOR, 'button.oturumu-kapat').click()
        self.durum_bekle(ikinci, 'bitti')

    def test_bekleyen_istek_geri_cekilir(self):
        ORTAM.diyalog_dosyasi('soru_asili', '')
        kart = self.istek_gonder(['sistem_bilgisi'], 'Geri çekilecek istek', sure=30)
        oturum = kart.get_attribute('data-oturum')
        self.assertTrue(bekle(lambda: ORTAM.diyalog_cagrilari().count('Geri çekilecek istek') == 1))
        kart.find_element(By.CSS_SELECTOR, 'button.geri-cek').click()
        self.durum_bekle(kart, 'bitti')
        self.assertEqual(kart.get_attribute('data-neden'), 'geri_cekildi')
        self.assertIn('geri çektiniz', kart.find_element(By.CSS_SELECTOR, '.durum').text)
        # Nothing went to the agent: its question is still open; ended here, its late answer reaches no card.
        self.assertNotIn(f'relay oturumu kapattı" neden=tamam oturum={oturum}', ORTAM.hata('ajan'))
        ORTAM.diyalog_dosyasi('soru_asili', None)
        for pid in soru_surecleri(ORTAM.ajan.p.pid):
            os.kill(pid, signal.SIGTERM)
        self.assertTrue(bekle(lambda: re.search(rf'msg="istek reddedildi" neden=\S+ oturum={re.escape(oturum)}',
                                                ORTAM.hata('ajan'))), ORTAM.hata('ajan')[-2000:])
        self.assertEqual(kart.get_attribute('data-durum'), 'bitti')
        self.assertTrue(bekle(lambda: 'konsol: oturumu olmayan ileti atıldı' in ORTAM.hata('relay')))

    def test_uzun_metin_alaninin_yaninda_gonderilmeden_reddedilir(self):
        self.ajani_sec()
        alan = self.t.find_element(By.ID, 'istek-metin')
        # 1001 characters as the agent counts them; an emoji is two UTF-16 units but one character.
        metin = '😀' + 'a' * 1000
        self.t.execute_script("arguments[0].value = arguments[1]; arguments[0].dispatchEvent(new Event('input'))", alan, metin)
        sayac = self.t.find_element(By.ID, 'metin-sayaci')
        self.assertEqual(sayac.text, '1001 / 1000 karakter')
        self.assertEqual(sayac.get_attribute('data-asti'), 'evet')
        onceki = len(self.t.find_elements(By.CSS_SELECTOR, 'article.oturum'))
        kutu = self.t.find_element(By.CSS_SELECTOR, '#komut-secimi input[value="sistem_bilgisi"]')
        if not kutu.is_selected():
            kutu.click()
        self.t.find_element(By.ID, 'istek-gonder').click()
        hata = self.bul('.alan:has(#istek-metin) .alan-hatasi')
        self.assertIn('en çok 1000 karakter', hata.text)
        self.assertIn('1001', hata.text)
        self.assertEqual(alan.get_attribute('aria-invalid'), 'true')
        self.assertEqual(len(self.t.find_elements(By.CSS_SELECTOR, 'article.oturum')), onceki)
        self.assertEqual(self.t.find_elements(By.CSS_SELECTOR, '#hatalar li'), [])
        # Exactly 1000 goes.
        self.t.execute_script("arguments[0].value = arguments[1]; arguments[0].dispatchEvent(new Event('input'))", alan,
                              '😀' + 'a' * 999)
        self.assertEqual(sayac.text, '1000 / 1000 karakter')
        ORTAM.diyalog_dosyasi('soru_durum', '1')
        self.t.find_element(By.ID, 'istek-gonder').click()
        self.kosul(lambda: len(self.t.find_elements(By.CSS_SELECTOR, 'article.oturum')) == onceki + 1, 'istek gitmedi')
        kart = self.t.find_elements(By.CSS_SELECTOR, 'article.oturum')[0]
        self.durum_bekle(kart, 'reddedildi')
        self.t.find_element(By.ID, 'istek-metin').clear()
        self.t.find_element(By.ID, 'istek-metin').send_keys('Merhaba')

    def test_tablo_1280_genislikte_sigar(self):
        boyut = self.t.get_window_size()
        self.t.set_window_size(1280, 800)
        uzun = 'cok-uzun-bir-cihaz-adi-' * 6
        try:
            self.t.execute_script(
                "for (let i = 0; i < 3; i++) olayIsle({olay: 'ajan_geldi', ajan: {baglanti: 999990 + i, kod: '99999' + i,"
                " takma_ad: 'uzuntakmaadbirikiuc', ad: arguments[0] + i, platform: 'linux', surum: '20261231-2359',"
                " parmak_izi: 'deadbeef', yetenekler: ['ekran_goruntusu', 'sistem_bilgisi', 'ag_tani', 'web_erisim_tani'],"
                " ui: true, oturum: ''}});", uzun)
            kutular = self.t.execute_script(
                "const r = (e) => e.getBoundingClientRect();"
                "const bolum = r(document.getElementById('ajanlar-bolumu'));"
                "const durum = [...document.querySelectorAll('#ajanlar th')].find((t) => t.textContent === 'Durum');"
                "const sec = [...document.querySelectorAll('#ajanlar tr[data-kod^=\"99999\"] button.sec')];"
                "return {genislik: document.documentElement.clientWidth, kaydirma: document.documentElement.scrollWidth,"
                " bolumSag: bolum.right, durumSag: r(durum).right, durumGenislik: r(durum).width,"
                " secSag: Math.max(...sec.map((b) => r(b).right)), secGenislik: Math.min(...sec.map((b) => r(b).width)),"
                " tabloSag: r(document.getElementById('ajanlar')).right,"
                " baslik: document.querySelector('#ajanlar tr[data-kod=\"999990\"] .cihaz-adi').title};")
            self.assertLessEqual(kutular['kaydirma'], kutular['genislik'], kutular)
            self.assertLessEqual(kutular['tabloSag'], kutular['bolumSag'], kutular)
            self.assertLessEqual(kutular['durumSag'], kutular['bolumSag'], kutular)
            self.assertLessEqual(kutular['secSag'], kutular['bolumSag'], kutular)
            self.assertGreater(kutular['durumGenislik'], 20, kutular)
            self.assertGreater(kutular['secGenislik'], 20, kutular)
            self.assertEqual(kutular['baslik'], uzun + '0')  # the whole name on hover
        finally:
            self.t.execute_script("for (let i = 0; i < 3; i++) olayIsle({olay: 'ajan_gitti', baglanti: 999990 + i});")
            self.t.set_window_size(boyut['width'], boyut['height'])

    def test_calisan_komut_gecen_saniyeyi_gosterir(self):
        kart = self.istek_gonder(['sistem_bilgisi'], 'Süre sayacı')
        self.durum_bekle(kart, 'acik')
        # A result that never comes: a command the page shows as sent, which the agent was never asked for.
        self.t.execute_script(
            "olayIsle({olay: 'komut_gitti', baglanti: 1, oturum_id: arguments[0], komut_id: 'hayali', komut: 'sistem_bilgisi',"
            " parametreler: {}, zaman: Date.now() - 5000})", kart.get_attribute('data-oturum'))
        durum = self.bul('.sonuc[data-komut-id="hayali"] .sonuc-durumu', kart)
        self.assertRegex(durum.text, r'^Çalışıyor… \((5|6|7) sn\)$')
        self.kosul(lambda: re.search(r'\((\d+) sn\)', durum.text) and int(re.search(r'\((\d+) sn\)', durum.text).group(1)) >= 6,
                   'geçen süre artmadı')
        # Results newest first, each with its time.
        gercek = self.calistir_ve_bekle(kart, 'sistem_bilgisi')
        self.assertRegex(gercek.find_element(By.CSS_SELECTOR, '.sonuc-zamani').text, r'^Geldi: \d\d:\d\d')
        bolumler = kart.find_elements(By.CSS_SELECTOR, '.sonuc')
        self.assertEqual(bolumler[-1].get_attribute('data-komut-id'), 'hayali')
        kart.find_element(By.CSS_SELECTOR, 'button.oturumu-kapat').click()
        self.durum_bekle(kart, 'bitti')

    def test_cumleler_olani_soyler(self):
        # Played into the page as the relay would send it, for an agent of the test's own.
        durumlar = self.t.execute_script("""
            const b = 999980, yaz = (id) => durum.oturumlar.get(id).kart.querySelector('.durum').textContent;
            olayIsle({olay: 'ajan_geldi', ajan: {baglanti: b, kod: '999980', takma_ad: '', ad: 'x', platform: 'linux',
              surum: '1', parmak_izi: 'ab', yetenekler: ['web_erisim_tani'], ui: true, oturum: ''}});
            const istek = (id, zaman) => olayIsle({olay: 'istek_gitti', baglanti: b, oturum_id: id, metin: 'm',
              komutlar: ['web_erisim_tani'], zaman_asimi_sn: 60, zaman});
            istek('c-ilk', Date.now() - 2000);
            istek('c-mesgul', Date.now() - 1000);
            olayIsle({olay: 'ajandan', baglanti: b, mesaj: {tip: 'karar', oturum_id: 'c-mesgul', onay: false, neden: 'gosterilemedi'}});
            const mesgul = yaz('c-mesgul');
            istek('c-tek', Date.now());
            olayIsle({olay: 'ajandan', baglanti: b, mesaj: {tip: 'karar', oturum_id: 'c-ilk', onay: true}});
            olayIsle({olay: 'komut_gitti', baglanti: b, oturum_id: 'c-ilk', komut_id: 'w', komut: 'web_erisim_tani',
              parametreler: {hedef: 'ornek.com'}, zaman: Date.now()});
            olayIsle({olay: 'ajandan', baglanti: b, mesaj: {tip: 'sonuc', oturum_id: 'c-ilk', komut_id: 'w', ok: true,
              alanlar: {neden: 'yeni_neden', dns_ok: true}}});
            const web = durum.oturumlar.get('c-ilk').kart.querySelector('.sonuc-parcasi .hata').textContent;
            olayIsle({olay: 'ajandan', baglanti: b, mesaj: {tip: 'karar', oturum_id: 'c-tek', onay: false, neden: 'gosterilemedi'}});
            const tek = yaz('c-tek');
            istek('c-yarim', Date.now());
            olayIsle({olay: 'ajan_gitti', baglanti: b});
            const r = {mesgul, tek, web, acik: yaz('c-ilk'), bekleyen: yaz('c-yarim')};
            for (const id of ['c-ilk', 'c-mesgul', 'c-tek', 'c-yarim']) kartiKaldir(durum.oturumlar.get(id));
            return r;""")
        self.assertIn('başka bir onay sorusu açıktı', durumlar['mesgul'])
        self.assertNotIn('ekranda açılamadı', durumlar['mesgul'])
        self.assertIn('ya da soru ekranda açılamadı', durumlar['tek'])
        self.assertIn('bilinmeyen bir sonuç kodu', durumlar['web'])
        self.assertIn('yeni_neden', durumlar['web'])
        self.assertNotIn('Bağlantı kurulamadı', durumlar['web'])
        self.assertIn('oturum bitti', durumlar['acik'])
        self.assertIn('oturum açılmadı', durumlar['bekleyen'])
        self.assertNotIn('oturum bitti', durumlar['bekleyen'])

    def test_eski_resimler_katlanir_ve_yeniden_gelir(self):
        kart = self.istek_gonder(['ekran_goruntusu'], 'Çok resim')
        self.durum_bekle(kart, 'acik')
        for _ in range(4):
            self.calistir_ve_bekle(kart, 'ekran_goruntusu')
        self.kosul(lambda: len(kart.find_elements(By.CSS_SELECTOR, 'img.ekran')) == 3, 'üç resim kalmadı')
        # Newest first, as the cards are: the oldest is last.
        bolumler = kart.find_elements(By.CSS_SELECTOR, '.sonuc[data-komut="ekran_goruntusu"]')[::-1]
        self.assertEqual(len(bolumler), 4)
        self.assertEqual(len(bolumler[0].find_elements(By.CSS_SELECTOR, '.katlanmis-resim a.yeniden-getir')), 1)
        self.assertEqual(bolumler[0].find_elements(By.CSS_SELECTOR, 'img.ekran'), [])
        oturum = kart.get_attribute('data-oturum')
        self.assertEqual(len(self.t.execute_script('return [...durum.oturumlar.get(arguments[0]).adresler];', oturum)), 3)
        # The relay still holds it: asked for again, it comes back, and the next oldest folds.
        bolumler[0].find_element(By.CSS_SELECTOR, 'a.yeniden-getir').click()
        self.kosul(lambda: bolumler[0].find_elements(By.CSS_SELECTOR, 'img.ekran'), 'katlanmış resim geri gelmedi')
        self.assertEqual(len(bolumler[1].find_elements(By.CSS_SELECTOR, '.katlanmis-resim')), 1)
        self.assertEqual(len(kart.find_elements(By.CSS_SELECTOR, 'img.ekran')), 3)
        # Removing the card gives back every picture.
        kart.find_element(By.CSS_SELECTOR, 'button.oturumu-kapat').click()
        self.durum_bekle(kart, 'bitti')
        adresler = self.t.execute_script('return [...durum.oturumlar.get(arguments[0]).adresler];', oturum)
        self.assertEqual(len(adresler), 3)

        def yuklenir(adres):
            return self.t.execute_async_script(
                'const bitti = arguments[arguments.length - 1]; const r = new Image();'
                'r.onload = () => bitti(true); r.onerror = () => bitti(false); r.src = arguments[0];', adres)
        self.assertTrue(yuklenir(adresler[0]))
        kart.find_element(By.CSS_SELECTOR, 'button.karti-kaldir').click()
        self.assertEqual(self.t.find_elements(By.CSS_SELECTOR, f'article.oturum[data-oturum="{oturum}"]'), [])
        for adres in adresler:
            self.assertFalse(yuklenir(adres), adres)

    def test_ajan_metinleri_yalitilir(self):
        # A row with a right-to-left override in its version: each text in an
        # isolate of its own, so the fingerprint beside it stays as it is.
        # Added and read in one script: the page cannot redraw in between.
        try:
            bulunan = self.t.execute_script(
                "olayIsle({olay: 'ajan_geldi', ajan: {baglanti: 999999, kod: '999999', takma_ad: '', ad: 'sahte',"
                " platform: 'linux', surum: '\\u202eab', parmak_izi: 'deadbeef', yetenekler: [], ui: false, oturum: ''}});"
                "const satir = document.querySelector('#ajanlar tr[data-kod=\"999999\"]');"
                "if (!satir) return null;"
                "const surum = [...satir.querySelectorAll('bdi')].filter((b) => b.textContent === '\\u202eab');"
                "const iz = satir.querySelector('bdi.parmak-izi');"
                "return {surum: surum.length, cocuk: surum.length ? surum[0].children.length : -1,"
                " iz: iz && iz.textContent, yalitim: iz && getComputedStyle(iz).unicodeBidi};")
            self.assertEqual(bulunan, {'surum': 1, 'cocuk': 0, 'iz': 'deadbeef', 'yalitim': 'isolate'})
            # The same row element stays when the agent's state changes: only what changed is drawn again.
            ayni = self.t.execute_script(
                "const once = document.querySelector('#ajanlar tr[data-kod=\"999999\"]');"
                "olayIsle({olay: 'ajan_durumu', baglanti: 999999, oturum: 'x'});"
                "const sonra = document.querySelector('#ajanlar tr[data-kod=\"999999\"]');"
                "return once === sonra && sonra.dataset.oturumda;")
            self.assertEqual(ayni, 'evet')
        finally:
            self.t.execute_script("olayIsle({olay: 'ajan_gitti', baglanti: 999999})")

    def test_ajan_metni_yazi_olarak_gosterilir(self):
        metin = '<img src=x onerror="document.body.dataset.ele=1"><b>kalın değil</b>'
        ORTAM.diyalog_dosyasi('soru_durum', '1')
        kart = self.istek_gonder(['sistem_bilgisi'], metin)
        self.durum_bekle(kart, 'reddedildi')
        self.assertEqual(kart.find_element(By.CSS_SELECTOR, '.istek-metni').text, metin)
        self.assertEqual(kart.find_elements(By.CSS_SELECTOR, '.istek-metni *'), [])
        self.assertIsNone(self.t.execute_script('return document.body.dataset.ele || null;'))


class KendiRelayi(unittest.TestCase):
    """The same browser against a relay of the test's own, which it may fill and restart."""

    def setUp(self):
        self.t = ORTAM.tarayici
        self.relaylar = []
        self.ajanlar = []

    def tearDown(self):
        for a in self.ajanlar:
            a.kapat()
        for r in self.relaylar:
            r.durdur()
        # Back to the shared relay's console for whatever runs next.
        self.t.get(ORTAM.konsol_adresi)
        WebDriverWait(self.t, BEKLEME).until(
            lambda t: t.find_element(By.ID, 'baglanti-durumu').get_attribute('data-durum') == 'bagli')

    def relay(self, ad, port=0):
        r = RelaySureci(programlar.RELAY, ORTAM.dizin, ad, port=port)
        self.relaylar.append(r)
        return r

    def ac(self, relay):
        self.t.get(relay.konsol_adresi)
        WebDriverWait(self.t, BEKLEME).until(
            lambda t: t.find_element(By.ID, 'baglanti-durumu').get_attribute('data-durum') == 'bagli')

    def test_adres_siniri_operatoru_disarida_birakmaz(self):
        r = self.relay('dolu-relay')
        for _ in range(64):
            self.ajanlar.append(BetikliAjan(r, yetenekler=('sistem_bilgisi',)))
        self.ac(r)
        WebDriverWait(self.t, BEKLEME).until(lambda t: len(t.find_elements(By.CSS_SELECTOR, '#ajanlar tbody tr')) == 64)
        # A 65th agent from the same address pushes out the oldest one, not the console.
        yeni = BetikliAjan(r, yetenekler=('sistem_bilgisi',))
        self.ajanlar.append(yeni)
        WebDriverWait(self.t, BEKLEME).until(lambda t: t.find_elements(By.CSS_SELECTOR, f'#ajanlar tr[data-kod="{yeni.kod}"]'))
        WebDriverWait(self.t, BEKLEME).until(
            lambda t: not t.find_elements(By.CSS_SELECTOR, f'#ajanlar tr[data-kod="{self.ajanlar[0].kod}"]'))
        with self.assertRaises((Kapandi, OSError)):
            self.ajanlar[0].ws.al()
        # The page still reloads and speaks.
        self.t.refresh()
        WebDriverWait(self.t, BEKLEME).until(
            lambda t: t.find_element(By.ID, 'baglanti-durumu').get_attribute('data-durum') == 'bagli')
        WebDriverWait(self.t, BEKLEME).until(lambda t: len(t.find_elements(By.CSS_SELECTOR, '#ajanlar tbody tr')) == 64)
        self.assertEqual(self.t.find_element(By.ID, 'baglanti-durumu').get_attribute('data-durum'), 'bagli')

    def test_yeniden_baslayan_relay_sekmeye_soyler_ve_durur(self):
        r = self.relay('eski-relay')
        ajan = BetikliAjan(r, yetenekler=('sistem_bilgisi',))
        self.ajanlar.append(ajan)
        self.ac(r)
        # The page is connected before the relay's list of agents reaches it.
        satir = WebDriverWait(self.t, BEKLEME).until(
            lambda t: t.find_element(By.CSS_SELECTOR, f'#ajanlar tr[data-kod="{ajan.kod}"]'))
        self.t.execute_script('ajanSec(arguments[0])', int(satir.get_attribute('data-baglanti')))
        self.t.find_element(By.CSS_SELECTOR, '#komut-secimi input[value="sistem_bilgisi"]').click()
        self.t.find_element(By.ID, 'istek-gonder').click()
        istek = ajan.ws.bekle(lambda m: m.get('tip') == 'istek')
        ajan.ws.gonder({'tip': 'karar', 'oturum_id': istek['oturum_id'], 'onay': True})
        kart = WebDriverWait(self.t, BEKLEME).until(
            lambda t: t.find_element(By.CSS_SELECTOR, f'article.oturum[data-oturum="{istek["oturum_id"]}"][data-durum="acik"]'))
        port = r.port
        r.durdur()
        self.relaylar.remove(r)
        yeni = self.relay('yeni-relay', port=port)
        WebDriverWait(self.t, BEKLEME).until(
            lambda t: t.find_element(By.ID, 'baglanti-durumu').get_attribute('data-durum') == 'eski')
        self.assertIn('yeniden başlatıldı', self.t.find_element(By.ID, 'baglanti-durumu').text)
        uyari = self.t.find_element(By.CSS_SELECTOR, '#hatalar li').text
        self.assertIn('Relay yeniden başlatıldı', uyari)
        self.assertIn(f'konsol adresi: https://{urllib.parse.urlsplit(yeni.konsol_adresi).netloc}/konsol/?anahtar=', uyari)
        self.assertEqual(kart.get_attribute('data-eski'), 'evet')
        self.assertEqual(self.t.execute_script('return getComputedStyle(arguments[0]).filter', kart), 'grayscale(1)')
        for d in kart.find_elements(By.CSS_SELECTOR, 'button'):
            self.assertFalse(d.is_enabled(), d.text)
        self.assertIn('Relay yeniden başlatıldı', kart.find_element(By.CSS_SELECTOR, '.durum').text)
        # It does not try again: no live channel is opened, and the page sends nothing.
        self.assertIsNone(self.t.execute_script('return durum.soket'))
        self.assertFalse(self.t.execute_script("return gonder({istem: 'kapat', baglanti: 1, oturum_id: 'x'})"))
        self.assertNotIn('konsol sayfası bağlandı', yeni.hata())


if __name__ == '__main__':
    programlar.calistir()
