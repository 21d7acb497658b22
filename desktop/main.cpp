// varnel: the desktop PDF converter; with --convert, its batch form.
#include "Unit_Artwork.h"
#include "Unit_Batch.h"
#include "Unit_CommandLine.h"
#include "Unit_Form_About.h"
#include "Unit_Form_Transpage.h"
#include "Unit_ScreenFit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QIcon>
#include <QScreen>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

int UsageError(const QString& error)
{
    std::fprintf(stderr, "varnel: %s\nTry 'varnel --help' for more information.\n", error.toLocal8Bit().constData());
    return 2;
}

int RunConsole(int argc, char** argv, const QStringList& args)
{
    // Help, version and usage errors return before any application object exists; only a batch
    // creates one.
    const varnel::CommandLine command = varnel::ParseCommandLine(args);
    switch (command.mode) {
    case varnel::CommandLine::Mode::Help:
        std::fputs(varnel::UsageText().toLocal8Bit().constData(), stdout);
        return 0;
    case varnel::CommandLine::Mode::Version:
        std::fputs(varnel::VersionText().toLocal8Bit().constData(), stdout);
        return 0;
    case varnel::CommandLine::Mode::UsageError: return UsageError(command.error);
    case varnel::CommandLine::Mode::Batch: break;
    case varnel::CommandLine::Mode::Window: return UsageError(QStringLiteral("nothing to do"));
    }
    // No display needed: the job runs on a core application.
    QCoreApplication app(argc, argv);
    varnel::TBatch batch(stderr, ::isatty(STDERR_FILENO) != 0);
    return batch.Run(command);
}

double CurrentScaleFactor()
{
    // An unset, unreadable, zero or negative factor counts as 1, so the product in RunWindow stays
    // usable.
    bool ok = false;
    const double f = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok && f > 0 ? f : 1.0;
}

// True when Qt has somewhere to open a window: a platform chosen outright
// (QT_QPA_PLATFORM, -platform) or an X or Wayland display. Without one Qt
// would abort with advice that does not help here.
bool HasDisplay(int argc, char** argv)
{
    // A variable that is set but empty counts as absent.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    // Both "-platform NAME" and "-platform=NAME" count; 10 is the length of "-platform=", so any
    // value after it matches.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "-platform") == 0 || qstrncmp(argv[i], "-platform=", 10) == 0)
            return true;
    return false;
}

int RunWindow(int argc, char** argv)
{
    if (!HasDisplay(argc, argv)) {
        std::fputs("varnel: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                   "To convert without a window: varnel --convert --kind doc|rtf|txt|html|swf --out DIR FILE|FOLDER...\n",
                   stderr);
        return 2;
    }
    // A screen smaller than the window at the desktop's scale: the program
    // starts again, scaled down by Qt as a whole, so that it fits.
    for (int attempt = 0;; ++attempt) {
        // QApplication removes the options it handles from the array and the count it is given, so
        // each attempt starts from a fresh copy, closing null pointer included. Both copies are
        // declared before app because they must outlive it.
        std::vector<char*> qtArgv(argv, argv + argc + 1);
        int qtArgc = argc;
        QApplication app(qtArgc, qtArgv.data());
        QApplication::setApplicationName(QStringLiteral("Varnel"));
        QApplication::setApplicationVersion(QStringLiteral(VARNEL_VERSION));
        // Parsed again from Qt's own list, in which options such as -platform are already gone and
        // so are not taken for unexpected arguments.
        const varnel::CommandLine command = varnel::ParseCommandLine(QApplication::arguments().mid(1));
        if (command.mode != varnel::CommandLine::Mode::Window)
            return UsageError(command.error.isEmpty() ? QStringLiteral("unexpected arguments") : command.error);

        // The screen under the mouse pointer is preferred, then the primary one. If there is
        // neither, the available area is empty and the window is not placed.
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect();
        const double fit = varnel::FitFactor(QSize(718, 480), available.size());
        // Qt reads the factor when the application object is created, so the old object is
        // destroyed by continue and a new one made. A present factor of 1.5 and a fit of 0.8 give
        // 1.200. The attempt test limits this to one restart, even if the window still does not
        // fit.
        if (fit < 1.0 && attempt == 0) {
            qputenv("QT_SCALE_FACTOR", QByteArray::number(CurrentScaleFactor() * fit, 'f', 3));
            continue;
        }

        QIcon icon;
        for (int size : {16, 32, 48, 64, 128})
            icon.addPixmap(QPixmap::fromImage(varnel::RenderArt(QStringLiteral("app-icon"), QSize(size, size))));
        QApplication::setWindowIcon(icon);

        varnel::TForm_Transpage form;
        // Declared after form, so it is destroyed first, while the form it was given still exists.
        varnel::TForm_About about(&form);
        form.SetAboutWindow(&about);
        if (screen)
            form.move(varnel::PlaceOn(available, form.size()));
        // Files named on the command line take the same path as files dropped on the list.
        if (!command.inputs.isEmpty())
            form.JvDragDrop_ListFileDrop(varnel::AbsoluteFiles(command.inputs));
        form.show();
        return app.exec();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // Decided from the raw arguments, before any Qt application exists, since the two modes need
    // different kinds and the console one must work without a display.
    if (varnel::WantsConsole(args))
        return RunConsole(argc, argv, args);
    return RunWindow(argc, argv);
}
