/* libfreexl includes this beside iconv.h on Windows but asks it nothing. */
#ifndef QM_WIN_LOCALCHARSET_H
#define QM_WIN_LOCALCHARSET_H
const char *locale_charset(void);
#endif
