"""An Xvfb display of its own for a suite: the server picks a free display
number and tells it through -displayfd."""

import os
import select
import time

import surec


class Xvfb:
    """Xvfb at genislik x yukseklik x 24, no TCP; its output in dizin/xvfb.out
    and dizin/xvfb.err, its display name in `ekran` (":N")."""

    def __init__(self, dizin, genislik, yukseklik, sinir=60):
        self.dizin = dizin
        oku, yaz = os.pipe()
        self.p = surec.baslat(['Xvfb', '-displayfd', str(yaz), '-nolisten', 'tcp',
                               '-screen', '0', f'{genislik}x{yukseklik}x24'], dizin, 'xvfb', pass_fds=(yaz,))
        os.close(yaz)
        numara = b''
        son = time.monotonic() + sinir
        while not numara.endswith(b'\n') and time.monotonic() < son:
            # A server that never writes must not hold the suite past `sinir`.
            if not select.select([oku], [], [], max(0, son - time.monotonic()))[0]:
                break
            parca = os.read(oku, 16)
            if not parca:
                break
            numara += parca
        os.close(oku)
        if not numara.strip():
            surec.durdur(self.p)
            raise RuntimeError('Xvfb ekran numarası vermedi: ' + self.hata())
        self.ekran = ':' + numara.decode().strip()

    def hata(self):
        return surec.dosya_oku(os.path.join(self.dizin, 'xvfb.err'))
