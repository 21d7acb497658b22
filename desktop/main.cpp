// varnel: the desktop PDF converter.
#include "Unit_Form_About.h"
#include "Unit_Form_Transpage.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnel"));
    QApplication::setApplicationVersion(QStringLiteral("1.8"));

    varnel::TForm_Transpage form;
    varnel::TForm_About about(&form);
    form.SetAboutWindow(&about);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    form.show();
    return app.exec();
}
