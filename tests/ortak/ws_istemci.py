"""A small WebSocket client over TLS (RFC 6455, client side only: masked
frames out, whole messages in). Python's standard library has no WebSocket
client, and the tests need to choose their own headers and to stop reading."""

import base64
import json
import os
import socket
import ssl
import struct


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
