// The page template of the HTML writer, made at build time from the files in
// formats/html (cmake/embed_page.cmake): the page up to the place of its data,
// and the page after it.
#ifndef SKEILO_HTML_PAGE_H
#define SKEILO_HTML_PAGE_H

#include <stddef.h>

extern const unsigned char HTML_PAGE_HEAD[];
extern const size_t HTML_PAGE_HEAD_SIZE;
extern const unsigned char HTML_PAGE_TAIL[];
extern const size_t HTML_PAGE_TAIL_SIZE;

#endif
