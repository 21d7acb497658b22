#include "link_policy.h"

#include <cctype>

namespace varnel {

bool is_clickable_uri(const std::string& uri) {
    for (const char* scheme : {"http://", "https://", "mailto:", "ftp://"}) {
        size_t i = 0;
        while (scheme[i] != '\0' && i < uri.size() &&
               std::tolower(static_cast<unsigned char>(uri[i])) == scheme[i])
            ++i;
        if (scheme[i] == '\0') return true;
    }
    return false;
}

}  // namespace varnel
