#include "app/Application.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The HTML view's engine shares its contexts with the widgets; this must
    // be said before the application object exists.
    prepareProcess();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    return runPomkari(app);
}
