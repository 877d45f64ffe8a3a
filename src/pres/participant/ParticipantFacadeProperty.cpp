#include "commend/ActiveFacade.h"
#include "commend/PassiveFacade.h"
#include "pres/participant/ParticipantI.h"

namespace {

/* Both engines keep the shared head of their property; where depends on the engine. */
COMMENDFacadeProperty *facadePropertyOf(COMMENDFacade *facade, QELBool passive)
{
    return passive ? &((COMMENDPassiveFacade *)facade)->property : &((COMMENDActiveFacade *)facade)->property.base;
}

} // namespace

void PRESCommon_getFacadeProperty(COMMENDFacade *facade, QELBool passive, COMMENDFacadeProperty *property)
{
    *property = *facadePropertyOf(facade, passive);
}

void PRESCommon_setFacadeProperty(COMMENDFacade *facade, QELBool passive, const COMMENDFacadeProperty *property)
{
    *facadePropertyOf(facade, passive) = *property;
}
