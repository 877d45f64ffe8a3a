#ifndef QEL_DDS_DOMAIN_BUILTINPARTICIPANTTRANSFORM_H
#define QEL_DDS_DOMAIN_BUILTINPARTICIPANTTRANSFORM_H

#include "dds/domain/BuiltinTopicData.h"
#include "disc/ParticipantData.h"

/*
 * A discovered (or the local) participant's announcement as a builtin topic
 * sample. The heap variant sizes every variable member exactly; what it
 * allocated goes with DDS_ParticipantBuiltinTopicData_finalize_NoPoolI before
 * the sample is finalized.
 */
DDS_Boolean DDS_ParticipantBuiltinTopicDataTransform_NoPool(DDS_ParticipantBuiltinTopicData *sample,
                                                            const DISCBuiltinTopicParticipantData *participant);
void DDS_ParticipantBuiltinTopicData_finalize_NoPoolI(DDS_ParticipantBuiltinTopicData *sample);
/*
 * The same with every member's storage borrowed from the pool record (which
 * may be NULL when nothing variable was announced); the buffers go back with
 * DDS_ParticipantBuiltinTopicDataPlugin_returnSampleBuffersI, on failure too.
 */
struct DDS_ParticipantBuiltinTopicDataPool;
DDS_Boolean DDS_ParticipantBuiltinTopicDataTransform(DDS_ParticipantBuiltinTopicData *sample,
                                                     const DISCBuiltinTopicParticipantData *participant,
                                                     DDS_ParticipantBuiltinTopicDataPool *pools);
/* Fills every member into storage the sample already has; false at the first member that does not fit. */
DDS_Boolean DDS_ParticipantBuiltinTopicDataPluginHelper_transformWithPreallocatedBuffers(
    const DISCBuiltinTopicParticipantData *participant, DDS_ParticipantBuiltinTopicData *sample);

/*
 * Each present name into the sample's existing buffer (at most 255
 * characters); a sample name whose source is absent is freed and set to NULL.
 */
DDS_Boolean DDS_EntityNameQosPolicy_copy_into_buffersI(DDS_EntityNameQosPolicy *self,
                                                       const PRESEntityNameQosPolicy *source);

#endif
