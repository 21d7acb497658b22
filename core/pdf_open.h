// Opens a PDF for the converters. A file of moderate size is read into
// memory first: the core reads a file stream 256 bytes at a time, one
// system call each, and a damaged cross-reference table makes it scan the
// whole file line by line that way.
#pragma once

#include <memory>
#include <optional>
#include <string>

class GooString;
class PDFDoc;

namespace varnel {

// Files up to this size are read into memory; larger ones are read from
// the file as they are used.
constexpr long long kInMemoryPdfBytes = 64LL << 20;

// The document (check isOk()); never nullptr.
std::unique_ptr<PDFDoc> open_pdf(const std::string& path, const std::optional<GooString>& owner,
                                 const std::optional<GooString>& user);

}  // namespace varnel
