#include "tnef/TnefProperty.h"

#include "tnef/TnefPropertyReader.h"

#include "tnef/TnefPropertyName.h"

void AttachDataProperty::load()
{
    TnefPropertyReader* r = propertyReader();
    if (!r->nextValue())
        return;
    // Only an object value starts with the GUID of its interface; binary
    // data is the attachment itself from its first byte. The padding after
    // the data is no part of the file; the next property skips it.
    qint64 length = r->valueDataLength();
    if (r->propertyTag()->propertyType() == TnefPropertyType::ptObject) {
        m_guid = tnefGuidFromBytes(r->readBytes(16));
        length -= 16;
    }
    r->readBytes(m_content, length);
}

void AttachStringProperty::load()
{
    if (propertyReader()->nextValue())
        m_value = propertyReader()->readStringValue();
}

void AttachStreamProperty::load()
{
    TnefPropertyReader* r = propertyReader();
    if (r->nextValue())
        r->readBytes(m_content, r->valueLength());
}
