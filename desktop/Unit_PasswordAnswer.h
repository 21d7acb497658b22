// The answer for a file that needs a password: from the password dialog in
// the window, from the password file in batch mode.
#pragma once

#include <QByteArray>

namespace varnel {

struct PasswordAnswer {
    bool skip = true;         // no password: the file is listed as failed
    QByteArray password;      // the bytes the converter gets
    bool sameForAll = false;  // this answer also stands for the job's other
                              // files that need a password
};

}  // namespace varnel
