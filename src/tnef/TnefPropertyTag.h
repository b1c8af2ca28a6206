#pragma once

#include "tnef/TnefPropertyConsts.h"

/**
 * @short Type and id of one MAPI property as read from a property list.
 *
 * The raw type is split into the multi-valued flag (0x1000) and the base
 * type; a raw type of 0x1000 alone is ptMultiValued itself. Ids from 0x8000
 * to 0xFFFE are named properties.
 */
class TnefPropertyTag
{
public:
    static constexpr quint16 MultiValuedFlag = 0x1000;

    TnefPropertyTag(quint16 propertyType, quint16 id);

    TnefPropertyId id() const { return m_id; }
    TnefPropertyType propertyType() const { return m_propertyType; }
    qint16 rawId() const { return m_rawId; }
    bool isMultiValued() const { return m_multiValued; }
    bool isNamed() const
    {
        const auto raw = static_cast<quint16>(m_rawId);
        return raw >= 0x8000 && raw <= 0xFFFE;
    }

private:
    TnefPropertyId m_id;
    TnefPropertyType m_propertyType;
    qint16 m_rawId;
    bool m_multiValued;
};
