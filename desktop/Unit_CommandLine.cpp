/*
 * Turns the argument list into a CommandLine value that says what the program is to do, and
 * supplies the help and version texts. ParseCommandLine first walks the arguments, gathering
 * inputs and option values, and then checks that the combination makes sense. The first problem
 * found ends the parse with a UsageError result that carries its message. WantsConsole is a
 * separate, lighter scan for the options that need no window, and AbsoluteFiles turns the input
 * names into full paths.
 */
#include "Unit_CommandLine.h"

#include <QFileInfo>
#include <QUrl>

namespace varnel {

namespace {
struct KindName {
    const char* name;
    ConvertKind kind;
};
const KindName kKindNames[] = {
    {"doc", KindWord}, {"rtf", KindRtf}, {"txt", KindText}, {"html", KindHtml}, {"swf", KindFlash}};

ConvertKind KindFromName(const QString& name)
{
    // Case is ignored, so DOC and doc both give KindWord. A name outside the table gives KindNone,
    // which ParseCommandLine reports as an unknown kind.
    for (const KindName& k : kKindNames)
        if (name.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            return k.kind;
    return KindNone;
}

CommandLine UsageError(const QString& error)
{
    CommandLine c;
    c.mode = CommandLine::Mode::UsageError;
    c.error = error;
    return c;
}
}  // namespace

QString UsageText()
{
    return QStringLiteral(
        "Usage: varnel [FILE.pdf...]\n"
        "       varnel --convert --kind doc|rtf|txt|html|swf --out DIR\n"
        "              [--editable] [--password-file FILE] FILE|FOLDER...\n"
        "       varnel --help | --version\n"
        "\n"
        "Without --convert, opens the window with the given PDF files on its list.\n"
        "\n"
        "  --convert      convert without a window: every FILE, and the PDF files\n"
        "                 in every FOLDER and its subfolders (mirrored under DIR),\n"
        "                 one converter per core\n"
        "  --kind KIND    output kind: doc (Word), rtf, txt (text), html, swf (Flash)\n"
        "  --out DIR      output folder; made when missing; ~ is the home folder\n"
        "  --editable     doc and rtf: text that is easy to change (paragraphs that\n"
        "                 wrap by themselves, ruled tables as tables) instead of\n"
        "                 every line in its exact place\n"
        "  --password-file FILE\n"
        "                 passwords of encrypted PDFs, so that none stands on a\n"
        "                 command line: one line, the password of every file, or\n"
        "                 lines NAME<TAB>PASSWORD, NAME a PDF's file name or its\n"
        "                 path as given; for doc, rtf and swf (txt and html\n"
        "                 files that need a password fail)\n"
        "  --help         show this text\n"
        "  --version      print the version\n"
        "\n"
        "Output names: NAME.pdf gives NAME.pdf.DOC, .RTF, .TXT, .SWF, or for html the\n"
        "folder NAME_pdf holding Html.html and its pages.\n"
        "\n"
        "Exit status of --convert: 0 all files converted (those with parts of pages\n"
        "left out say \"converted with warnings\" on standard error), 1 some failed\n"
        "(one line each on standard error, with the reason), 2 usage error, no PDF\n"
        "file found, an output folder that cannot be written or a password file\n"
        "that cannot be read (nothing converted), 130/143 stopped by Ctrl+C/SIGTERM\n"
        "(files in progress leave no output).\n");
}

QString VersionText() { return QStringLiteral("varnel %1\n").arg(QLatin1String(VARNEL_VERSION)); }

QStringList AbsoluteFiles(const QStringList& inputs)
{
    QStringList files;
    for (const QString& in : inputs) {
        const QUrl url(in);
        files << QFileInfo(url.isLocalFile() ? url.toLocalFile() : in).absoluteFilePath();
    }
    return files;
}

bool WantsConsole(const QStringList& args)
{
    for (const QString& a : args) {
        // What follows -- is an input name for ParseCommandLine too, so a file called --help does
        // not count as a request for help.
        if (a == QLatin1String("--"))
            break;
        if (a == QLatin1String("--convert") || a == QLatin1String("--help") || a == QLatin1String("-h") ||
            a == QLatin1String("--version"))
            return true;
    }
    return false;
}

CommandLine ParseCommandLine(const QStringList& args)
{
    CommandLine c;
    bool convert = false, optionsDone = false;
    QString kindName;
    bool kindGiven = false, outGiven = false, passwordGiven = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        // A lone - is an input name, and so is everything after --, whatever it starts with.
        if (optionsDone || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
            c.inputs << a;
        } else if (a == QLatin1String("--")) {
            optionsDone = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            // Help and version end the parse at once, so order matters: "--help --bogus" shows the
            // help, while "--bogus --help" is a usage error.
            c.mode = CommandLine::Mode::Help;
            return c;
        } else if (a == QLatin1String("--version")) {
            c.mode = CommandLine::Mode::Version;
            return c;
        } else if (a == QLatin1String("--convert")) {
            convert = true;
        } else if (a == QLatin1String("--editable")) {
            c.editable = true;
        } else if (a == QLatin1String("--kind") || a == QLatin1String("--out") ||
                   a == QLatin1String("--password-file")) {
            // The next argument is taken as the value whatever it looks like, and ++i steps over
            // it so that it is not read again as an option or input. When an option is repeated,
            // the last value wins.
            if (i + 1 >= args.size())
                return UsageError(QStringLiteral("%1 needs a value").arg(a));
            if (a == QLatin1String("--kind")) {
                kindName = args.at(++i);
                kindGiven = true;
            } else if (a == QLatin1String("--password-file")) {
                c.passwordFile = args.at(++i);
                passwordGiven = true;
            } else {
                c.outDir = args.at(++i);
                outGiven = true;
            }
        } else {
            return UsageError(QStringLiteral("unknown option %1").arg(a));
        }
    }
    if (!convert) {
        // These options have no meaning for the window, so they are refused instead of silently
        // ignored. Otherwise the mode keeps its default, Window, and the inputs may be empty.
        if (kindGiven || outGiven || passwordGiven || c.editable)
            return UsageError(QStringLiteral("--kind, --out, --editable and --password-file belong to --convert"));
        return c;
    }
    c.mode = CommandLine::Mode::Batch;
    // kindGiven tells a missing --kind from one with an unusable value; each has its own message.
    if (!kindGiven)
        return UsageError(QStringLiteral("--convert needs --kind"));
    c.kind = KindFromName(kindName);
    if (c.kind == KindNone)
        return UsageError(QStringLiteral("unknown kind %1 (doc, rtf, txt, html or swf)").arg(kindName));
    // The kind must be known by now, so this check comes after the lookup and not in the loop,
    // where --editable may come before --kind.
    if (c.editable && c.kind != KindWord && c.kind != KindRtf)
        return UsageError(QStringLiteral("--editable is for the kinds doc and rtf"));
    if (!outGiven || c.outDir.isEmpty())
        return UsageError(QStringLiteral("--convert needs --out DIR"));
    if (c.inputs.isEmpty())
        return UsageError(QStringLiteral("--convert needs at least one FILE or FOLDER"));
    return c;
}

}  // namespace varnel
