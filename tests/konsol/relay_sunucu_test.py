#!/usr/bin/python3
"""The development relay program as a server under load and abuse: what a
client can make it hold, how it shares itself among many, and whose names
and cookies its console answers to. Each test starts its own relay.

    PYTHONPATH=tests/ortak relay_sunucu_test.py --relay PATH --ajan PATH [unittest options]
"""

import base64
import os
import resource
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import programlar
import surec
from ajan_sureci import AjanSureci
from betikli_ajan import BetikliAjan
from gelistirme_relay import RelaySureci
from surec import bekle, dosya_oku
from ws_istemci import Kapandi, WsIstemci, tls_soket

MIB = 1024 * 1024


class RelayTesti(unittest.TestCase):
    def setUp(self):
        self.dizin = tempfile.mkdtemp(prefix='uzak-relay-')
        self.relaylar = []
        self.surecler = []

    def tearDown(self):
        for p in self.surecler:
            if p.poll() is None:
                p.terminate()
                p.wait(timeout=30)
        for r in self.relaylar:
            r.durdur()
        shutil.rmtree(self.dizin, ignore_errors=True)

    def relay(self, ad='relay'):
        # Memory is measured as the program holds it: under AddressSanitizer,
        # freed blocks would otherwise wait in its quarantine (256 MiB).
        ortam = dict(os.environ)
        ortam['ASAN_OPTIONS'] = ':'.join(filter(None, [os.environ.get('ASAN_OPTIONS', ''), 'quarantine_size_mb=0',
                                                        'thread_local_quarantine_size_kb=0']))
        r = RelaySureci(programlar.RELAY, self.dizin, ad, ortam)
        self.relaylar.append(r)
        return r

    def gercek_ajan(self, relay, ad):
        ajan = AjanSureci(programlar.AJAN, self.dizin, os.path.join(self.dizin, ad), relay, '/nonexistent', ad=ad)
        self.surecler.append(ajan.p)
        return ajan.kod

    def test_kayitsiz_istemcinin_buyuk_cerceveleri_tutulmaz(self):
        r = self.relay()
        once = r.rss_kb()
        cerceve = b'{"tip":"kayit","ad":"' + b'x' * (16 * MIB - 64) + b'"}'

        def gonder():
            try:
                ws = WsIstemci('127.0.0.1', r.port, '/uzak/ws')
                ws.gonder(cerceve)
                ws.al()
            except (Kapandi, OSError):
                pass  # the relay drops it: that is the point

        isler = [threading.Thread(target=gonder) for _ in range(30)]
        for i in isler:
            i.start()
        for i in isler:
            i.join()
        sonra = r.rss_kb()
        self.assertLess(sonra - once, 64 * 1024, f'RSS {once} kB -> {sonra} kB')
        self.assertEqual(r.p.poll(), None)

    def test_sessiz_baglantilar_ajani_ve_konsolu_durdurmaz(self):
        yumusak, sert = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(sert, 4096), sert))
        r = self.relay()
        sessizler = []
        try:
            for _ in range(1100):
                s = socket.create_connection(('127.0.0.1', r.port), timeout=5)
                sessizler.append(s)
            # They sit once the relay has taken them all in (it is quiet again).
            onceki = r.cpu_sn()
            for _ in range(40):
                time.sleep(0.25)
                simdi = r.cpu_sn()
                if simdi - onceki < 0.01:
                    break
                onceki = simdi
            cpu0, t0 = r.cpu_sn(), time.monotonic()
            time.sleep(2)
            oran = (r.cpu_sn() - cpu0) / (time.monotonic() - t0)
            print(f'relay işlemci payı {oran:.1%}', file=sys.stderr)
            self.assertLess(oran, 0.05, f'relay işlemci payı {oran:.1%}')
            kayitli = self.gercek_ajan(r, 'ajan')
            # From the moment the agent has started up (under the sanitizers
            # on a loaded machine that alone may take seconds) it dials.
            self.assertTrue(bekle(lambda: 'msg=başlatılıyor' in dosya_oku(os.path.join(self.dizin, 'ajan.err')),
                                  aralik=0.01), 'ajan başlamadı')
            bas = time.monotonic()
            self.assertTrue(bekle(kayitli, sinir=5, aralik=0.01), 'ajan 5 sn içinde kaydolmadı')
            print(f'ajan {time.monotonic() - bas:.2f} sn içinde kaydoldu', file=sys.stderr)
            bas = time.monotonic()
            sayfa = r.sayfa()
            self.assertEqual(sayfa.al().get('olay'), 'merhaba')
            self.assertLess(time.monotonic() - bas, 5)
            sayfa.kapat()
        except AssertionError:
            print(dosya_oku(os.path.join(self.dizin, 'ajan.err'))[-3000:], file=sys.stderr)
            print(r.hata()[-3000:], file=sys.stderr)
            raise
        finally:
            for s in sessizler:
                s.close()
            resource.setrlimit(resource.RLIMIT_NOFILE, (yumusak, sert))

    def test_yarim_istek_on_saniyede_kesilir(self):
        r = self.relay()
        s = tls_soket('127.0.0.1', r.port)
        s.sendall(b'GET /konsol/ HTTP/1.1\r\nHost: 127.0.0.1\r\n')
        s.settimeout(30)
        bas = time.monotonic()
        try:
            while s.recv(4096):
                pass
        except OSError:
            pass
        gecen = time.monotonic() - bas
        self.assertGreater(gecen, 8)
        self.assertLess(gecen, 15)

    def test_duran_sayfa_kapatilir_bellek_sinirli(self):
        r = self.relay()
        ajan = BetikliAjan(r)
        operator = r.sayfa()
        merhaba = operator.al()
        no = next(a['baglanti'] for a in merhaba['ajanlar'] if a['kod'] == ajan.kod)
        operator.gonder({'istem': 'istek', 'baglanti': no, 'metin': 'deneme', 'komutlar': ['ekran_goruntusu'],
                         'zaman_asimi_sn': 60})
        istek = ajan.ws.al()
        self.assertEqual(istek['tip'], 'istek')
        oturum = istek['oturum_id']
        ajan.ws.gonder({'tip': 'karar', 'oturum_id': oturum, 'onay': True})
        operator.bekle(lambda m: m.get('olay') == 'ajandan' and m['mesaj'].get('tip') == 'karar')
        operator.gonder({'istem': 'komut', 'baglanti': no, 'oturum_id': oturum, 'komut': 'ekran_goruntusu',
                         'parametreler': {'ekran': 'tum'}})
        komut = ajan.ws.al()
        self.assertEqual(komut['tip'], 'komut')

        # A page that follows the session but reads nothing.
        duran = r.sayfa(alma_tamponu=4096)
        once = r.rss_kb()
        veri = base64.b64encode(os.urandom(9 * MIB)).decode()
        self.assertEqual(len(veri), 12 * MIB)
        okunan = []
        # One display after another, as an agent captures them; the operator reads each.
        for i in range(1, 9):
            ajan.ws.gonder({'tip': 'sonuc', 'oturum_id': oturum, 'komut_id': komut['komut_id'], 'ok': True,
                            'alanlar': {'genislik': 1, 'yukseklik': 1}, 'ekran_no': i, 'ekran_sayisi': 8,
                            'veri_b64': veri})
            m = operator.bekle(lambda m: m.get('olay') == 'ajandan' and m['mesaj'].get('tip') == 'sonuc')
            okunan.append(m['mesaj']['ekran_no'])
        self.assertEqual(okunan, list(range(1, 9)))  # the operator, who reads, gets every one
        sonra = r.rss_kb()
        print(f'RSS {once} kB -> {sonra} kB', file=sys.stderr)
        self.assertLess(sonra - once, 64 * 1024, f'RSS {once} kB -> {sonra} kB')
        self.assertTrue(bekle(lambda: 'msg="konsol sayfası yetişemedi, kapatıldı"' in r.hata(), sinir=10), r.hata())

        def okuyamaz():
            try:
                while True:
                    duran.al()
            except (Kapandi, OSError):
                return True
        self.assertTrue(okuyamaz())
        for ws in (duran, operator, ajan.ws):
            ws.kapat()

    def test_iki_relayin_cerezleri_ayri_ikisi_de_calisir(self):
        birinci, ikinci = self.relay('birinci'), self.relay('ikinci')
        c1, c2 = birinci.cerez_al(), ikinci.cerez_al()
        for ad, _ in (c1, c2):
            self.assertTrue(ad.startswith('__Host-konsol-'), ad)
        self.assertNotEqual(c1[0], c2[0])
        _, basliklar, _ = birinci.http(f'/konsol/?anahtar={birinci.anahtar}')
        self.assertIn('Path=/;', basliklar['set-cookie'])
        # A browser sends both cookies to both ports; each relay reads its own.
        ikisi = {'Cookie': f'{c1[0]}={c1[1]}; {c2[0]}={c2[1]}'}
        for r in (birinci, ikinci):
            self.assertEqual(r.http('/konsol/', ikisi)[0], 200)
            sayfa = r.sayfa()
            self.assertEqual(sayfa.al().get('olay'), 'merhaba')
            sayfa.kapat()
        self.assertEqual(birinci.http('/konsol/', {'Cookie': f'{c2[0]}={c2[1]}'})[0], 401)

    def test_yabanci_host_403(self):
        r = self.relay()
        ad, deger = r.cerez_al()
        cerez = {'Cookie': f'{ad}={deger}'}
        self.assertEqual(r.http('/konsol/', cerez)[0], 200)
        for host in ('kotu.example', f'kotu.example:{r.port}', f'127.0.0.1:{r.port + 1}'):
            with self.subTest(host=host):
                durum, _, govde = r.http('/konsol/', cerez, host=host)
                self.assertEqual(durum, 403)
                self.assertNotIn(b'<', govde)
                self.assertEqual(r.http(f'/konsol/?anahtar={r.anahtar}', host=host)[0], 403)


    def test_sertifika_uretimi_baskasinin_dosyasina_yazmaz(self):
        """--sertifika-uret refuses a directory where someone else planted a file or a link, and writes
        nothing there; its own files of an earlier run are replaced."""
        kok = os.getuid() == 0
        hedef = os.path.join(self.dizin, 'hedef')
        with open(hedef, 'w') as f:
            f.write('başkasının dosyası')

        def dizin(ad):
            d = os.path.join(self.dizin, ad)
            os.mkdir(d, 0o755)
            return d

        def baskasinin(yol):
            os.chown(yol, 65534, 65534, follow_symlinks=False)

        def dikilmis_anahtar(d):
            yol = os.path.join(d, 'relay.key')
            with open(yol, 'w') as f:
                f.write('dikilmiş')
            baskasinin(yol)

        durumlar = [
            ('anahtar sembolik bağ', lambda d: os.symlink(hedef, os.path.join(d, 'relay.key')), 'relay.key sembolik bağ'),
            ('sertifika sembolik bağ', lambda d: os.symlink(hedef, os.path.join(d, 'relay.crt')), 'relay.crt sembolik bağ'),
        ]
        if kok:
            durumlar += [
                ('başkasının anahtarı', dikilmis_anahtar, 'relay.key önceden var ve bizim değil'),
                ('başkasının dizini', baskasinin, 'başka bir kullanıcıya ait'),
            ]
        for ad, hazirla, cumle in durumlar:
            with self.subTest(ad=ad):
                d = dizin(ad.replace(' ', '-'))
                hazirla(d)
                once = {n: os.lstat(os.path.join(d, n)) for n in os.listdir(d)}
                p = subprocess.run([programlar.RELAY, '--port', '0', '--sertifika-uret', d], stdin=subprocess.DEVNULL,
                                   capture_output=True, text=True, timeout=60)
                self.assertEqual(p.returncode, 1, p.stderr)
                self.assertIn(cumle, p.stderr)
                self.assertIn('sertifika üretilemedi', p.stderr)
                self.assertEqual(sorted(os.listdir(d)), sorted(once))
                for n, st in once.items():
                    self.assertEqual(os.lstat(os.path.join(d, n)).st_mtime_ns, st.st_mtime_ns, n)
                with open(hedef) as f:
                    self.assertEqual(f.read(), 'başkasının dosyası')
        # A link in place of the directory is not followed.
        bag = os.path.join(self.dizin, 'dizin-bagi')
        os.symlink(dizin('gercek'), bag)
        p = subprocess.run([programlar.RELAY, '--port', '0', '--sertifika-uret', bag], stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, timeout=60)
        self.assertEqual(p.returncode, 1, p.stderr)
        self.assertEqual(os.listdir(os.path.join(self.dizin, 'gercek')), [])

        # Our own files of an earlier run: replaced, the key 0600.
        d = dizin('eski-calisma')
        for n in ('relay.key', 'relay.crt'):
            with open(os.path.join(d, n), 'w') as f:
                f.write('eski')
            os.chmod(os.path.join(d, n), 0o644)
        r = surec.baslat([programlar.RELAY, '--port', '0', '--sertifika-uret', d], self.dizin, 'eski-relay')
        self.surecler.append(r)
        self.assertTrue(bekle(lambda: 'ajan adresi:' in dosya_oku(os.path.join(self.dizin, 'eski-relay.err'))),
                        dosya_oku(os.path.join(self.dizin, 'eski-relay.err')))
        self.assertEqual(sorted(os.listdir(d)), ['relay.crt', 'relay.key'])
        self.assertEqual(os.stat(os.path.join(d, 'relay.key')).st_mode & 0o777, 0o600)
        with open(os.path.join(d, 'relay.key')) as f:
            self.assertIn('PRIVATE KEY', f.read())


if __name__ == '__main__':
    programlar.calistir()
