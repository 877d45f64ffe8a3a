#include "transport/UdpI.h"

/* Which plug-ins send one message to several destinations together: the UDP ones, while their send is their own. */

HUVA_Transport_SendManyFcn HUVA_Transport_Plugin_getSendMany(const HUVA_Transport_Plugin *plugin)
{
    if (plugin != nullptr && plugin->send == HUVA_Transport_UDP_send)
        return HUVA_Transport_UDP_sendMany;
    return nullptr;
}
