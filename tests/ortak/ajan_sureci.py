"""A real uzak-destek registering with a development relay: a home, a
configuration and a runtime folder of its own, the relay's certificate
trusted, the address guard lifted, and the sanitizers' options passed on."""

import os
import re

import surec

SANITIZER_AYARLARI = ('ASAN_OPTIONS', 'UBSAN_OPTIONS', 'LSAN_OPTIONS', 'TSAN_OPTIONS')


class AjanSureci:
    """`program --relay ADDRESS --kod` with HOME=ev and its output in
    dizin/ad.out and dizin/ad.err. Dialog programs are looked up in `yol`
    (the PATH); `ek_ortam` adds to the environment (a display, say)."""

    def __init__(self, program, dizin, ev, relay, yol, ek_ortam=None, ad='ajan'):
        self.dizin = dizin
        self.ad = ad
        ayar = os.path.join(ev, 'ayar')
        calisma = os.path.join(ev, 'calisma')
        os.makedirs(ayar)
        os.makedirs(calisma, 0o700)
        ortam = {'LANG': 'C.UTF-8', 'PATH': yol, 'HOME': ev, 'XDG_CONFIG_HOME': ayar, 'XDG_RUNTIME_DIR': calisma,
                 'UZAK_GELISTIRME': '1', 'SSL_CERT_FILE': relay.sertifika}
        ortam.update(ek_ortam or {})
        for k in SANITIZER_AYARLARI:
            if k in os.environ:
                ortam[k] = os.environ[k]
        self.p = surec.baslat([program, '--relay', relay.ajan_adresi, '--kod'], dizin, ad, env=ortam)

    def cikti(self):
        return surec.dosya_oku(os.path.join(self.dizin, self.ad + '.out'))

    def hata(self):
        return surec.dosya_oku(os.path.join(self.dizin, self.ad + '.err'))

    def kod(self):
        """The six-digit access code once the agent has printed it (it is registered), else None."""
        eslesme = re.search(r'^Erişim kodu: (\d{3}) (\d{3})$', self.cikti(), re.M)
        return eslesme and eslesme.group(1) + eslesme.group(2)
