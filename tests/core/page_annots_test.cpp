// Pages with more annotations than the core takes keep their content.
#include <gtest/gtest.h>

#include <Object.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>

#include <memory>
#include <string>

#include "page_annots.h"
#include "pdf_assembly.h"

namespace {

// Builds the text of a PDF array holding count small link annotations as direct dictionaries, so
// no extra object numbers are needed; a count of 0 gives "[]".
std::string links(int count) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) out += "<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] >> ";
    return out + "]";
}

}  // namespace

TEST(PageAnnots, ArraysPastTheCoreLimitAreCutAndCounted) {
    if (!globalParams) globalParams = std::make_unique<GlobalParams>();
    const int limit = varnel::kMaxPageAnnots;
    // Page 1 holds its array, page 2 refers to one, page 3 is at the limit.
    const std::string file = testpdf::assemble({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots " + links(limit + 7) + " >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots 6 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots " + links(limit) + " >>",
        links(limit + 1),
    });
    // MemStream reads straight from file's bytes, so file is declared before doc and outlives it.
    // The PDFDoc takes over the stream object itself.
    auto* in = new MemStream(file.data(), 0, static_cast<Goffset>(file.size()), Object(objNull));
    PDFDoc doc(in);
    ASSERT_TRUE(doc.isOk());
    // The result counts pages that were cut, not annotations: pages 1 and 2 are over the limit,
    // page 3 holds exactly the limit and stays as it is.
    EXPECT_EQ(varnel::trim_page_annots(doc), 2);

    const int left_out[] = {7, 1, 0};
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        Page* p = doc.getPage(page);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(static_cast<int>(p->getAnnots()->getAnnots().size()), limit);
        EXPECT_EQ(varnel::page_annots_left_out(doc, page), left_out[page - 1]);
    }
    // The file has three pages, so asking about page 4 must give 0.
    EXPECT_EQ(varnel::page_annots_left_out(doc, 4), 0);
}
