#ifndef QEL_PRES_PSSERVICE_PSSERVICEANONREADERLOCATORSI_H
#define QEL_PRES_PSSERVICE_PSSERVICEANONREADERLOCATORSI_H

#include <stdint.h>

#include "netio/LocatorList.h"

/*
 * The stateless message reader's locators as the anonymous writer service takes them: a locator list of its own
 * nodes, not the best-effort service's arrays nor the reliable one's nodes. Built on the caller's stack.
 */
#define PRES_PS_SERVICE_ANON_READER_LOCATORS_MAX 16
struct PRESPsServiceAnonReaderLocators {
    QELNetioLocatorInlineListNode nodes[PRES_PS_SERVICE_ANON_READER_LOCATORS_MAX];
    QELNetioLocatorInlineList list;
};

/* The first (at most 16) of count locators, in order. */
void PRESPsServiceAnonReaderLocators_fill(PRESPsServiceAnonReaderLocators *self, const QELNetioLocator *locators,
                                          int32_t count);

#endif
