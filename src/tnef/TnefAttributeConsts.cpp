/*
 * Maps raw 32-bit attribute tags to TnefAttributeTag values and maps those values to their names.
 * Both lookups search one table linearly, and each row is built from a single enum name by the
 * macro.
 */
#include "tnef/TnefAttributeConsts.h"

namespace {

struct TagRow
{
    TnefAttributeTag tag;
    const char* name;
};

// Pairs each enum value with its own spelling through the stringizing operator, so a name can
// never differ from the value it stands beside.
#define TAG_ROW(n)                                                                                 \
    {                                                                                              \
        TnefAttributeTag::n, #n                                                                    \
    }
const TagRow kTags[] = {
    TAG_ROW(agNull),
    TAG_ROW(agOwner),
    TAG_ROW(agSentFor),
    TAG_ROW(agDelegate),
    TAG_ROW(agOriginalMessageClass),
    TAG_ROW(agDateStart),
    TAG_ROW(agDateEnd),
    TAG_ROW(agAidOwner),
    TAG_ROW(agRequestResponse),
    TAG_ROW(agFrom),
    TAG_ROW(agSubject),
    TAG_ROW(agDateSent),
    TAG_ROW(agDateReceived),
    TAG_ROW(agMessageStatus),
    TAG_ROW(agMessageClass),
    TAG_ROW(agMessageId),
    TAG_ROW(agParentId),
    TAG_ROW(agConversationId),
    TAG_ROW(agBody),
    TAG_ROW(agPriority),
    TAG_ROW(agAttachData),
    TAG_ROW(agAttachTitle),
    TAG_ROW(agAttachMetaFile),
    TAG_ROW(agAttachCreateDate),
    TAG_ROW(agAttachModifyDate),
    TAG_ROW(agDateModified),
    TAG_ROW(agAttachTransportFilename),
    TAG_ROW(agAttachRenderData),
    TAG_ROW(agMapiProperties),
    TAG_ROW(agRecipientTable),
    TAG_ROW(agAttachment),
    TAG_ROW(agTnefVersion),
    TAG_ROW(agOemCodepage),
};
#undef TAG_ROW

} // namespace

TnefAttributeTag tnefAttributeTagFromRaw(quint32 raw)
{
    for (const TagRow& row : kTags) {
        // The whole value, type word included, must match: 0x00018004 is agSubject, while
        // 0x00068004 matches no row and falls through.
        if (static_cast<quint32>(row.tag) == raw)
            return row.tag;
    }
    // An unknown tag and a raw 0 both come back as agNull, so callers cannot tell them apart.
    return TnefAttributeTag::agNull;
}

const char* tnefAttributeTagName(TnefAttributeTag tag)
{
    for (const TagRow& row : kTags) {
        if (row.tag == tag)
            return row.name;
    }
    // Reached only for a value outside the table, such as one produced by a cast.
    return "agNull";
}
