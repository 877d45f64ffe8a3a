#ifndef QEL_DDS_DOMAIN_TOPICACCESSCONTROL_H
#define QEL_DDS_DOMAIN_TOPICACCESSCONTROL_H

/* Topic names as access control knows them and the topic creation check live with the trust plug-ins. */
#include "dds/domain/TrustPluginsI.h"

#endif
