#pragma once

#include <QtGlobal>

/** Level of an attribute: the message itself or one of its attachments. */
enum class TnefAttributeLevel : quint8
{
    alMessage = 0x01,
    alAttachment = 0x02,
};

/** Type of an attribute's data, the high word of its tag. */
enum class TnefAttributeType : quint16
{
    atTriples = 0x0000,
    atString = 0x0001,
    atText = 0x0002,
    atDate = 0x0003,
    atShort = 0x0004,
    atLong = 0x0005,
    atByte = 0x0006,
    atWord = 0x0007,
    atDWord = 0x0008,
    atMax = 0x0009,
};

/**
 * Known attributes. A tag is recognised by its whole 32-bit value (type and
 * id together); a tag that matches none of them is agNull.
 */
enum class TnefAttributeTag : quint32
{
    agNull = 0x00000000,
    agOwner = 0x00060000,
    agSentFor = 0x00060001,
    agDelegate = 0x00060002,
    agOriginalMessageClass = 0x00070006,
    agDateStart = 0x00030006,
    agDateEnd = 0x00030007,
    agAidOwner = 0x00050008,
    agRequestResponse = 0x00040009,
    agFrom = 0x00008000,
    agSubject = 0x00018004,
    agDateSent = 0x00038005,
    agDateReceived = 0x00038006,
    agMessageStatus = 0x00068007,
    agMessageClass = 0x00078008,
    agMessageId = 0x00018009,
    agParentId = 0x0001800A,
    agConversationId = 0x0001800B,
    agBody = 0x0002800C,
    agPriority = 0x0004800D,
    agAttachData = 0x0006800F,
    agAttachTitle = 0x00018010,
    agAttachMetaFile = 0x00068011,
    agAttachCreateDate = 0x00038012,
    agAttachModifyDate = 0x00038013,
    agDateModified = 0x00038020,
    agAttachTransportFilename = 0x00069001,
    agAttachRenderData = 0x00069002,
    agMapiProperties = 0x00069003,
    agRecipientTable = 0x00069004,
    agAttachment = 0x00069005,
    agTnefVersion = 0x00089006,
    agOemCodepage = 0x00069007,
};

/** The tag for a raw 32-bit tag value; agNull when it is not a known one. */
TnefAttributeTag tnefAttributeTagFromRaw(quint32 raw);

/** The data type that belongs to a known tag (atTriples for agNull). */
inline TnefAttributeType tnefAttributeTypeOf(TnefAttributeTag tag)
{
    return static_cast<TnefAttributeType>(static_cast<quint32>(tag) >> 16);
}

/** The tag's name as written in this program, e.g. "agAttachData". */
const char* tnefAttributeTagName(TnefAttributeTag tag);
