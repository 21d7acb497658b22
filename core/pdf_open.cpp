#include "pdf_open.h"

#include <PDFDoc.h>
#include <Stream.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace varnel {
namespace {

// A memory stream that frees its buffer (from malloc) with the document.
// Copies the core makes of it read the same buffer and are dropped first.
class OwningMemStream : public MemStream {
public:
    OwningMemStream(char* bufA, Goffset lengthA) : MemStream(bufA, 0, lengthA, Object(objNull)), owned(bufA) {}
    ~OwningMemStream() override { std::free(owned); }

private:
    char* owned;
};

// The whole of a regular file of at most kInMemoryPdfBytes, in a buffer
// from malloc (the memory stream frees it); nullptr otherwise.
char* read_small_file(const std::string& path, long long& size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    char* buf = nullptr;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= kInMemoryPdfBytes) {
        size = st.st_size;
        // Without the memory, the file is read as it is used.
        buf = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
        long long got = 0;
        while (buf != nullptr && got < size) {
            const ssize_t n = ::read(fd, buf + got, static_cast<size_t>(size - got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += n;
        }
        // A file that shrank while read is read from the file instead.
        if (buf != nullptr && got != size) {
            std::free(buf);
            buf = nullptr;
        }
    }
    ::close(fd);
    return buf;
}

}  // namespace

std::unique_ptr<PDFDoc> open_pdf(const std::string& path, const std::optional<GooString>& owner,
                                 const std::optional<GooString>& user) {
    long long size = 0;
    if (char* buf = read_small_file(path, size)) {
        return std::make_unique<PDFDoc>(new OwningMemStream(buf, size), owner, user);
    }
    return std::make_unique<PDFDoc>(std::make_unique<GooString>(path), owner, user);
}

}  // namespace varnel
