// Which link targets the converters make clickable. Web, mail and file
// transfer addresses only: other schemes (javascript:, file:, data:, ...)
// would let a document run script or open local files in whatever shows
// the converted result, so their text stays plain.
#pragma once

#include <string>

namespace varnel {

// True when the URI starts with http://, https://, mailto: or ftp://,
// in any letter case.
bool is_clickable_uri(const std::string& uri);

}  // namespace varnel
