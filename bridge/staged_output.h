// Converter outputs made under temporary names in the output's own folder
// and put in place only when the converter succeeded, so that a failed or
// stopped conversion leaves neither a partial file nor an empty folder, and
// an older output stays as it was.
#pragma once

#include <string>

namespace transpage {

// One output file (pdftotext).
class staged_file {
public:
    // Makes the temporary file beside `output`. When that cannot be done
    // (a missing folder, say) the output itself is used, as given.
    explicit staged_file(const std::string& output);
    ~staged_file();  // removes a temporary file that was not put in place
    staged_file(const staged_file&) = delete;
    staged_file& operator=(const staged_file&) = delete;

    // The name to hand to the converter.
    const std::string& path() const { return temp_.empty() ? output_ : temp_; }
    // Renames the temporary file over the output; false when that fails.
    bool publish();

private:
    std::string output_, temp_;
};

// A set of pages under an output base (pdftohtml: BASE.html, BASE_ind.html,
// BASEs.html and BASE-P_N.png pictures). The converter runs inside a
// temporary folder with the base's last component as a relative base, so
// that the pages name their pictures relative to themselves. On success a
// base folder that does not exist yet takes the temporary folder's place
// whole; into an existing one the files are moved one by one.
class staged_pages {
public:
    explicit staged_pages(const std::string& output_base);
    ~staged_pages();  // removes the temporary folder and what is in it
    staged_pages(const staged_pages&) = delete;
    staged_pages& operator=(const staged_pages&) = delete;

    // False when no temporary folder could be made: the converter is then
    // run with the output base as given, in the caller's folder.
    bool ready() const { return !temp_.empty(); }
    // The folder to run the converter in, and the base to pass it.
    const std::string& folder() const { return temp_; }
    std::string base() const;
    // Puts the pages in place; false when that fails. A converter that made
    // nothing leaves nothing, not even the base folder.
    bool publish();

private:
    std::string base_, base_folder_, temp_;
    bool whole_ = false;  // the temporary folder becomes the base folder
};

// The hidden temporary name used beside `path`: its folder, a dot, its last
// component and ".part-" (mkstemp's six X follow).
std::string temporary_prefix(const std::string& path);

}  // namespace transpage
