"""A program under test with its output in files, and waiting on what it
writes: every Python suite watches its processes this way."""

import os
import subprocess
import time


def bekle(kosul, sinir=60, aralik=0.05):
    """The first true value of kosul() within sinir seconds, else its last value."""
    son = time.monotonic() + sinir
    while time.monotonic() < son:
        deger = kosul()
        if deger:
            return deger
        time.sleep(aralik)
    return kosul()


def dosya_oku(yol):
    """What a process has written to yol so far; nothing when it has not started the file."""
    try:
        with open(yol, encoding='utf-8', errors='replace') as f:
            return f.read()
    except FileNotFoundError:
        return ''


def baslat(argv, dizin, ad, **kw):
    """argv with nothing on standard input, its output in dizin/ad.out and dizin/ad.err."""
    cikti = open(os.path.join(dizin, ad + '.out'), 'wb')
    hata = open(os.path.join(dizin, ad + '.err'), 'wb')
    p = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=cikti, stderr=hata, **kw)
    cikti.close()
    hata.close()
    return p


def durdur(p, sinir=30):
    """SIGTERM, and SIGKILL when p has not gone within sinir seconds."""
    if p.poll() is None:
        p.terminate()
        try:
            p.wait(timeout=sinir)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
