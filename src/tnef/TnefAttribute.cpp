/*
 * Reads each attribute kind's body through the TnefReader that stands on it. The version, code
 * page and title attributes check the checksum right after their data, while the data attribute
 * only streams its bytes to a device.
 */
#include "tnef/TnefAttribute.h"

#include "tnef/TnefPropertyReader.h"
#include "tnef/TnefReader.h"

void TnefVersionAttribute::load()
{
    m_tnefVersion = static_cast<quint32>(reader()->readInt32());
    reader()->validateChecksum();
}

void TnefOemCodePageAttribute::load()
{
    m_oemCodePage = static_cast<quint32>(reader()->readInt32());
    reader()->readInt32(); // the secondary code page is not used
    reader()->validateChecksum();
}

void AttachTitleAttribute::load()
{
    m_title = reader()->readString();
    reader()->validateChecksum();
}

void AttachDataAttribute::load()
{
    // Copies the whole attribute length to the device in one call and leaves the checksum
    // unchecked.
    reader()->readBytes(m_content, reader()->attributeLength());
}

TnefPropertyListAttribute::TnefPropertyListAttribute(TnefReader* reader)
    : TnefAttribute(reader), m_propertyReader(std::make_unique<TnefPropertyReader>(reader))
{
}

TnefPropertyListAttribute::~TnefPropertyListAttribute() = default;
