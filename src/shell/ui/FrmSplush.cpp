/*
 * Shows a fixed-size, frameless, always-on-top start-up picture centred on the primary screen. The
 * caller creates it and then calls loadPicture, which fills the label from a file in the program
 * folder.
 */
#include "shell/ui/FrmSplush.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

FrmSplush::FrmSplush(const QString& programPath, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_programPath(programPath), m_image(new QLabel(this))
{
    setObjectName(QStringLiteral("FrmSplush"));
    // The label scales its contents, so any picture is stretched to fill this 297 by 297 square.
    setFixedSize(297, 297);
    m_image->setScaledContents(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_image);
    // Without a primary screen the window keeps its default position.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

QString FrmSplush::picturePath() const
{
    // The name is appended with no separator, so programPath must already end in one.
    return m_programPath + QStringLiteral("Pomkari.jpg");
}

bool FrmSplush::loadPicture()
{
    QPixmap picture;
    if (!picture.load(picturePath()))
        return false;
    m_image->setPixmap(picture);
    return true;
}
