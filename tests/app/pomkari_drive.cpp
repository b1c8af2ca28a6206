/**
 * The program as it runs for a user, with a hand on its window.
 *
 * POMKARI_DRIVE_THEME=N: once the window is shown, choose the theme command
 * ThemeN and answer the restart question with Yes (the restarted copy does
 * not inherit the variable). Otherwise, once the window is shown, write
 * its title and the enabled state of the store commands to the file named
 * by POMKARI_DRIVE_REPORT and close the window.
 *
 * Every message box is answered with Yes or OK; with POMKARI_DRIVE_BOXES
 * set, each is first noted in that file as: owner's name, whether it stays
 * on top (1 or 0), its text.
 */
#include "app/Application.h"
#include "shell/ui/FrmPomkari.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

int main(int argc, char** argv)
{
    prepareProcess();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    const QString theme = qEnvironmentVariable("POMKARI_DRIVE_THEME");
    qunsetenv("POMKARI_DRIVE_THEME");
    const QString report = qEnvironmentVariable("POMKARI_DRIVE_REPORT");
    const QString boxes = qEnvironmentVariable("POMKARI_DRIVE_BOXES");

    bool done = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (!box->isVisible())
                return;
            if (!boxes.isEmpty()) {
                QFile log(boxes);
                if (log.open(QIODevice::Append)) {
                    const QWidget* owner = box->parentWidget();
                    const bool onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
                    log.write((owner ? owner->objectName() : QString()).toUtf8() + "\t" +
                              (onTop ? "1" : "0") + "\t" +
                              box->text().replace("\r\n", "|").toUtf8() + "\n");
                }
            }
            if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                yes->click();
            else if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            return;
        }
        if (done)
            return;
        FrmPomkari* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* f = qobject_cast<FrmPomkari*>(w); f && f->isVisible())
                window = f;
        }
        if (!window)
            return;
        done = true;
        if (!theme.isEmpty()) {
            QTimer::singleShot(0, window->action(QStringLiteral("Theme") + theme),
                               &QAction::trigger);
            return;
        }
        QFile out(report);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(window->windowTitle().toUtf8() + "\n");
            for (const char* name : {"DBConnect", "DBSelect"}) {
                const bool on = window->action(QString::fromLatin1(name))->isEnabled();
                out.write(QByteArray(name) + "=" + (on ? "1" : "0") + "\n");
            }
        }
        out.close();
        window->close();
    });
    poll.start(100);
    return runPomkari(app);
}
