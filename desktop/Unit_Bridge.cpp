/*
 * Opens the bridge library with dlopen and turns its exports into function pointers that callers
 * invoke directly. Load begins with Unload and the destructor ends with it, so one object holds at
 * most one library. The pointers are valid only from a successful Load until the next Unload.
 */
#include "Unit_Bridge.h"

#include <QFile>
#include <dlfcn.h>

namespace varnel {

TranspageBridge::~TranspageBridge() { Unload(); }

bool TranspageBridge::Load(const QString& path)
{
    Unload();
    // RTLD_LOCAL keeps the library's symbols out of the program's namespace.
    module_ = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module_) {
        const char* e = ::dlerror();
        error_ = QString::fromLocal8Bit(e ? e : "cannot load the bridge");
        return false;
    }
    auto bind = [this](const char* name) { return ::dlsym(module_, name); };
    ConvertPdfToWord = reinterpret_cast<ConvertPdfToWordFn>(bind("ConvertPdfToWord"));
    ConvertPdfToWordEx = reinterpret_cast<ConvertPdfToWordExFn>(bind("ConvertPdfToWordEx"));
    ConvertPdfToHtml = reinterpret_cast<ConvertPdfToHtmlFn>(bind("ConvertPdfToHtml"));
    ConvertPdfToText = reinterpret_cast<ConvertPdfToTextFn>(bind("ConvertPdfToText"));
    ConvertPdfToSwf = reinterpret_cast<ConvertPdfToSwfFn>(bind("ConvertPdfToSwf"));
    LastExitStatus = reinterpret_cast<LastExitStatusFn>(bind("TranspageLastExitStatus"));
    SetPassword = reinterpret_cast<SetPasswordFn>(bind("TranspageSetPassword"));
    LastOutcome = reinterpret_cast<LastOutcomeFn>(bind("TranspageLastOutcome"));
    Stop = reinterpret_cast<StopFn>(bind("TranspageStop"));
    // Only these four decide whether Load succeeds. The other five pointers may still be null
    // after a good load, so test each one before calling it.
    if (!ConvertPdfToWord || !ConvertPdfToHtml || !ConvertPdfToText || !ConvertPdfToSwf) {
        error_ = QStringLiteral("the bridge lacks an export");
        // Unload leaves error_ alone, so the text set above is still there for ErrorText.
        Unload();
        return false;
    }
    return true;
}

void TranspageBridge::Unload()
{
    if (module_)
        ::dlclose(module_);
    module_ = nullptr;
    ConvertPdfToWord = nullptr;
    ConvertPdfToWordEx = nullptr;
    ConvertPdfToHtml = nullptr;
    ConvertPdfToText = nullptr;
    ConvertPdfToSwf = nullptr;
    LastExitStatus = nullptr;
    SetPassword = nullptr;
    LastOutcome = nullptr;
    Stop = nullptr;
}

}  // namespace varnel
