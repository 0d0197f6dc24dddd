/* A getaddrinfo for tests: slow, or with fixed answers for chosen names,
 * the real one otherwise (found through dlsym(RTLD_NEXT)).
 *
 * Two builds of this one file:
 *   - libyavas_getaddrinfo.so (target yavas_getaddrinfo), to LD_PRELOAD into
 *     a real program; its path is YAVAS_GETADDRINFO_YOLU for targets that
 *     link yavas_getaddrinfo_yolu. An ASan-built program needs
 *     ASAN_OPTIONS=verify_asan_link_order=0 then.
 *   - the object library yavas_getaddrinfo_ic: linked into a test
 *     executable, it replaces getaddrinfo inside that process.
 *
 * Environment, read at every call (so a test may change it between cases):
 *   UZAK_TEST_GAI_GECIKME_MS=N   every lookup first sleeps N milliseconds.
 *   UZAK_TEST_GAI_GECIKMELI=a,b  with it, only the names listed sleep.
 *   UZAK_TEST_GAI_ADRESLER=ad=addr1,addr2;ad2=addr3
 *                                fixed answers: the numeric IPv4/IPv6
 *                                addresses listed, in that order (filtered by
 *                                the caller's family), for each name given.
 *   UZAK_TEST_GAI_HATA=ad=noname;ad2=again;ad3=fail
 *                                the name fails with EAI_NONAME, EAI_AGAIN or
 *                                EAI_FAIL.
 *   UZAK_TEST_GAI_KAYIT=/path    one line per lookup is appended: the name,
 *                                written when the call starts.
 * Names compare case-insensitively. The service must be numeric or absent
 * for a fixed answer. Nodes are allocated as glibc does (the address right
 * after the node, one block), so the real freeaddrinfo frees them.
 */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

typedef int (*gai_fn)(const char*, const char*, const struct addrinfo*, struct addrinfo**);

/* Finds `ad` in a "name=value;name=value" list; the value's span on success. */
static int degerBul(const char* liste, const char* ad, const char** deger, size_t* uzunluk) {
  size_t adUz = strlen(ad);
  const char* p = liste;
  while (p && *p) {
    const char* son = strchr(p, ';');
    size_t parcaUz = son ? (size_t)(son - p) : strlen(p);
    const char* esit = memchr(p, '=', parcaUz);
    if (esit && (size_t)(esit - p) == adUz && strncasecmp(p, ad, adUz) == 0) {
      *deger = esit + 1;
      *uzunluk = parcaUz - adUz - 1;
      return 1;
    }
    p = son ? son + 1 : NULL;
  }
  return 0;
}

/* Whether `ad` is one of the comma-separated names in `liste`. */
static int listede(const char* liste, const char* ad) {
  size_t adUz = strlen(ad);
  const char* p = liste;
  while (p && *p) {
    const char* son = strchr(p, ',');
    size_t parcaUz = son ? (size_t)(son - p) : strlen(p);
    if (parcaUz == adUz && strncasecmp(p, ad, adUz) == 0) return 1;
    p = son ? son + 1 : NULL;
  }
  return 0;
}

static void bekle(const char* ad) {
  const char* ms = getenv("UZAK_TEST_GAI_GECIKME_MS");
  if (!ms || !*ms) return;
  const char* kimler = getenv("UZAK_TEST_GAI_GECIKMELI");
  if (kimler && *kimler && (!ad || !listede(kimler, ad))) return;
  long sure = strtol(ms, NULL, 10);
  if (sure <= 0) return;
  struct timespec son;
  clock_gettime(CLOCK_MONOTONIC, &son);
  son.tv_sec += sure / 1000;
  son.tv_nsec += (sure % 1000) * 1000000L;
  if (son.tv_nsec >= 1000000000L) {
    son.tv_sec += 1;
    son.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &son, NULL) == EINTR) {
  }
}

