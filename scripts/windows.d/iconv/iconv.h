/* The part of iconv that libfreexl uses, on Windows' own code page
   conversions: from a code page ("CP936", "ASCII", "MacRoman", "UTF-16LE")
   to "UTF-8", a whole buffer per call. */
#ifndef QM_WIN_ICONV_H
#define QM_WIN_ICONV_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void *iconv_t;

iconv_t iconv_open(const char *tocode, const char *fromcode);
size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft);
int iconv_close(iconv_t cd);

#ifdef __cplusplus
}
#endif

#endif
