#include <errno.h>
#include <pthread.h>

#include "osapi/Thread.h"

/* Never null; the key operations ignore it. */
static int QELOsapiThread_g_tssFactory;

void *QELOsapiThread_getTssFactory(void)
{
    return &QELOsapiThread_g_tssFactory;
}

QELBool QELOsapiThread_createTssKey(QELOsapiThreadTssKey *key, void *tssFactory)
{
    (void)tssFactory;
    if (key == nullptr) {
        return QEL_FALSE;
    }
    return pthread_key_create(key, nullptr) == 0 ? QEL_TRUE : QEL_FALSE;
}

void QELOsapiThread_deleteTssKey(void *tssFactory, QELOsapiThreadTssKey key)
{
    (void)tssFactory;
    pthread_key_delete(key);
}

QELBool QELOsapiThread_setTssValue(QELOsapiThreadTssKey key, void *value)
{
    return pthread_setspecific(key, value) == 0 ? QEL_TRUE : QEL_FALSE;
}

void *QELOsapiThread_getTssValue(QELOsapiThreadTssKey key)
{
    /* Callers read this between a socket call and their test of its error. */
    int savedError = errno;
    void *value = pthread_getspecific(key);
    if (errno != savedError) {
        errno = savedError;
    }
    return value;
}
