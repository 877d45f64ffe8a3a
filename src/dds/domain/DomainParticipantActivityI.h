#ifndef QEL_DDS_DOMAIN_DOMAINPARTICIPANTACTIVITYI_H
#define QEL_DDS_DOMAIN_DOMAINPARTICIPANTACTIVITYI_H

#include "advlog/AdvLogger.h"
#include "dds/domain/DomainParticipant.h"

/*
 * A public participant operation's log context: the participant's domain
 * entry and the operation's activity record with its argument, both left
 * on every return. A null participant pushes no domain entry.
 */
class DDS_DomainParticipantActivity {
public:
    DDS_DomainParticipantActivity(DDS_DomainParticipant *participant, const QELLogMessage &record,
                                  const char *argument)
        : participant_(participant), record_(record)
    {
        worker_ = participant != nullptr ? DDS_DomainParticipant_get_worker_per_threadI(participant) : nullptr;
        DDS_DomainParticipant_enter_contextI(participant, worker_);
        ADVLOGContext_enter(worker_, &record_, 0, argument);
    }
    ~DDS_DomainParticipantActivity()
    {
        ADVLOGContext_leave(worker_, &record_);
        DDS_DomainParticipant_leave_contextI(participant_, worker_);
    }
    DDS_DomainParticipantActivity(const DDS_DomainParticipantActivity &) = delete;
    DDS_DomainParticipantActivity &operator=(const DDS_DomainParticipantActivity &) = delete;

private:
    DDS_DomainParticipant *participant_;
    const QELLogMessage &record_;
    REDAWorker *worker_ = nullptr;
};

#endif
