"""The gelistirme-relay program on loopback, as the Python suites start it:
a fresh certificate, any free port, and the addresses it prints (the
agents', and the console's with its key)."""

import os
import re
import ssl
import urllib.parse

import surec
from ws_istemci import WsIstemci, tls_soket


class RelaySureci:
    """One gelistirme-relay program on loopback with a fresh certificate; its
    output in dizin/ad.out and dizin/ad.err."""

    def __init__(self, program, dizin, ad='relay', ortam=None, port=0):
        """`port`: 0 for any free one; a given one to start again where a relay stopped."""
        self.dizin = dizin
        self.ad = ad
        sertifika = os.path.join(dizin, ad + '-sertifika')
        os.mkdir(sertifika)
        self.sertifika = os.path.join(sertifika, 'relay.crt')
        self.p = surec.baslat([program, '--port', str(port), '--sertifika-uret', sertifika], dizin, ad, env=ortam)
        adresler = surec.bekle(self._adresler)
        if not adresler:
            self.durdur()
            raise RuntimeError('relay adreslerini yazmadı: ' + self.hata())
        self.konsol_adresi, self.ajan_adresi = adresler
        adres = urllib.parse.urlsplit(self.konsol_adresi)
        self.host, self.port = adres.hostname, adres.port
        self.anahtar = urllib.parse.parse_qs(adres.query)['anahtar'][0]
        self.cerez = None

    def _adresler(self):
        """The console's and the agents' address once the relay has printed both."""
        metin = self.hata()
        konsol = re.search(r'^konsol adresi: (\S+)$', metin, re.M)
        ajan = re.search(r'^ajan adresi: (\S+)$', metin, re.M)
        return konsol and ajan and (konsol.group(1), ajan.group(1))

    def hata(self):
        return surec.dosya_oku(os.path.join(self.dizin, self.ad + '.err'))

    def cikti(self):
        return surec.dosya_oku(os.path.join(self.dizin, self.ad + '.out'))

    def rss_kb(self):
        for satir in surec.dosya_oku(f'/proc/{self.p.pid}/status').splitlines():
            if satir.startswith('VmRSS:'):
                return int(satir.split()[1])
        raise RuntimeError('relay çalışmıyor')

    def cpu_sn(self):
        alanlar = surec.dosya_oku(f'/proc/{self.p.pid}/stat').rsplit(')', 1)[1].split()
        return (int(alanlar[11]) + int(alanlar[12])) / os.sysconf('SC_CLK_TCK')

    def http(self, yol, basliklar=None, host=None):
        """Status, headers and body of one GET over TLS."""
        s = tls_soket('127.0.0.1', self.port)
        satirlar = [f'GET {yol} HTTP/1.1', f'Host: {host or f"127.0.0.1:{self.port}"}', 'Connection: close']
        satirlar += [f'{k}: {v}' for k, v in (basliklar or {}).items()]
        s.sendall(('\r\n'.join(satirlar) + '\r\n\r\n').encode())
        veri = b''
        while True:
            try:
                parca = s.recv(65536)
            except (ssl.SSLError, OSError):
                break
            if not parca:
                break
            veri += parca
        s.close()
        bas, _, govde = veri.partition(b'\r\n\r\n')
        satirlar = bas.decode(errors='replace').split('\r\n')
        basliklar = {}
        for satir in satirlar[1:]:
            k, _, v = satir.partition(':')
            basliklar[k.strip().lower()] = v.strip()
        return int(satirlar[0].split()[1]), basliklar, govde

    def cerez_al(self):
        """The cookie the printed address sets: (name, value)."""
        durum, basliklar, _ = self.http(f'/konsol/?anahtar={self.anahtar}')
        assert durum == 303, durum
        ad, _, deger = basliklar['set-cookie'].split(';')[0].partition('=')
        self.cerez = (ad, deger)
        return self.cerez

    def sayfa(self, alma_tamponu=None):
        """A console page's live channel, as a browser of our origin opens it."""
        ad, deger = self.cerez or self.cerez_al()
        return WsIstemci('127.0.0.1', self.port, '/konsol/canli',
                         {'Cookie': f'{ad}={deger}', 'Origin': f'https://127.0.0.1:{self.port}'},
                         alma_tamponu=alma_tamponu)

    def durdur(self):
        surec.durdur(self.p)
