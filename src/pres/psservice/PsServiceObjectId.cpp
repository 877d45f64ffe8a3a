#include "pres/psservice/PsServiceGroup.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceUpperLayer.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

const uint32_t kPsObjectIdKeyLimit = 0x1000000u;

/* Each entity kind keeps its own key sequence, so a writer and a reader may share a key. */
int32_t psObjectIdSlot(int32_t kind)
{
    static const uint8_t kKinds[PRES_PS_SERVICE_OBJECT_ID_KIND_COUNT] = {
        0x02, 0x03, 0x04, 0x07, 0x42, 0x43, 0x44, 0x47, 0x82, 0x83, 0x84, 0x87, 0xC2, 0xC3,
        0xC4, 0xC7, 0x3C, 0x3D, 0x08, 0x09, 0x3E, 0x48, 0x49, 0x88, 0x89, 0xC8, 0xC9};
    for (int32_t i = 0; i < PRES_PS_SERVICE_OBJECT_ID_KIND_COUNT; ++i) {
        if (kind == (int32_t)kKinds[i]) {
            return i;
        }
    }
    return -1;
}

/* Writer kinds leave room after their key for the channel endpoints of a multi-channel writer. */
uint32_t psObjectIdStep(const PRESPsService *self, int32_t kind)
{
    if (kind != 0x02 && kind != 0x03 && kind != 0x42 && kind != 0x43) {
        return 1;
    }
    return self->channelSeqMaxLength > 0 ? (uint32_t)self->channelSeqMaxLength + 1u : 2u;
}

QELBool psObjectIdInUse(PRESPsService *self, uint32_t objectId, REDAWorker *worker)
{
    MIGRtpsGuid guid;
    memset(&guid, 0, sizeof(guid));
    guid.prefix = self->participant->guid.prefix;
    guid.objectId = objectId;
    int32_t failReason = 0;
    return PRESPsService_lookupEntity(&self->table, &failReason, &guid, worker) != nullptr;
}

} // namespace

uint32_t PRESPsService_getUniqueObjectId(PRESPsService *self, int32_t kind, REDAWorker *worker)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
        return 0;
    }
    const int32_t slot = psObjectIdSlot(kind);
    if (slot < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "objectSuffix");
        return 0;
    }
    const uint32_t step = psObjectIdStep(self, kind);
    const uint32_t advance = step < 2 ? 1u : step;
    uint32_t counter = self->nextObjectId[slot];
    const uint32_t first = counter;
    uint32_t result = 0;
    /* Once a slot has wrapped, keys come back that live entities may still hold: each is checked before reuse. */
    do {
        uint32_t candidate = counter;
        counter += advance;
        if (step >= 2 && candidate + step > kPsObjectIdKeyLimit) {
            /* No room for the channel keys after this one. */
            candidate = self->initialAutoObjectId;
            self->objectIdWrapped[slot] = 1;
        }
        const uint32_t objectId = (candidate << 8) | ((uint32_t)kind & 0xFFu);
        if (!self->objectIdWrapped[slot] || !psObjectIdInUse(self, objectId, worker)) {
            result = objectId;
        }
        if (counter >= kPsObjectIdKeyLimit) {
            counter = self->initialAutoObjectId;
            self->objectIdWrapped[slot] = 1;
        }
    } while (result == 0 && counter != first);
    self->nextObjectId[slot] = counter;
    return result;
}
