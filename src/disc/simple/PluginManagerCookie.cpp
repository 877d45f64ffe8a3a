#include <string.h>

#include "disc/simple/PluginManagerI.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_PLUGGABLE);

namespace {

const char *const kCookies = "DISC_Cookies";

void setCookieStatus(int32_t *status)
{
    if (status != nullptr) {
        *status = 1;
    }
}

QELBool cookieRefusedWhenDisabled(const DISCPluginManager *self, const char *method)
{
    if (self->disabled) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, method, DISC_LOG_MANAGER_DISABLED);
        return QEL_TRUE;
    }
    return QEL_FALSE;
}

QELBool isCookieOwner(const DISCCookieHandle *handle, const DISCPluginRegistration *registration, const char *method)
{
    if (handle->_plugin != registration) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_BAD_PARAMETER_s, "cookieHandle->_plugin");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/*
 * The records of the participants a cookie still lists point at their nodes: each record lets go of its node before
 * the node goes back, or the node, handed out again, would be unlinked from another cookie and given back a second
 * time when that record goes. A node whose record cannot be modified stays with it, taken off the list: the record
 * gives it back when it goes.
 */
void unfileParticipants(DISCPluginManager *self, const DISCPluginRegistration *registration, DISCCookieEntityList *list,
                        const char *method, REDAWorker *worker)
{
    if (list->first == nullptr) {
        return;
    }
    REDACursor *participants =
        DISCPluginManager_startCursorI(self, DISC_PLUGIN_MANAGER_CURSOR_REMOTE_PARTICIPANTS, QEL_TRUE, method, worker);
    while (list->first != nullptr) {
        DISCCookieEntityNode *node = list->first;
        bool held = participants == nullptr;
        if (participants != nullptr && REDACursor_gotoWeakReference(participants, nullptr, &node->entity)) {
            DISCRemoteParticipantRW *area =
                (DISCRemoteParticipantRW *)REDACursor_modifyReadWriteArea(participants, nullptr);
            if (area == nullptr) {
                QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_MODIFY_s,
                              DISCPluginManager_g_tableNames[DISC_PLUGIN_MANAGER_CURSOR_REMOTE_PARTICIPANTS]);
                held = true;
            } else {
                if (area->cookieNode[registration->index] == node) {
                    area->cookieNode[registration->index] = nullptr;
                }
                REDACursor_finishReadWriteArea(participants);
            }
        }
        if (held) {
            DISCPluginManager_detachCookieNodeI(node);
        } else {
            DISCPluginManager_returnCookieNodeI(self, node);
        }
    }
    if (participants != nullptr) {
        REDACursor_finish(participants);
    }
}

} // namespace

void DISCPluginManager_detachCookieNodeI(DISCCookieEntityNode *node)
{
    DISCCookieEntityList *list = node->list;
    if (list != nullptr) {
        (node->previous != nullptr ? node->previous->next : list->first) = node->next;
        (node->next != nullptr ? node->next->previous : list->last) = node->previous;
        --list->count;
    }
    node->list = nullptr;
    node->previous = nullptr;
    node->next = nullptr;
}

void DISCPluginManager_returnCookieNodeI(DISCPluginManager *self, DISCCookieEntityNode *node)
{
    DISCPluginManager_detachCookieNodeI(node);
    REDAFastBufferPool_returnBuffer(self->cookieEntityPool, node);
}

void DISCPluginManager_clearCookieListsI(DISCPluginManager *self, DISCCookieRW *cookie)
{
    for (DISCCookieEntityList &list : cookie->list) {
        while (list.first != nullptr) {
            DISCPluginManager_returnCookieNodeI(self, list.first);
        }
    }
}

