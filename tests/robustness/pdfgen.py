"""Small PDF writer for hand-made hostile documents.

Builds files whose cross-reference table is exact, so that each one tests
the single fault it carries and not the reader's repair of the file.
"""

import zlib


class Pdf:
    def __init__(self):
        self.objects = []  # bytes bodies; object number = index + 1

    def add(self, body):
        if isinstance(body, str):
            body = body.encode("latin-1")
        self.objects.append(body)
        return len(self.objects)

    def reserve(self):
        self.objects.append(None)
        return len(self.objects)

    def set(self, num, body):
        if isinstance(body, str):
            body = body.encode("latin-1")
        self.objects[num - 1] = body

    def stream(self, dict_entries, data, compress=False):
        if isinstance(data, str):
            data = data.encode("latin-1")
        if compress:
            data = zlib.compress(data, 9)
            dict_entries += " /Filter /FlateDecode"
        head = "<< %s /Length %d >>\nstream\n" % (dict_entries, len(data))
        return self.add(head.encode("latin-1") + data + b"\nendstream")

    def build(self, root):
        out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for i, body in enumerate(self.objects):
            offsets.append(len(out))
            out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(self.objects) + 1)
        for off in offsets:
            out += b"%010d 00000 n \n" % off
        out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
            len(self.objects) + 1, root, xref)
        return bytes(out)


HELVETICA = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"


def document(pages, extra=None):
    """pages: list of (media_box_text, content_bytes, resources_text).

    resources_text may hold {font} and {name} placeholders that are filled
    with the shared font's reference and any objects made by extra(pdf)."""
    pdf = Pdf()
    font = pdf.add(HELVETICA)
    names = extra(pdf) if extra else {}
    pages_num = pdf.reserve()
    kids = []
    for media_box, content, resources in pages:
        c = pdf.stream("", content)
        res = resources.format(font="%d 0 R" % font, **names)
        kids.append(pdf.add("<< /Type /Page /Parent %d 0 R /MediaBox %s /Resources %s /Contents %d 0 R >>"
                            % (pages_num, media_box, res, c)))
    pdf.set(pages_num, "<< /Type /Pages /Kids [%s] /Count %d >>"
            % (" ".join("%d 0 R" % k for k in kids), len(kids)))
    root = pdf.add("<< /Type /Catalog /Pages %d 0 R >>" % pages_num)
    return pdf.build(root)


def page(content, media_box="[0 0 612 792]", resources="<< /Font << /F1 {font} >> >>"):
    if isinstance(content, str):
        content = content.encode("latin-1")
    return document([(media_box, content, resources)])


def with_image(content, image_dict, image_data, media_box="[0 0 612 792]", compress=False):
    """One page whose resources hold the image /Im1 and the font /F1."""
    def extra(pdf):
        return {"im": "%d 0 R" % pdf.stream(image_dict, image_data, compress)}
    res = "<< /Font << /F1 {font} >> /XObject << /Im1 {im} >> >>"
    if isinstance(content, str):
        content = content.encode("latin-1")
    return document([(media_box, content, res)], extra)


def with_form(content, form_content, media_box="[0 0 612 792]", self_reference=False):
    """One page drawing the form /Fm1; the form may draw itself."""
    def extra(pdf):
        num = pdf.reserve()
        data = form_content.encode("latin-1") if isinstance(form_content, str) else form_content
        res = "<< /XObject << /Fm1 %d 0 R >> >>" % num if self_reference else "<< >>"
        pdf.set(num, ("<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources %s /Length %d >>\nstream\n"
                      % (res, len(data))).encode("latin-1") + data + b"\nendstream")
        return {"fm": "%d 0 R" % num}
    res = "<< /Font << /F1 {font} >> /XObject << /Fm1 {fm} >> >>"
    return document([(media_box, content.encode("latin-1"), res)], extra)


def form_chain(page_content, form_contents, media_box="[0 0 612 792]"):
    """One page drawing /Fm1, where form i may draw form i+1 as /Fm1 in
    turn: form_contents[0] is the page's form, the last one draws no form."""
    def extra(pdf):
        nums = [pdf.reserve() for _ in form_contents]
        for i, (num, data) in enumerate(zip(nums, form_contents)):
            data = data.encode("latin-1") if isinstance(data, str) else data
            child = "/XObject << /Fm1 %d 0 R >> " % nums[i + 1] if i + 1 < len(nums) else ""
            pdf.set(num, ("<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << %s/Font << /F1 1 0 R >> >> "
                          "/Length %d >>\nstream\n" % (child, len(data))).encode("latin-1") + data + b"\nendstream")
        return {"fm": "%d 0 R" % nums[0]}
    res = "<< /Font << /F1 {font} >> /XObject << /Fm1 {fm} >> >>"
    return document([(media_box, page_content.encode("latin-1"), res)], extra)

