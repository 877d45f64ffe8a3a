#ifndef QEL_COMMEND_SRWRITERSERVICEDESTINATIONI_H
#define QEL_COMMEND_SRWRITERSERVICEDESTINATIONI_H

#include "commend/SrWriterServiceI.h"

struct QELNetioSenderDestinationGroup;

/*
 * Adds one candidate locator as a destination of the writer's sender; when
 * info has a plug-in array, the class ids of the plug-ins that reach the
 * candidate go into it. False when nothing reaches it or memory runs out.
 */
bool COMMENDSrWriterService_addCandidateDestination(COMMENDSrWriterService *self,
                                                    const COMMENDSrLocalWriterRO *writerRO,
                                                    const COMMENDSrLocalWriterRW *writerRW, REDAWorker *worker,
                                                    REDAWeakReference *destinationOut, const QELNetioLocator *candidate,
                                                    COMMENDSrWriterServicePluginInfo *info,
                                                    QELNetioSenderDestinationGroup *group);

#endif
