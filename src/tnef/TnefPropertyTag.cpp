/*
 * Converts a raw type and id into a tag: the id is kept both converted and as raw bits, and the
 * type loses its multi-valued bit.
 */
#include "tnef/TnefPropertyTag.h"

TnefPropertyTag::TnefPropertyTag(quint16 propertyType, quint16 id)
    : m_id(tnefPropertyIdFromRaw(id)), m_rawId(static_cast<qint16>(id)),
      m_multiValued((propertyType & MultiValuedFlag) != 0)
{
    if (propertyType == MultiValuedFlag)
        m_propertyType = TnefPropertyType::ptMultiValued;
    else
        m_propertyType = tnefPropertyTypeFromRaw(propertyType & ~MultiValuedFlag);
}
