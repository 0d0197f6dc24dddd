"""What the relay tests share: the gelistirme-relay program on loopback, an
agent that registers with a key of its own (python3-cryptography), and a
small WebSocket client over TLS (RFC 6455, client side only: masked frames
out, whole messages in). Python's standard library has no WebSocket client,
and the tests need to choose their own headers and to stop reading."""

import base64
import json
import os
import re
import socket
import ssl
import struct
import subprocess
import time

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey


class Kapandi(Exception):
    """The peer closed the connection."""


def tls_soket(host, port, sni='localhost', kaynak=None, alma_tamponu=None, zaman=30):
    ham = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if alma_tamponu:
        ham.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, alma_tamponu)
    if kaynak:
        ham.bind((kaynak, 0))
    ham.settimeout(zaman)
    ham.connect((host, port))
    baglam = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    baglam.check_hostname = False
    baglam.verify_mode = ssl.CERT_NONE
    return baglam.wrap_socket(ham, server_hostname=sni)


class WsIstemci:
    def __init__(self, host, port, yol, basliklar=None, alma_tamponu=None, zaman=30):
        self.s = tls_soket(host, port, alma_tamponu=alma_tamponu, zaman=zaman)
        anahtar = base64.b64encode(os.urandom(16)).decode()
        satirlar = [f'GET {yol} HTTP/1.1', f'Host: {host}:{port}', 'Upgrade: websocket', 'Connection: Upgrade',
                    f'Sec-WebSocket-Key: {anahtar}', 'Sec-WebSocket-Version: 13']
        satirlar += [f'{k}: {v}' for k, v in (basliklar or {}).items()]
        self.s.sendall(('\r\n'.join(satirlar) + '\r\n\r\n').encode())
        bas = b''
        while b'\r\n\r\n' not in bas:
            parca = self.s.recv(4096)
            if not parca:
                raise Kapandi('el sıkışmasında kapandı')
            bas += parca
        bas, self._artik = bas.split(b'\r\n\r\n', 1)
        self.durum = int(bas.split(b' ')[1])
        if self.durum != 101:
            raise Kapandi(f'yükseltilmedi: {self.durum}')

    def gonder(self, veri):
        if isinstance(veri, (dict, list)):
            veri = json.dumps(veri, ensure_ascii=False)
        if isinstance(veri, str):
            veri = veri.encode()
        n = len(veri)
        bas = bytes([0x81])
        if n < 126:
            bas += bytes([0x80 | n])
        elif n < 65536:
            bas += bytes([0x80 | 126]) + struct.pack('>H', n)
        else:
            bas += bytes([0x80 | 127]) + struct.pack('>Q', n)
        maske = os.urandom(4)
        govde = bytearray(veri)
        # Masking a whole frame byte by byte is slow for megabytes: XOR as one big integer.
        tekrar = (maske * (n // 4 + 1))[:n]
        govde = (int.from_bytes(govde, 'big') ^ int.from_bytes(tekrar, 'big')).to_bytes(n, 'big') if n else b''
        self.s.sendall(bas + maske + govde)

    def _oku(self, n):
        if not isinstance(self._artik, bytearray):
            self._artik = bytearray(self._artik)
        while len(self._artik) < n:
            parca = self.s.recv(max(1 << 20, n - len(self._artik)))
            if not parca:
                raise Kapandi('bağlantı kapandı')
            self._artik += parca
        veri = bytes(self._artik[:n])
        del self._artik[:n]
        return veri

    def al(self):
        """One whole text message, decoded as JSON when it is JSON."""
        parcalar = bytearray()
        while True:
            b0, b1 = self._oku(2)
            n = b1 & 0x7f
            if n == 126:
                n = struct.unpack('>H', self._oku(2))[0]
            elif n == 127:
                n = struct.unpack('>Q', self._oku(8))[0]
            veri = self._oku(n)
            op = b0 & 0x0f
            if op == 8:
                raise Kapandi('kapatma çerçevesi')
            if op in (9, 10):
                continue
            parcalar += veri
            if b0 & 0x80:
                break
        try:
            return json.loads(parcalar)
        except ValueError:
            return parcalar

    def bekle(self, kosul, sinir=50):
        for _ in range(sinir):
            m = self.al()
            if kosul(m):
                return m
        raise AssertionError('beklenen ileti gelmedi')

    def kapat(self):
        try:
            self.s.close()
        except OSError:
            pass


# ---- the relay program and a scripted agent ----------------------------------


def bekle(kosul, sinir=60, aralik=0.05):
    son = time.monotonic() + sinir
    while time.monotonic() < son:
        deger = kosul()
        if deger:
            return deger
        time.sleep(aralik)
    return kosul()


def dosya_oku(yol):
    try:
        with open(yol, encoding='utf-8', errors='replace') as f:
            return f.read()
    except FileNotFoundError:
        return ''


class RelaySureci:
    """One gelistirme-relay program on loopback with a fresh certificate."""

    def __init__(self, program, dizin, ad='relay', ortam=None):
        self.dizin = dizin
        self.ad = ad
        sertifika = os.path.join(dizin, ad + '-sertifika')
        os.mkdir(sertifika)
        self.sertifika = os.path.join(sertifika, 'relay.crt')
        cikti = open(os.path.join(dizin, ad + '.out'), 'wb')
        hata = open(os.path.join(dizin, ad + '.err'), 'wb')
        self.p = subprocess.Popen([program, '--port', '0', '--sertifika-uret', sertifika],
                                  stdin=subprocess.DEVNULL, stdout=cikti, stderr=hata, env=ortam)
        cikti.close()
        hata.close()
        satirlar = bekle(lambda: re.search(r'^konsol adresi: (\S+)$', self.hata(), re.M)
                         and re.search(r'^ajan adresi: (\S+)$', self.hata(), re.M) and self.hata())
        if not satirlar:
            raise RuntimeError('relay adreslerini yazmadı: ' + self.hata())
        self.konsol_adresi = re.search(r'^konsol adresi: (\S+)$', satirlar, re.M).group(1)
        self.ajan_adresi = re.search(r'^ajan adresi: (\S+)$', satirlar, re.M).group(1)
        self.port = int(re.search(r':(\d+)/', self.konsol_adresi).group(1))
        self.anahtar = re.search(r'anahtar=([0-9a-f]+)', self.konsol_adresi).group(1)
        self.cerez = None

    def hata(self):
        return dosya_oku(os.path.join(self.dizin, self.ad + '.err'))

    def cikti(self):
        return dosya_oku(os.path.join(self.dizin, self.ad + '.out'))

    def rss_kb(self):
        for satir in dosya_oku(f'/proc/{self.p.pid}/status').splitlines():
            if satir.startswith('VmRSS:'):
                return int(satir.split()[1])
        raise RuntimeError('relay çalışmıyor')

    def cpu_sn(self):
        alanlar = dosya_oku(f'/proc/{self.p.pid}/stat').rsplit(')', 1)[1].split()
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
        if self.p.poll() is None:
            self.p.terminate()
            try:
                self.p.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.p.kill()
                self.p.wait()


class BetikliAjan:
    """An agent that registers with a key of its own and then sends what the test tells it."""

    def __init__(self, relay, yetenekler=('ekran_goruntusu',), host='localhost'):
        self.anahtar = Ed25519PrivateKey.generate()
        genel = self.anahtar.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
        self.ws = WsIstemci('127.0.0.1', relay.port, '/uzak/ws')
        self.ws.gonder({'tip': 'kayit', 'proto': 1, 'pubkey': base64.b64encode(genel).decode(), 'platform': 'linux',
                        'ad': 'betikli', 'surum': '20260923-1856', 'yetenekler': list(yetenekler),
                        'anahtar_ozeti': '', 'ui': True})
        meydan = self.ws.al()
        assert meydan.get('tip') == 'meydan', meydan
        metin = (b'tervan-uzak-meydan-v1\0' + base64.b64decode(meydan['nonce']) + b'\0' + host.encode() + b'\0'
                 + meydan['zaman'].encode())
        self.ws.gonder({'tip': 'imza', 'imza': base64.b64encode(self.anahtar.sign(metin)).decode()})
        ok = self.ws.al()
        assert ok.get('tip') == 'kayit_ok', ok
        self.kod = ok['kod']
