#include <string.h>

#include "netio/Locator.h"
#include "netio/NetioLog.h"

QEL_LOG_SITE(QELNetioLog_g_masks, QEL_NETIO_SUBMODULE_MASK_LOCATOR);

QELBool QELNetioAliasList_append(QELNetioAliasList *self, const char *alias)
{
    if (alias == nullptr) {
        return QEL_TRUE;
    }
    int32_t length = (int32_t)strnlen(self->text, QEL_NETIO_ALIAS_LIST_LENGTH_MAX);
    int32_t room = QEL_NETIO_ALIAS_LIST_LENGTH_MAX - length;
    if (room <= 0) {
        return QEL_FALSE;
    }
    if (length > 0) {
        self->text[length++] = ',';
        room = QEL_NETIO_ALIAS_LIST_LENGTH_MAX - length;
    }
    int32_t aliasLength = (int32_t)strlen(alias);
    int32_t copied = aliasLength < room ? aliasLength : room;
    memcpy(self->text + length, alias, (size_t)copied);
    self->text[length + copied] = '\0';
    if (copied < aliasLength) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_NETIO_LOG_ALIAS_LIST_TOO_LONG_ss, self->text, alias);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void QELNetioAliasList_fromLocatorString(QELNetioAliasList *self, const char *locatorString)
{
    memset(self, 0, sizeof(*self));
    const char *end = strstr(locatorString, "://");
    if (end == nullptr) {
        return;
    }
    size_t length = (size_t)(end - locatorString);
    if (length > QEL_NETIO_ALIAS_LIST_LENGTH_MAX) {
        length = QEL_NETIO_ALIAS_LIST_LENGTH_MAX;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_TEXT_s, "locator string too long");
    }
    memcpy(self->text, locatorString, length);
}