static void kaydet(const char* ad) {
  const char* yol = getenv("UZAK_TEST_GAI_KAYIT");
  if (!yol || !*yol) return;
  int fd = open(yol, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const char* metin = ad ? ad : "";
  ssize_t yazilan = write(fd, metin, strlen(metin));
  yazilan += write(fd, "\n", 1);
  (void)yazilan;
  close(fd);
}

/* Appends one node for `adres` of the given socket type; 0 on success. */
static int dugumEkle(struct addrinfo*** kuyruk, int aile, const void* adres, int port, int soketTipi, int flags) {
  socklen_t boy = aile == AF_INET ? sizeof(struct sockaddr_in) : sizeof(struct sockaddr_in6);
  struct addrinfo* d = calloc(1, sizeof(struct addrinfo) + boy);
  if (!d) return EAI_MEMORY;
  d->ai_flags = flags;
  d->ai_family = aile;
  d->ai_socktype = soketTipi;
  d->ai_protocol = soketTipi == SOCK_DGRAM ? IPPROTO_UDP : IPPROTO_TCP;
  d->ai_addrlen = boy;
  d->ai_addr = (struct sockaddr*)(d + 1);
  if (aile == AF_INET) {
    struct sockaddr_in* s = (struct sockaddr_in*)d->ai_addr;
    s->sin_family = AF_INET;
    s->sin_port = htons((unsigned short)port);
    memcpy(&s->sin_addr, adres, sizeof(s->sin_addr));
  } else {
    struct sockaddr_in6* s = (struct sockaddr_in6*)d->ai_addr;
    s->sin6_family = AF_INET6;
    s->sin6_port = htons((unsigned short)port);
    memcpy(&s->sin6_addr, adres, sizeof(s->sin6_addr));
  }
  **kuyruk = d;
  *kuyruk = &d->ai_next;
  return 0;
}

static int sabitCevap(const char* deger, size_t uzunluk, const char* servis, const struct addrinfo* ipucu,
                      struct addrinfo** sonuc) {
  int port = 0;
  if (servis && *servis) {
    char* son = NULL;
    long p = strtol(servis, &son, 10);
    if (*son != '\0' || p < 0 || p > 65535) return EAI_SERVICE;
    port = (int)p;
  }
  int aile = ipucu ? ipucu->ai_family : AF_UNSPEC;
  int tip = ipucu ? ipucu->ai_socktype : 0;
  int flags = ipucu ? ipucu->ai_flags : 0;
  struct addrinfo* bas = NULL;
  struct addrinfo** kuyruk = &bas;
  const char* p = deger;
  const char* bitis = deger + uzunluk;
  while (p < bitis) {
    const char* virgul = memchr(p, ',', (size_t)(bitis - p));
    size_t boy = virgul ? (size_t)(virgul - p) : (size_t)(bitis - p);
    char metin[64];
    if (boy > 0 && boy < sizeof metin) {
      memcpy(metin, p, boy);
      metin[boy] = '\0';
      unsigned char ikili[16];
      int bulunan = AF_UNSPEC;
      if (inet_pton(AF_INET, metin, ikili) == 1) {
        bulunan = AF_INET;
      } else if (inet_pton(AF_INET6, metin, ikili) == 1) {
        bulunan = AF_INET6;
      }
      if (bulunan != AF_UNSPEC && (aile == AF_UNSPEC || aile == bulunan)) {
        int hata = 0;
        if (tip == 0 || tip == SOCK_STREAM) hata = dugumEkle(&kuyruk, bulunan, ikili, port, SOCK_STREAM, flags);
        if (!hata && (tip == 0 || tip == SOCK_DGRAM)) hata = dugumEkle(&kuyruk, bulunan, ikili, port, SOCK_DGRAM, flags);
        if (hata) {
          freeaddrinfo(bas);
          return hata;
        }
      }
    }
    p = virgul ? virgul + 1 : bitis;
  }
  if (!bas) return EAI_NONAME;
  *sonuc = bas;
  return 0;
}

int getaddrinfo(const char* ad, const char* servis, const struct addrinfo* ipucu, struct addrinfo** sonuc) {
  kaydet(ad);
  bekle(ad);
  const char* deger = NULL;
  size_t uzunluk = 0;
  if (ad) {
    const char* hatalar = getenv("UZAK_TEST_GAI_HATA");
    if (hatalar && degerBul(hatalar, ad, &deger, &uzunluk)) {
      if (uzunluk == 5 && strncmp(deger, "again", 5) == 0) return EAI_AGAIN;
      if (uzunluk == 4 && strncmp(deger, "fail", 4) == 0) return EAI_FAIL;
      return EAI_NONAME;
    }
    const char* adresler = getenv("UZAK_TEST_GAI_ADRESLER");
    if (adresler && degerBul(adresler, ad, &deger, &uzunluk)) {
      return sabitCevap(deger, uzunluk, servis, ipucu, sonuc);
    }
  }
  gai_fn gercek = (gai_fn)dlsym(RTLD_NEXT, "getaddrinfo");
  if (!gercek) return EAI_SYSTEM;
  return gercek(ad, servis, ipucu, sonuc);
}
