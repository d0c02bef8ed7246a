/* See iconv.h. A converter is the source's code page number (1200 for
   UTF-16LE); the target must be UTF-8. Input that ends inside a character or
   holds bytes the code page does not map fails with EILSEQ, a full output
   buffer with E2BIG, and nothing is consumed then. */
#include "iconv.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

/* The source code page, 1200 or CP_UTF8 included; iconv_open fills it and iconv only reads it, so
   one handle can serve many calls. */
struct converter { UINT codepage; };

static int same(const char *a, const char *b) { return _stricmp(a, b) == 0; }

static UINT codepage_of(const char *name)
{
    if (same(name, "UTF-8") || same(name, "UTF8")) return CP_UTF8;
    if (same(name, "UTF-16LE")) return 1200;
    if (same(name, "ASCII") || same(name, "US-ASCII")) return 20127;
    if (same(name, "MacRoman") || same(name, "MACINTOSH")) return 10000;
    /* Any other "CP" name with a decimal number after it: "CP936" gives 936, while "CP", "CP0" and
       "CP12a" all fall to 0. */
    if ((name[0] == 'C' || name[0] == 'c') && (name[1] == 'P' || name[1] == 'p') && name[2]) {
        char *end = NULL;
        unsigned long n = strtoul(name + 2, &end, 10);
        if (end && *end == '\0' && n > 0 && n < 65536) return (UINT)n;
    }
    return 0;
}

iconv_t iconv_open(const char *tocode, const char *fromcode)
{
    UINT from = codepage_of(fromcode);
    CPINFO info;
    struct converter *c;
    /* The target must name UTF-8, and a source other than 1200 or CP_UTF8 must also be a code page
       that GetCPInfo accepts. */
    if (codepage_of(tocode) != CP_UTF8 || from == 0 ||
        (from != 1200 && from != CP_UTF8 && !GetCPInfo(from, &info))) {
        errno = EINVAL;
        return (iconv_t)(-1);
    }
    c = (struct converter *)malloc(sizeof *c);
    if (!c) {
        errno = ENOMEM;
        return (iconv_t)(-1);
    }
    c->codepage = from;
    return c;
}

int iconv_close(iconv_t cd)
{
    if (cd == (iconv_t)(-1)) {
        errno = EBADF;
        return -1;
    }
    free(cd);
    return 0;
}

size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft)
{
    const struct converter *c = (const struct converter *)cd;
    const char *in;
    size_t inlen;
    wchar_t *wide;
    int nwide, nout;

    if (cd == (iconv_t)(-1)) {
        errno = EBADF;
        return (size_t)(-1);
    }
    /* Null or empty input converts nothing and succeeds, leaving every pointer as it was. */
    if (!inbuf || !*inbuf || !inbytesleft || *inbytesleft == 0)
        return 0; /* no shift state to reset */
    in = *inbuf;
    inlen = *inbytesleft;
    /* Caps the length so that the int casts passed to the Windows calls below keep their value. */
    if (inlen > 0x3fffffff) {
        errno = E2BIG;
        return (size_t)(-1);
    }

    if (c->codepage == 1200) {
        size_t i;
        if (inlen % 2) {
            errno = EINVAL;
            return (size_t)(-1);
        }
        nwide = (int)(inlen / 2);
        wide = (wchar_t *)malloc((size_t)nwide * sizeof(wchar_t) + 1);
        if (!wide) {
            errno = ENOMEM;
            return (size_t)(-1);
        }
        /* Little-endian pairs are put together by hand: bytes 0x41 0x00 make L'A'. Surrogate
           halves pass through and are judged by the UTF-8 step. */
        for (i = 0; i < (size_t)nwide; ++i)
            wide[i] = (wchar_t)((unsigned char)in[2 * i] | ((unsigned char)in[2 * i + 1] << 8));
    } else {
        /* Sized first with no buffer, and MB_ERR_INVALID_CHARS makes unmapped bytes give 0. */
        nwide = MultiByteToWideChar(c->codepage, MB_ERR_INVALID_CHARS, in, (int)inlen, NULL, 0);
        if (nwide <= 0) {
            errno = EILSEQ;
            return (size_t)(-1);
        }
        wide = (wchar_t *)malloc((size_t)nwide * sizeof(wchar_t));
        if (!wide) {
            errno = ENOMEM;
            return (size_t)(-1);
        }
        MultiByteToWideChar(c->codepage, MB_ERR_INVALID_CHARS, in, (int)inlen, wide, nwide);
    }

    /* Measured before anything is written, so an encoding error or a short output buffer fails
       with nothing written or consumed. */
    nout = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, nwide, NULL, 0, NULL, NULL);
    if (nout <= 0) {
        free(wide);
        errno = EILSEQ;
        return (size_t)(-1);
    }
    if ((size_t)nout > *outbytesleft) {
        free(wide);
        errno = E2BIG;
        return (size_t)(-1);
    }
    /* The whole input is consumed in one call, and the pointers move only after this write. */
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, nwide, *outbuf, nout, NULL, NULL);
    free(wide);
    *inbuf += inlen;
    *inbytesleft = 0;
    *outbuf += nout;
    *outbytesleft -= (size_t)nout;
    return 0;
}
