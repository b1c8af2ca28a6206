#include "tnef/TnefAttachmentParser.h"

#include "tnef/AttachmentInfo.h"
#include "tnef/TnefAttribute.h"
#include "tnef/TnefException.h"
#include "tnef/TnefProperty.h"
#include "tnef/TnefPropertyReader.h"
#include "tnef/TnefReader.h"

#include <QDir>
#include <QFile>

namespace {

const QString TemporaryName = QStringLiteral("Untitled.dat");

/**
 * Creates a fresh file for @p fixedName in the folder, lets @p load fill it
 * and closes it. The file never replaces anything, not even a dangling link.
 * An attachment's data file that was filled to its end is marked complete.
 */
template <typename Loader>
void writeFile(AttachmentInfo& info, const QString& fixedName, Loader load)
{
    const QString path = info.generateSaveToFileName(fixedName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw TnefException(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
    info.noteWritten(path);
    load(&file);
    file.close();
    if (fixedName == TemporaryName)
        info.setPendingComplete(true);
}

void handleMessageProperty(TnefPropertyReader& properties, AttachmentInfo& info)
{
    const TnefPropertyTag* tag = properties.propertyTag();
    QString name;
    switch (tag->id()) {
    case TnefPropertyId::piBody:
        name = QStringLiteral("Body.txt");
        break;
    case TnefPropertyId::piBodyHtml:
        name = QStringLiteral("Body.html");
        break;
    case TnefPropertyId::piRtfCompressed:
        name = QStringLiteral("RtfCompressed.dat");
        break;
    default:
        return;
    }
    const TnefPropertyType type = tag->propertyType();
    if (type != TnefPropertyType::ptString8 && type != TnefPropertyType::ptUnicode &&
        type != TnefPropertyType::ptBinary)
        throw TnefException(QStringLiteral("Invalid tnef format for the message body"));

    writeFile(info, name, [&](QIODevice* file) {
        if (tag->id() == TnefPropertyId::piRtfCompressed) {
            MapiRtfCompressedProperty property(&properties, file);
            property.load();
        } else {
            AttachStreamProperty property(&properties, file);
            property.load();
        }
    });
}

QString readStringProperty(TnefPropertyReader& properties)
{
    AttachStringProperty property(&properties);
    property.load();
    return property.value();
}

void handleAttachmentProperty(TnefPropertyReader& properties, AttachmentInfo& info)
{
    switch (properties.propertyTag()->id()) {
    case TnefPropertyId::piAttachFilename:
        info.setFileName(readStringProperty(properties));
        break;
    case TnefPropertyId::piAttachLongFilename:
        info.setLongFileName(readStringProperty(properties));
        break;
    case TnefPropertyId::piAttachData:
        writeFile(info, TemporaryName, [&](QIODevice* file) {
            AttachDataProperty property(&properties, file);
            property.load();
        });
        break;
    case TnefPropertyId::piAttachContentBase:
    case TnefPropertyId::piAttachContentId:
    case TnefPropertyId::piAttachContentLocation:
    case TnefPropertyId::piAttachDisposition:
    case TnefPropertyId::piAttachMimeTag:
    case TnefPropertyId::piDisplayName:
        readStringProperty(properties);
        break;
    default:
        break;
    }
}

template <typename Attribute, typename Handler>
void readPropertyList(TnefReader& reader, AttachmentInfo& info, Handler handle)
{
    Attribute attribute(&reader);
    attribute.load();
    // Running the list to its end is what checks the attribute's checksum.
    while (attribute.propertyReader()->nextProperty())
        handle(*attribute.propertyReader(), info);
}

void handleMessageAttribute(TnefReader& reader, AttachmentInfo& info)
{
    // The TNEF version and the code page were taken by the reader itself.
    if (reader.attributeTag() == TnefAttributeTag::agMapiProperties)
        readPropertyList<MapiPropertiesAttribute>(reader, info, handleMessageProperty);
}

void handleAttachmentAttribute(TnefReader& reader, AttachmentInfo& info)
{
    switch (reader.attributeTag()) {
    case TnefAttributeTag::agAttachRenderData:
        info.renameSavedAttachment();
        break;
    case TnefAttributeTag::agAttachTitle: {
        AttachTitleAttribute attribute(&reader);
        attribute.load();
        info.setTitle(attribute.title());
        break;
    }
    case TnefAttributeTag::agAttachData:
        writeFile(info, TemporaryName, [&](QIODevice* file) {
            AttachDataAttribute attribute(&reader, file);
            attribute.load();
        });
        break;
    case TnefAttributeTag::agAttachment:
        readPropertyList<AttachmentAttribute>(reader, info, handleAttachmentProperty);
        break;
    default:
        break;
    }
}

} // namespace

void TnefAttachmentParser::parse(QIODevice* source, const QString& destinationFolder)
{
    m_writtenFiles.clear();
    AttachmentInfo info(destinationFolder);
    try {
        TnefReader reader(source);
        while (reader.nextAttribute()) {
            if (reader.attributeLevel() == TnefAttributeLevel::alMessage)
                handleMessageAttribute(reader, info);
            else
                handleAttachmentAttribute(reader, info);
        }
        info.renameSavedAttachment();
    } catch (...) {
        // A damaged end (trailing bytes, a cut last record) ends the stream,
        // but an attachment whose data was read in full before the damage
        // still gets the name known so far. Data cut short keeps the
        // temporary name, which tells it apart.
        if (info.pendingComplete())
            info.renameSavedAttachment();
        m_writtenFiles = info.writtenFiles();
        throw;
    }
    m_writtenFiles = info.writtenFiles();
}
