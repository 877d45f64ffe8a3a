#include <stddef.h>
#include <string.h>

#include "pres/psservice/PsServiceI.h"
#include "reda/Cursor.h"

namespace {

template <typename Endpoint>
QELBool psCopyView(REDACursor *cursor, PRESPsServiceLocalEndpointView *view, bool presentation)
{
    const int32_t entity = (int32_t)offsetof(Endpoint, endpointEntity);
    const struct {
        void *to;
        int32_t length;
        int32_t offset;
    } parts[] = {
        {&view->state, (int32_t)sizeof(view->state), entity + (int32_t)offsetof(PRESPsEndpointEntity, state)},
        {&view->guid, (int32_t)sizeof(view->guid), entity + (int32_t)offsetof(PRESPsEndpointEntity, guid)},
        {&view->topicType, (int32_t)sizeof(view->topicType),
         entity + (int32_t)offsetof(PRESPsEndpointEntity, topicType)},
        {&view->head, (int32_t)sizeof(view->head), (int32_t)offsetof(Endpoint, head)},
    };
    for (const auto &part : parts) {
        if (!REDACursor_copyReadWriteArea(cursor, nullptr, part.to, part.length, part.offset, QEL_FALSE)) {
            return QEL_FALSE;
        }
    }
    return presentation
               ? REDACursor_copyReadWriteArea(cursor, nullptr, &view->presentation, (int32_t)sizeof(view->presentation),
                                              (int32_t)offsetof(PRESPsReader, presentation), QEL_FALSE)
               : QEL_TRUE;
}

} // namespace

QELBool PRESPsService_copyLocalEndpointViewI(REDACursor *cursor, bool writer, PRESPsServiceLocalEndpointView *view)
{
    memset(view, 0, sizeof(*view));
    return writer ? psCopyView<PRESPsWriter>(cursor, view, false) : psCopyView<PRESPsReader>(cursor, view, true);
}
