#include "commend/SrWriterServiceI.h"
#include "event/JobDispatcher.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_SR_WRITER);

using namespace commendsrw;

void COMMENDSrWriterService_releaseAsynchronousResources(COMMENDSrWriterService *self, REDAWorker *worker)
{
    QELEventJobDispatcher *dispatcher = self->facade != nullptr ? self->facade->jobDispatcher : nullptr;
    if (dispatcher == nullptr) {
        return;
    }
    /* Agents first: their scheduled jobs are instances of the groups' jobs. */
    if (self->writerLocatorCursor[0] != nullptr) {
        TableCursor locators;
        if (locators.start(self->writerLocatorCursor[0], COMMEND_SR_WRITER_LOCATOR_TABLE_NAME, worker)) {
            for (QELBool positioned = REDACursor_gotoTop(locators.cursor) && REDACursor_gotoNext(locators.cursor);
                 positioned; positioned = REDACursor_gotoNext(locators.cursor)) {
                COMMENDSrWriterServiceLocatorRW *locator =
                    (COMMENDSrWriterServiceLocatorRW *)locators.modify(COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
                if (locator == nullptr) {
                    continue;
                }
                /* The record goes back before the dispatcher's locks are taken: a running agent waits for it. */
                QELEventJobDispatcherAgent *agent = locator->jobAgent;
                locator->jobAgent = nullptr;
                locators.release();
                if (agent != nullptr && !QELEventJobDispatcher_removeAgent(dispatcher, agent, worker)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "remove job agent");
                }
            }
        }
    }
    if (self->writerCursor[0] != nullptr) {
        TableCursor writers;
        if (writers.start(self->writerCursor[0], COMMEND_SR_WRITER_TABLE_NAME, worker)) {
            for (QELBool positioned = REDACursor_gotoTop(writers.cursor) && REDACursor_gotoNext(writers.cursor);
                 positioned; positioned = REDACursor_gotoNext(writers.cursor)) {
                COMMENDSrLocalWriterRW *rw = (COMMENDSrLocalWriterRW *)writers.modify(COMMEND_SR_WRITER_TABLE_NAME);
                if (rw == nullptr) {
                    continue;
                }
                QELEventJobDispatcherGroup *groups[] = {rw->jobGroup, rw->repairSampleGroup, rw->repairFragmentGroup};
                rw->jobGroup = nullptr;
                rw->repairSampleGroup = nullptr;
                rw->repairFragmentGroup = nullptr;
                writers.release();
                for (QELEventJobDispatcherGroup *group : groups) {
                    if (group != nullptr && !QELEventJobDispatcher_removeGroup(dispatcher, group, worker)) {
                        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "remove job group");
                    }
                }
            }
        }
    }
}
