/*
 * Gives each command a picture by name. Most names are looked up in a fixed table of icon theme
 * names, trying the plain name first and then its "-symbolic" form. The store's commands get a
 * database drum with a corner badge, drawn with QPainter on a 48-unit grid, scaled to four pixmap
 * sizes and put into one QIcon. Each drawn icon is kept in a function-local static, so it is
 * painted on its first request and the same QIcon is returned after that.
 */
#include "shell/ui/ProgramIcons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

/** Theme names of the commands whose picture the desktop has. */
const QHash<QString, QString>& themeNames()
{
    // Built once, on the first call. A name missing from the table makes value() give an empty
    // string, which forCommand turns into a null icon.
    static const QHash<QString, QString> names = {
        {QStringLiteral("MessageOpen"), QStringLiteral("document-open")},
        {QStringLiteral("MessageSave"), QStringLiteral("document-save-as")},
        {QStringLiteral("PramExp"), QStringLiteral("document-send")},
        {QStringLiteral("PramInp"), QStringLiteral("document-open")},
        {QStringLiteral("FileExit1"), QStringLiteral("application-exit")},
        {QStringLiteral("SavetoDisk"), QStringLiteral("document-save-as")},
        {QStringLiteral("OpenWith"), QStringLiteral("system-run")},
        {QStringLiteral("DecryptGpg"), QStringLiteral("dialog-password")},
        {QStringLiteral("SaveToDiskDGpg"), QStringLiteral("dialog-password")},
        {QStringLiteral("DBSelect"), QStringLiteral("edit-find")},
        {QStringLiteral("DispMsgDat"), QStringLiteral("mail-read")},
        {QStringLiteral("ExprtMsgFile"), QStringLiteral("document-send")},
        {QStringLiteral("DelMsgDat"), QStringLiteral("edit-delete")},
        {QStringLiteral("DBBackup"), QStringLiteral("drive-harddisk")},
        {QStringLiteral("MLSender"), QStringLiteral("mail-send")},
        {QStringLiteral("Zoom_DecMgn"), QStringLiteral("zoom-out")},
        {QStringLiteral("Zoom_IncMgn"), QStringLiteral("zoom-in")},
        {QStringLiteral("EditorPrint"), QStringLiteral("document-print")},
        {QStringLiteral("DBFileSet"), QStringLiteral("preferences-system")},
        {QStringLiteral("EditUndo1"), QStringLiteral("edit-undo")},
        {QStringLiteral("EditCut1"), QStringLiteral("edit-cut")},
        {QStringLiteral("EditCopy1"), QStringLiteral("edit-copy")},
        {QStringLiteral("EditPaste1"), QStringLiteral("edit-paste")},
        {QStringLiteral("Hcontents"), QStringLiteral("help-contents")},
        {QStringLiteral("Hkeyword"), QStringLiteral("help-faq")},
        {QStringLiteral("About"), QStringLiteral("help-about")},
    };
    return names;
}

// Chooses the mark drawStore paints in the drum's lower right corner.
enum class Badge
{
    Plug,   ///< connected: a plug in its socket
    Unplug, ///< not connected: the plug pulled out
    Arrow,  ///< storing: an arrow into the store
};

/** A database drum with a badge, drawn at @p size pixels. */
QPixmap drawStore(int size, Badge badge)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything below is drawn in 48-by-48 units and scaled to the pixmap. At size 16 the factor
    // is 1/3, so the badge circle at 26..46 lands at about 8.7..15.3 pixels.
    p.scale(size / 48.0, size / 48.0);

    // The drum: three stacked discs.
    const QColor body(0x3d, 0x6f, 0xb4);
    const QColor top(0x8f, 0xb8, 0xe8);
    const QColor rim(0x1f, 0x3f, 0x6e);
    p.setPen(QPen(rim, 1.5));
    const qreal left = 4, width = 30, ellipse = 9;
    // Slices are drawn from the bottom one (i = 2, y = 30) up to the top one (y = 10), so each
    // upper slice covers the top edge of the slice below it. Each slice's lower edge is the lower
    // half of an ellipse 10 units below its top.
    for (int i = 2; i >= 0; --i) {
        const qreal y = 10 + i * 10;
        QPainterPath slice;
        slice.moveTo(left, y + ellipse / 2);
        slice.lineTo(left, y + 10 + ellipse / 2);
        slice.arcTo(left, y + 10, width, ellipse, 180, 180);
        slice.lineTo(left + width, y + ellipse / 2);
        slice.closeSubpath();
        p.setBrush(body);
        p.drawPath(slice);
    }
    // The light top face goes on last, over the top slice.
    p.setBrush(top);
    p.drawEllipse(QRectF(left, 10, width, ellipse));

    // The badge in the lower right corner.
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.5));
    // Plug and Unplug draw a 20-unit circle at (26, 26) with a white mark. The Arrow polygon runs
    // from y = 24 to 46 and overlaps the drum.
    switch (badge) {
    case Badge::Plug:
        p.setBrush(QColor(0x2e, 0xa0, 0x43));
        p.drawEllipse(QRectF(26, 26, 20, 20));
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(30, 36), QPointF(35, 41), QPointF(42, 31)}));
        break;
    case Badge::Unplug:
        p.setBrush(QColor(0xc0, 0x39, 0x2b));
        p.drawEllipse(QRectF(26, 26, 20, 20));
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(31, 31), QPointF(41, 41));
        p.drawLine(QPointF(41, 31), QPointF(31, 41));
        break;
    case Badge::Arrow: {
        p.setBrush(QColor(0xf3, 0x9c, 0x12));
        const QPolygonF arrow({QPointF(32, 24), QPointF(40, 24), QPointF(40, 34), QPointF(46, 34),
                               QPointF(36, 46), QPointF(26, 34), QPointF(32, 34)});
        p.drawPolygon(arrow);
        break;
    }
    }
    return pixmap;
}

QIcon drawnIcon(Badge badge)
{
    QIcon icon;
    // Several sizes let QIcon pick the nearest one for a menu or a toolbar instead of scaling a
    // single pixmap.
    for (int size : {16, 24, 32, 48})
        icon.addPixmap(drawStore(size, badge));
    return icon;
}

} // namespace

namespace ProgramIcons {

QIcon storeConnected()
{
    // Drawn on the first call; every later call returns the same icon.
    static const QIcon icon = drawnIcon(Badge::Plug);
    return icon;
}

QIcon storeDisconnected()
{
    static const QIcon icon = drawnIcon(Badge::Unplug);
    return icon;
}

QIcon forCommand(const QString& name)
{
    // DBConnect always shows the unplugged badge here. DBUpdate gets the arrow badge, which is
    // also cached on its first request.
    if (name == QLatin1String("DBConnect"))
        return storeDisconnected();
    if (name == QLatin1String("DBUpdate")) {
        static const QIcon icon = drawnIcon(Badge::Arrow);
        return icon;
    }
    const QString theme = themeNames().value(name);
    // Commands without a table entry give a null icon, as the header promises.
    if (theme.isEmpty())
        return {};
    // Themes that keep only the one-colour pictures name them "-symbolic".
    QIcon icon = QIcon::fromTheme(theme);
    // Only when the plain theme name gives nothing is the "-symbolic" name tried. If both fail,
    // the null icon is returned.
    if (icon.isNull())
        icon = QIcon::fromTheme(theme + QStringLiteral("-symbolic"));
    return icon;
}

} // namespace ProgramIcons
