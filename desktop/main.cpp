// varnel: the desktop PDF converter.
#include "Unit_Artwork.h"
#include "Unit_Form_About.h"
#include "Unit_Form_Transpage.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnel"));
    QApplication::setApplicationVersion(QStringLiteral("1.8"));
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128})
        icon.addPixmap(QPixmap::fromImage(varnel::RenderArt(QStringLiteral("app-icon"), QSize(size, size))));
    QApplication::setWindowIcon(icon);

    varnel::TForm_Transpage form;
    varnel::TForm_About about(&form);
    form.SetAboutWindow(&about);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    form.show();
    return app.exec();
}
