#include <string.h>

#include "pres/psservice/PsServiceAnonReaderLocatorsI.h"

void PRESPsServiceAnonReaderLocators_fill(PRESPsServiceAnonReaderLocators *self, const QELNetioLocator *locators,
                                          int32_t count)
{
    memset(self, 0, sizeof(*self));
    REDAInlineList_init(&self->list.list);
    for (int32_t i = 0; i < count && i < PRES_PS_SERVICE_ANON_READER_LOCATORS_MAX && locators != nullptr; ++i) {
        self->nodes[i].locator = locators[i];
        REDAInlineList_addNodeToBackEA(&self->list.list, &self->nodes[i].node);
    }
}
