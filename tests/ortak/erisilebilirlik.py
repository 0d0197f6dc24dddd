"""Reads the buttons and windows of the desktop through the accessibility
tree (AT-SPI), as a screen reader would: the name, box on the screen and
state of every button, and every top-level window. Run with Debian's
python3 (python3-pyatspi) on the accessibility bus of the session bus in
DBUS_SESSION_BUS_ADDRESS:

    erisilebilirlik.py FD SANIYE [BASLIK [DUGME]]

waits up to SANIYE seconds for a window (titled BASLIK, if given) with at
least one button (one named DUGME, if given), then writes one line to descriptor FD: entries separated
by ";", fields by tabs: kind ("dugme", "pencere" or "etiket", a label
with its text as the name), name, x, y, width, height, sensitive (1/0),
showing (1/0). In a name, backslash, line feed, tab and ";" are written
as \\, \n, \t and \s. Exit status 1 when none appeared."""

import os
import sys
import time

import pyatspi

DUGME_ROLLERI = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON}
ETIKET_ROLLERI = {pyatspi.ROLE_LABEL}
PENCERE_ROLLERI = {pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_WINDOW, pyatspi.ROLE_ALERT}


def kutu(dugum):
    e = dugum.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return [e.x, e.y, e.width, e.height]


def kacir(metin):
    return metin.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t").replace(";", "\\s")


def gez(dugum, derinlik, cikti):
    try:
        rol = dugum.getRole()
        durum = dugum.getState()
    except Exception:  # a window going away meanwhile
        return
    bayraklar = ["1" if durum.contains(pyatspi.STATE_SENSITIVE) else "0",
                 "1" if durum.contains(pyatspi.STATE_SHOWING) else "0"]
    if rol in DUGME_ROLLERI:
        cikti.append(["dugme", dugum.name] + kutu(dugum) + bayraklar)
    elif rol in ETIKET_ROLLERI:
        cikti.append(["etiket", dugum.name] + kutu(dugum) + bayraklar)
    elif rol in PENCERE_ROLLERI and derinlik == 1:
        cikti.append(["pencere", dugum.name] + kutu(dugum) + bayraklar)
    for i in range(dugum.childCount):
        gez(dugum.getChildAtIndex(i), derinlik + 1, cikti)


def main():
    fd, sure = int(sys.argv[1]), float(sys.argv[2])
    baslik = sys.argv[3] if len(sys.argv) > 3 and sys.argv[3] else None
    dugme = sys.argv[4] if len(sys.argv) > 4 else None
    son = time.monotonic() + sure
    while time.monotonic() < son:
        masaustu = pyatspi.Registry.getDesktop(0)
        for i in range(masaustu.childCount):
            cikti = []
            gez(masaustu.getChildAtIndex(i), 0, cikti)
            pencereler = [c for c in cikti if c[0] == "pencere" and (baslik is None or c[1] == baslik)]
            if pencereler and any(c[0] == "dugme" and (dugme is None or c[1] == dugme) for c in cikti):
                satir = ";".join("\t".join([c[0], kacir(c[1])] + [str(a) for a in c[2:]]) for c in cikti)
                os.write(fd, (satir + "\n").encode())
                return 0
        time.sleep(0.1)
    return 1


if __name__ == "__main__":
    sys.exit(main())
