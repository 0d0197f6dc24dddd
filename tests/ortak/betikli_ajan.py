"""An agent played by the test: it registers with a development relay under a
key of its own (Ed25519 from python3-cryptography), then sends what the test
tells it over its WebSocket."""

import base64

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey

from ws_istemci import WsIstemci


class BetikliAjan:
    """An agent that registers with a key of its own and then sends what the test tells it."""

    def __init__(self, relay, yetenekler=('ekran_goruntusu',), host='localhost', ad='betikli'):
        self.anahtar = Ed25519PrivateKey.generate()
        genel = self.anahtar.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
        self.ws = WsIstemci('127.0.0.1', relay.port, '/uzak/ws')
        self.ws.gonder({'tip': 'kayit', 'proto': 1, 'pubkey': base64.b64encode(genel).decode(), 'platform': 'linux',
                        'ad': ad, 'surum': '20260923-1856', 'yetenekler': list(yetenekler),
                        'anahtar_ozeti': '', 'ui': True})
        meydan = self.ws.al()
        assert meydan.get('tip') == 'meydan', meydan
        metin = (b'tervan-uzak-meydan-v1\0' + base64.b64decode(meydan['nonce']) + b'\0' + host.encode() + b'\0'
                 + meydan['zaman'].encode())
        self.ws.gonder({'tip': 'imza', 'imza': base64.b64encode(self.anahtar.sign(metin)).decode()})
        ok = self.ws.al()
        assert ok.get('tip') == 'kayit_ok', ok
        self.kod = ok['kod']

    def takma_ad_iste(self, takma_ad):
        """Asks for a nickname; the relay's takma_ad_sonuc."""
        self.ws.gonder({'tip': 'takma_ad', 'takma_ad': takma_ad})
        return self.ws.bekle(lambda m: m.get('tip') == 'takma_ad_sonuc')

    def kapat(self):
        self.ws.kapat()
