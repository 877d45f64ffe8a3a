#include <stddef.h>
#include <string.h>

#include "pres/psservice/PsReaderMatchI.h"
#include "reda/Cursor.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* The words of another match the standing counts; copied, since its area may be held elsewhere on this worker. */
struct OtherMatchWords {
    int32_t state;
    int32_t matched;
    int32_t counted;
};

bool copyOtherMatchWords(REDACursor *cursor, OtherMatchWords &words)
{
    memset(&words, 0, sizeof(words));
    return REDACursor_copyReadWriteArea(cursor, nullptr, &words.state, (int32_t)sizeof(words.state),
                                        (int32_t)offsetof(PRESPsServiceMatchRW, state), QEL_FALSE) &&
           REDACursor_copyReadWriteArea(cursor, nullptr, &words.matched, (int32_t)sizeof(words.matched),
                                        (int32_t)offsetof(PRESPsServiceMatchRW, matched), QEL_FALSE) &&
           REDACursor_copyReadWriteArea(cursor, nullptr, &words.counted, (int32_t)sizeof(words.counted),
                                        (int32_t)offsetof(PRESPsServiceMatchRW, counted), QEL_FALSE);
}

} // namespace

bool PRESPsService_getReaderPairActivityI(PRESPsService *self, const PRESPsServiceMatchKey *key,
                                          const PRESPsServiceMatchRW *match, int32_t channelCount,
                                          PRESPsServiceReaderPairActivity *activity, REDAWorker *worker)
{
    activity->othersActive = 0;
    activity->counted = match->counted != 0;
    if (channelCount < 2) {
        return true;
    }
    const int32_t table = PRES_PS_SERVICE_TABLE_READER_MATCHING;
    /* The caller stands on the match with a cursor of its own: this look-up takes one it does not use. */
    REDACursor *cursor = PRESPsService_startFreeCursorI(self, table, 0, worker);
    if (cursor == nullptr) {
        return false;
    }
    bool ok = true;
    int32_t othersActive = 0;
    bool counted = activity->counted;
    for (int32_t channel = 0; channel < channelCount; ++channel) {
        PRESPsServiceMatchKey other = *key;
        other.remoteGuid[3] = match->remoteWriterGuid.objectId + 256u * (uint32_t)channel;
        if (other.remoteGuid[3] == key->remoteGuid[3] || !REDACursor_gotoKeyEqual(cursor, nullptr, &other)) {
            continue;
        }
        OtherMatchWords words;
        if (!copyOtherMatchWords(cursor, words)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_COPY_IN_TABLE_s, PRESPsService_g_tableNames[table]);
            ok = false;
            break;
        }
        if (!words.matched || (words.state & PRES_PS_SERVICE_MATCH_STATE_UNLINKED) != 0) {
            continue;
        }
        if (words.state == PRES_PS_SERVICE_MATCH_STATE_ACTIVE) {
            ++othersActive;
        }
        counted = counted || words.counted != 0;
    }
    REDACursor_finish(cursor);
    if (ok) {
        activity->othersActive = othersActive;
        activity->counted = counted;
    }
    return ok;
}
