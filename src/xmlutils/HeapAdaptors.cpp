#include <pthread.h>
#include <string.h>

#include <libxml/parser.h>
#include <libxml/xmlmemory.h>

#include "osapi/Heap.h"
#include "xmlutils/Parser.h"
#include "xmlutils/ParserI.h"

void QELXMLUTILS_free(void *block)
{
    QELOsapiHeap_free(block);
}

void *QELXMLUTILS_malloc(size_t size)
{
    return QELOsapiHeap_malloc(size);
}

void *QELXMLUTILS_realloc(void *block, size_t size)
{
    return QELOsapiHeap_realloc(block, size);
}

char *QELXMLUTILS_memStrdup(const char *text)
{
    size_t length = strlen(text);
    char *copy = (char *)QELOsapiHeap_malloc(length + 1);
    if (copy != nullptr) {
        memcpy(copy, text, length + 1);
    }
    return copy;
}

static pthread_once_t QELXMLUTILS_g_setUpOnce = PTHREAD_ONCE_INIT;

static void QELXMLUTILS_setUpOnce(void)
{
    /* Before the library allocates anything, so that every block it frees is one of ours. */
    xmlGcMemSetup(QELXMLUTILS_free, QELXMLUTILS_malloc, QELXMLUTILS_malloc, QELXMLUTILS_realloc,
                  QELXMLUTILS_memStrdup);
    xmlInitParser();
}

void QELXMLUTILS_setUpLibrary(void)
{
    pthread_once(&QELXMLUTILS_g_setUpOnce, QELXMLUTILS_setUpOnce);
}

void QELXMLUTILS_tearDownLibrary(void)
{
    xmlCleanupParser();
}
