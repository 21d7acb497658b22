#include "page_annots.h"

#include <Object.h>
#include <Array.h>
#include <Catalog.h>
#include <Dict.h>
#include <PDFDoc.h>
#include <Page.h>
#include <XRef.h>

#include <set>
#include <vector>

namespace varnel {

namespace {

// The cut page's dictionary records how many entries it lost under this key.
constexpr const char* kLeftOutKey = "AnnotsLeftOut";
// Page-tree nodes looked at, at most (the core gives up long before).
constexpr size_t kMaxNodes = size_t(1) << 20;

// A copy of the array's first kMaxPageAnnots entries, as they are
// (references stay references).
Object cutArray(const Object& array, XRef* xref) {
    auto* cut = new Array(xref);
    for (int i = 0; i < kMaxPageAnnots; ++i) cut->add(array.arrayGetNF(i).copy());
    return Object(cut);
}

// Cuts the page's annotations when they are too many; true when it did.
bool cutPage(XRef* xref, const Ref& ref, const Object& page) {
    const Object& annots = page.dictLookupNF("Annots");
    Object array = annots.fetch(xref);
    if (!array.isArray() || array.arrayGetLength() <= kMaxPageAnnots) return false;
    const int had = array.arrayGetLength();
    Object copy(page.getDict()->copy(xref));
    if (annots.isRef()) {
        Object cut = cutArray(array, xref);
        xref->setModifiedObject(&cut, annots.getRef());
    } else {
        copy.dictSet("Annots", cutArray(array, xref));
    }
    copy.dictSet(kLeftOutKey, Object(had - kMaxPageAnnots));
    xref->setModifiedObject(&copy, ref);
    return true;
}

}  // namespace

int trim_page_annots(PDFDoc& doc) {
    XRef* xref = doc.getXRef();
    if (!xref) return 0;
    const Object catalog = xref->getCatalog();
    if (!catalog.isDict()) return 0;
    std::vector<Ref> todo;
    const Object& root = catalog.dictLookupNF("Pages");
    if (!root.isRef()) return 0;
    todo.push_back(root.getRef());
    std::set<Ref> seen;
    int cut = 0;
    while (!todo.empty() && seen.size() < kMaxNodes) {
        const Ref ref = todo.back();
        todo.pop_back();
        if (!seen.insert(ref).second) continue;
        const Object node = xref->fetch(ref);
        if (!node.isDict()) continue;
        const Object kids = node.dictLookup("Kids");
        if (kids.isArray()) {
            for (int i = kids.arrayGetLength() - 1; i >= 0; --i) {
                const Object& kid = kids.arrayGetNF(i);
                if (kid.isRef() && !seen.count(kid.getRef())) todo.push_back(kid.getRef());
            }
        } else if (cutPage(xref, ref, node)) {
            ++cut;
        }
    }
    return cut;
}

int page_annots_left_out(PDFDoc& doc, int page) {
    if (page < 1 || page > doc.getNumPages()) return 0;
    Page* p = doc.getPage(page);
    if (!p) return 0;
    const Object dict = doc.getXRef()->fetch(p->getRef());
    const Object count = dict.isDict() ? dict.dictLookup(kLeftOutKey) : Object();
    return count.isInt() ? count.getInt() : 0;
}

}  // namespace varnel
