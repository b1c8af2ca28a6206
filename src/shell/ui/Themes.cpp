/*
 * Switches the whole application between five looks by setting its QStyle and QPalette. The first
 * call records the style the desktop started with, so theme 0 can bring it back after another
 * theme has replaced it with Fusion or Windows. Themes 1, 3 and 4 share one light palette builder
 * that differs only in window, base and accent colours. Theme 2 has its own dark palette. A flag
 * records whether the desktop look is the one in use.
 */
#include "shell/ui/Themes.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace {

// Empty until the first apply(), which fills it before any other style is set.
QString g_desktopStyle;
// True before any apply(), because the program starts in the desktop's own look.
bool g_desktopLook = true;

// The remaining colours are derived from the three given ones: AlternateBase is the window colour
// 4% lighter (lighter(104)), and Link is the accent darkened by darker(120).
QPalette lightPalette(const QColor& window, const QColor& base, const QColor& accent)
{
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window.lighter(104));
    p.setColor(QPalette::Text, QColor(0x10, 0x10, 0x10));
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xe1));
    p.setColor(QPalette::ToolTipText, Qt::black);
    p.setColor(QPalette::Link, accent.darker(120));
    // Disabled text, button and window text share one grey, so disabled controls look the same in
    // every light theme.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x90, 0x90, 0x90));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x90, 0x90, 0x90));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x90, 0x90, 0x90));
    return p;
}

QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x2b, 0x2b, 0x2e);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
    p.setColor(QPalette::Button, QColor(0x36, 0x36, 0x3a));
    p.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xe8));
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x7a, 0xd6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0x36, 0x36, 0x3a));
    p.setColor(QPalette::ToolTipText, QColor(0xe8, 0xe8, 0xe8));
    p.setColor(QPalette::Link, QColor(0x7a, 0xb4, 0xff));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    return p;
}

} // namespace

bool Themes::apply(int number)
{
    // Nothing is changed and the flag stays as it was.
    if (number < 0 || number >= Count)
        return false;
    // Only the first call records the style. A later call could find Fusion set by an earlier
    // theme.
    if (g_desktopStyle.isEmpty())
        g_desktopStyle = QApplication::style()->name();
    switch (number) {
    case 0:
        QApplication::setStyle(QStyleFactory::create(g_desktopStyle));
        // The restored style's standard palette replaces any custom palette an earlier theme left
        // behind.
        QApplication::setPalette(QApplication::style()->standardPalette());
        break;
    case 1:
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(
            lightPalette(QColor(0xf3, 0xf3, 0xf3), Qt::white, QColor(0x00, 0x67, 0xc0)));
        break;
    case 2:
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(darkPalette());
        break;
    case 3:
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(lightPalette(QColor(0xe6, 0xef, 0xf7), QColor(0xfa, 0xfd, 0xff),
                                              QColor(0x1b, 0x7f, 0x9e)));
        break;
    case 4: {
        // create() returns null when the Windows style is not available, and Fusion is used in its
        // place.
        QStyle* classic = QStyleFactory::create(QStringLiteral("Windows"));
        QApplication::setStyle(classic ? classic : QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(
            lightPalette(QColor(0xd4, 0xd0, 0xc8), Qt::white, QColor(0x0a, 0x24, 0x6a)));
        break;
    }
    }
    // Only theme 0 counts as the desktop look, even though theme 4 may also use the Windows style.
    g_desktopLook = number == 0;
    return true;
}

bool Themes::desktopLookActive()
{
    return g_desktopLook;
}