QELBool DISCPluginManager_assertCookie(DISCPluginManager *self, int32_t *status, DISCCookieHandle *handle,
                                       REDACursor *cursor, const DISCPluginRegistration *registration,
                                       const void *cookieValue, REDAWorker *worker)
{
    setCookieStatus(status);
    if (cookieRefusedWhenDisabled(self, __func__)) {
        return QEL_FALSE;
    }
    handle->_plugin = registration;
    if (!REDACursor_startAndResetFlags(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_START_s, kCookies);
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    if (!REDACursor_lockTable(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_LOCK_s, kCookies);
    } else {
        DISCCookieKey key;
        memset(&key, 0, sizeof(key));
        key.registration = registration;
        memcpy(key.value, cookieValue, DISC_PLUGIN_DATA_LENGTH);
        QELBool existed = QEL_FALSE;
        DISCCookieRW *cookie = (DISCCookieRW *)REDACursor_assertAndModifyReadWriteArea(
            cursor, nullptr, &existed, &handle->cookie, &key, nullptr, self->exclusiveArea);
        if (cookie == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_MODIFY_s, kCookies);
        } else {
            if (!existed) {
                memset(cookie, 0, sizeof(*cookie));
            }
            REDACursor_finishReadWriteArea(cursor);
            ok = QEL_TRUE;
        }
    }
    REDACursor_finish(cursor);
    (void)worker;
    return ok;
}

QELBool DISCPluginManager_addToCookie(DISCPluginManager *self, int32_t *status, void **node, REDACursor *cursor,
                                      const DISCPluginRegistration *registration, const DISCCookieHandle *handle,
                                      int32_t listIndex, const REDAWeakReference *entity, REDAWorker *worker)
{
    (void)worker;
    setCookieStatus(status);
    if (cookieRefusedWhenDisabled(self, __func__) || !isCookieOwner(handle, registration, __func__)) {
        return QEL_FALSE;
    }
    if (listIndex < 0 || listIndex >= DISC_COOKIE_LIST_COUNT) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_BAD_PARAMETER_s, "listIndex");
        return QEL_FALSE;
    }
    DISCCookieEntityNode *added = (DISCCookieEntityNode *)REDAFastBufferPool_getBuffer(
        self->cookieEntityPool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
    if (added == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_CREATE_FAILURE_s, "assertedEntity");
        return QEL_FALSE;
    }
    memset(added, 0, sizeof(*added));
    added->entity = *entity;
    if (!REDACursor_startAndResetFlags(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_START_s, kCookies);
        DISCPluginManager_returnCookieNodeI(self, added);
        return QEL_FALSE;
    }
    DISCCookieRW *cookie = nullptr;
    if (!REDACursor_gotoWeakReference(cursor, nullptr, &handle->cookie)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_GOTO_WR_s, kCookies);
    } else if ((cookie = (DISCCookieRW *)REDACursor_modifyReadWriteArea(cursor, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_MODIFY_s, kCookies);
    }
    if (cookie == nullptr) {
        REDACursor_finish(cursor);
        DISCPluginManager_returnCookieNodeI(self, added);
        return QEL_FALSE;
    }
    DISCCookieEntityList &list = cookie->list[listIndex];
    added->list = &list;
    added->previous = list.last;
    (list.last != nullptr ? list.last->next : list.first) = added;
    list.last = added;
    ++list.count;
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_finish(cursor);
    if (node != nullptr) {
        *node = added;
    }
    return QEL_TRUE;
}

QELBool DISCPluginManager_removeCookie(DISCPluginManager *self, int32_t *status, REDACursor *cursor,
                                       const DISCPluginRegistration *registration, const DISCCookieHandle *handle,
                                       REDAWorker *worker)
{
    setCookieStatus(status);
    if (!isCookieOwner(handle, registration, __func__)) {
        return QEL_FALSE;
    }
    if (!REDACursor_startAndResetFlags(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_START_s, kCookies);
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    if (!REDACursor_lockTable(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_LOCK_s, kCookies);
        ok = QEL_FALSE;
    } else if (REDACursor_gotoWeakReference(cursor, nullptr, &handle->cookie)) {
        DISCCookieRW *cookie = (DISCCookieRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (cookie == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_MODIFY_s, kCookies);
            ok = QEL_FALSE;
        } else {
            unfileParticipants(self, registration, &cookie->list[DISC_COOKIE_LIST_PARTICIPANTS], __func__, worker);
            DISCPluginManager_clearCookieListsI(self, cookie);
            REDACursor_finishReadWriteArea(cursor);
            if (!REDACursor_removeRecord(cursor, nullptr, nullptr)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_REMOVE_RECORD_s, kCookies);
                ok = QEL_FALSE;
            }
        }
    }
    REDACursor_finish(cursor);
    return ok;
}
