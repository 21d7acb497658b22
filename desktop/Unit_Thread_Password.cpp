// The worker's password round: a file that fails for want of a password is
// converted again with the passwords its host gives, until one opens it or
// the host skips it.
#include "Unit_Bridge.h"
#include "Unit_Thread_Transpage.h"

#include <QMetaObject>

namespace varnel {

bool KindTakesPassword(ConvertKind kind)
{
    // pdftotext and pdftohtml would need it on their command line, which
    // every user of the machine can read.
    return kind == KindWord || kind == KindRtf || kind == KindFlash;
}

PasswordAnswer Thread_Transpage::NextPassword(const QString& path, bool refused, bool& sharedTried)
{
    // Lanes ask one after the other, and a lane that waited here sees an
    // answer for all given meanwhile.
    std::lock_guard<std::mutex> lock(askMutex_);
    if (haveShared_ && !sharedTried) {
        sharedTried = true;
        return shared_;
    }
    if (stop_)
        return {};
    // On the interface thread, as Synchronize does; this lane waits.
    PasswordAnswer answer;
    QMetaObject::invokeMethod(
        hostObject_, [&] { answer = host_->AskPassword(path, refused); }, Qt::BlockingQueuedConnection);
    if (answer.sameForAll) {
        shared_ = answer;
        haveShared_ = true;
        sharedTried = true;
    }
    return answer;
}

FailReason Thread_Transpage::ConvertWithPasswords(TranspageBridge& bridge, const QString& path)
{
    if (bridge.SetPassword)
        bridge.SetPassword(nullptr);
    FailReason reason = ConvertOne(bridge, path);
    if (reason != FailReason::NeedsPassword || !bridge.SetPassword || !KindTakesPassword(spec_.kind))
        return reason;
    bool refused = false, sharedTried = false;
    while (!stop_) {
        const PasswordAnswer answer = NextPassword(path, refused, sharedTried);
        if (answer.skip)
            break;
        // A password the bridge cannot hand over opens nothing.
        if (bridge.SetPassword(answer.password.constData())) {
            reason = ConvertOne(bridge, path);
            bridge.SetPassword(nullptr);
            if (reason != FailReason::NeedsPassword)
                return reason;
        }
        refused = true;
    }
    return refused ? FailReason::WrongPassword : FailReason::NeedsPassword;
}

}  // namespace varnel
