// The temporary directory and file helpers live in tests/ortak; the session
// tests still include them by this name.
#pragma once

#include "ortak/gecici_dizin.h"
#include "ortak/ortam_degiskeni.h"
