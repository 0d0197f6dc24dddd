"""The programs a Python suite tests, as ctest names them on its command
line, and the suite's run:

    SUITE.py --relay PATH --ajan PATH [unittest options]
"""

import argparse
import sys
import unittest

RELAY = None  # gelistirme-relay
AJAN = None  # uzak-destek


def calistir():
    """Reads --relay and --ajan, then runs the tests of the script started; the rest goes to unittest."""
    global RELAY, AJAN
    ayr = argparse.ArgumentParser()
    ayr.add_argument('--relay', required=True)
    ayr.add_argument('--ajan', required=True)
    secenekler, kalan = ayr.parse_known_args()
    RELAY, AJAN = secenekler.relay, secenekler.ajan
    unittest.main(module='__main__', argv=[sys.argv[0]] + kalan, verbosity=2)
