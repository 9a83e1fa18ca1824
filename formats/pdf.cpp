// PDF writing and reading on libqpdf: qpdf lays out and parses the file; the
// CCITT data is ours both ways (coded and decoded by the library's
// whole-image calls, with the PDF's CCITTFaxDecode parameters).
#include "pdf.h"

#include "pdfwork.h"
#include "strips.h"

// qpdf 11: no PointerHolder in its interface.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string_view>

namespace tarvexfmt {

namespace {

using oh = QPDFObjectHandle;

// ---- writing ---------------------------------------------------------------

// A number for a content stream or a box, six decimals, no exponent, no
// trailing zeros, rounded down by a millionth at least: a renderer at the
// page's resolution finds the page a hair short of a whole pixel, never a
// sliver of an extra one.
std::string num(double v) {
    char buf[64];
    const double m = std::floor(v * 1e6 - 1e-3);
    std::snprintf(buf, sizeof buf, "%.6f", m / 1e6);
    std::string s = buf;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

// A PDF text string: ASCII as a literal, anything else as UTF-16BE (qpdf
// picks the form from the UTF-8 it is given).
oh text(const std::string &s) {
    return oh::newUnicodeString(s);
}

// TIFF DateTime "YYYY:MM:DD HH:MM:SS" to a PDF date "D:YYYYMMDDHHmmSS"; an
// ISO 8601 form for XMP. Empty when the text is not a TIFF date.
bool tiffdate(const std::string &t, std::string &pdf, std::string &iso) {
    if (t.size() < 19) return false;
    static const char pattern[] = "dddd:dd:dd dd:dd:dd";
    for (size_t i = 0; i < 19; i++)
        if (pattern[i] == 'd' ? !(t[i] >= '0' && t[i] <= '9') : t[i] != pattern[i]) return false;
    pdf = "D:" + t.substr(0, 4) + t.substr(5, 2) + t.substr(8, 2) + t.substr(11, 2) +
          t.substr(14, 2) + t.substr(17, 2);
    iso = t.substr(0, 4) + "-" + t.substr(5, 2) + "-" + t.substr(8, 2) + "T" + t.substr(11, 8);
    return true;
}

std::string xmlescape(const std::string &s) {
    std::string o;
    for (char c : s) {
        switch (c) {
        case '<':
            o += "&lt;";
            break;
        case '>':
            o += "&gt;";
            break;
        case '&':
            o += "&amp;";
            break;
        case '"':
            o += "&quot;";
            break;
        default:
            if (uint8_t(c) >= 0x20 || c == '\t' || c == '\n') o += c;
        }
    }
    return o;
}

std::string xmp(const pdfmeta &m, const std::string &isodate) {
    std::string s = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                    "<rdf:Description rdf:about=\"\"\n"
                    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
                    " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
                    " xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n";
    if (!m.title.empty())
        s += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xmlescape(m.title) +
             "</rdf:li></rdf:Alt></dc:title>\n";
    if (!m.author.empty())
        s += "<dc:creator><rdf:Seq><rdf:li>" + xmlescape(m.author) +
             "</rdf:li></rdf:Seq></dc:creator>\n";
    if (!isodate.empty()) s += "<xmp:CreateDate>" + isodate + "</xmp:CreateDate>\n";
    if (!m.producer.empty()) s += "<pdf:Producer>" + xmlescape(m.producer) + "</pdf:Producer>\n";
    s += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
    return s;
}

void addmeta(QPDF &q, const pdfmeta &m) {
    std::string pdfdate, isodate;
    const bool dated = tiffdate(m.created, pdfdate, isodate);
    if (m.title.empty() && m.author.empty() && !dated && m.producer.empty()) return;
    oh info = oh::newDictionary();
    if (!m.title.empty()) info.replaceKey("/Title", text(m.title));
    if (!m.author.empty()) info.replaceKey("/Author", text(m.author));
    if (dated) info.replaceKey("/CreationDate", oh::newString(pdfdate));
    if (!m.producer.empty()) info.replaceKey("/Producer", text(m.producer));
    q.getTrailer().replaceKey("/Info", q.makeIndirectObject(info));
    oh meta = q.newStream(xmp(m, isodate));
    meta.getDict().replaceKey("/Type", oh::newName("/Metadata"));
    meta.getDict().replaceKey("/Subtype", oh::newName("/XML"));
    q.getRoot().replaceKey("/Metadata", meta);
}

} // namespace

pdfcoded pdfg4(const image &img) {
    if (img.width > maxfaxwidth)
        throw formaterror("image is " + std::to_string(img.width) +
                          " pixels wide; PDF pages take at most " + std::to_string(maxfaxwidth));
    tarvex_fax_params p;
    tarvex_fax_params_init(&p, -1, img.width);
    p.rows = img.height;
    p.flags = TARVEX_FAX_EOB;
    pdfcoded c;
    c.data = encodefax(p, img, 0, img.height);
    return c;
}

namespace {

// Pages of one size draw their image alike: they share one content stream
// (contents, by its text), a few dozen bytes and one object less a page.
void addpage(QPDF &q, QPDFPageDocumentHelper &doc, const image &img, const pdfcoded &c,
             std::map<std::string, oh> &contents) {
    if (img.width < 1 || img.height < 1 || img.width > maxfaxwidth)
        throw formaterror("page of " + std::to_string(img.width) + " x " +
                          std::to_string(img.height) + " pixels cannot be written");
    const double xdpi = img.xdpi > 0 ? img.xdpi : 204, ydpi = img.ydpi > 0 ? img.ydpi : 196;
    const double w = img.width * 72.0 / xdpi, h = img.height * 72.0 / ydpi;
    // Sides past what readers take: the page is measured in larger (or
    // smaller) units so that both sides fit where they can.
    double unit = 1;
    if (std::max(w, h) > pdfmaxside)
        unit = std::max(w, h) / pdfmaxside;
    else if (std::min(w, h) < pdfminside)
        unit = std::max(std::min(w, h) / pdfminside, std::max(w, h) / pdfmaxside);
    const double bw = w / unit, bh = h / unit;

    oh parms = oh::newDictionary();
    parms.replaceKey("/K", oh::newInteger(c.k));
    parms.replaceKey("/Columns", oh::newInteger(img.width));
    parms.replaceKey("/Rows", oh::newInteger(img.height));
    if (c.eol) parms.replaceKey("/EndOfLine", oh::newBool(true));
    if (c.bytealign) parms.replaceKey("/EncodedByteAlign", oh::newBool(true));
    if (c.blackis1) parms.replaceKey("/BlackIs1", oh::newBool(true));

    oh xobj = q.newStream();
    oh d = xobj.getDict();
    d.replaceKey("/Type", oh::newName("/XObject"));
    d.replaceKey("/Subtype", oh::newName("/Image"));
    d.replaceKey("/Width", oh::newInteger(img.width));
    d.replaceKey("/Height", oh::newInteger(img.height));
    d.replaceKey("/BitsPerComponent", oh::newInteger(1));
    d.replaceKey("/ColorSpace", oh::newName("/DeviceGray"));
    // Lent to qpdf, not copied: the data outlives the writer.
    auto buf = std::make_shared<Buffer>(const_cast<uint8_t *>(c.bytes()), c.size());
    xobj.replaceStreamData(buf, oh::newName("/CCITTFaxDecode"), parms);

    const std::string content = "q " + num(bw) + " 0 0 " + num(bh) + " 0 0 cm /Im0 Do Q\n";
    oh page = oh::newDictionary();
    page.replaceKey("/Type", oh::newName("/Page"));
    page.replaceKey("/MediaBox",
                    oh::newArray(std::vector<oh>{oh::newInteger(0), oh::newInteger(0),
                                                 oh::newReal(num(bw)), oh::newReal(num(bh))}));
    if (unit != 1) page.replaceKey("/UserUnit", oh::newReal(num(unit)));
    oh xobjects = oh::newDictionary();
    xobjects.replaceKey("/Im0", xobj);
    oh resources = oh::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    page.replaceKey("/Resources", resources);
    auto [shared, added] = contents.try_emplace(content);
    if (added) shared->second = q.newStream(content);
    page.replaceKey("/Contents", shared->second);
    doc.addPage(QPDFPageObjectHelper(q.makeIndirectObject(page)), false);
}

} // namespace

std::vector<pdfpage> pdfpagesfrompixels(pages &&images) {
    std::vector<pdfpage> out;
    out.reserve(images.size());
    for (image &img : images)
        out.push_back(pdfpage{std::move(img), std::nullopt});
    return out;
}

namespace {

// qpdf's output straight into our vector.
class tovector : public Pipeline {
  public:
    explicit tovector(std::vector<uint8_t> &v) : Pipeline("output", nullptr), out(v) {}
    void write(unsigned char const *data, size_t len) override {
        out.insert(out.end(), data, data + len);
    }
    void finish() override {}

  private:
    std::vector<uint8_t> &out;
};

} // namespace

std::vector<uint8_t> writepdf(const std::vector<pdfpage> &list, const pdfmeta &meta, int threads) {
    if (list.empty()) throw formaterror("no pages to write");
    try {
        QPDF q;
        q.emptyPDF();
        QPDFPageDocumentHelper doc(q);
        // Pages coded here, side by side (threads start only for them);
        // they keep their data until the file is written.
        std::vector<pdfcoded> fresh(list.size());
        std::vector<size_t> tocode;
        for (size_t i = 0; i < list.size(); i++)
            if (!list[i].coded) tocode.push_back(i);
        pdfeach(tocode.size(), threads,
                [&](size_t j) { fresh[tocode[j]] = pdfg4(list[tocode[j]].pixels); });
        size_t total = 4096;
        std::map<std::string, oh> contents;
        for (size_t i = 0; i < list.size(); i++) {
            const pdfcoded &c = list[i].coded ? *list[i].coded : fresh[i];
            addpage(q, doc, list[i].pixels, c, contents);
            total += c.size() + 512;
        }
        addmeta(q, meta);
        std::vector<uint8_t> out;
        out.reserve(total);
        tovector sink(out);
        QPDFWriter w(q);
        w.setOutputPipeline(&sink);
        w.setObjectStreamMode(qpdf_o_generate);
        w.setDecodeLevel(qpdf_dl_none);
        // The content streams are a few dozen bytes: Flate would make them
        // larger. Object and cross-reference streams are compressed anyway.
        w.setCompressStreams(false);
        w.write();
        return out;
    } catch (const formaterror &) {
        throw;
    } catch (const std::exception &e) {
        throw formaterror(std::string("PDF writer: ") + e.what());
    }
}

// ---- reading ---------------------------------------------------------------

tarvex_fax_params pdffaxparams(const pdfccitt &c) {
    if (c.columns < 1 || c.columns > maxfaxwidth)
        throw formaterror("CCITT image with /Columns " + std::to_string(c.columns) +
                          " (the decoder takes 1 to " + std::to_string(maxfaxwidth) + ")");
    tarvex_fax_params p;
    tarvex_fax_params_init(&p, c.k < 0 ? -1 : c.k > 0 ? 2 : 0, int32_t(c.columns));
    if (c.eol) p.flags |= TARVEX_FAX_EOL;
    if (c.bytealign) p.flags |= TARVEX_FAX_BYTEALIGN;
    if (c.blackis1) p.flags |= TARVEX_FAX_BLACKIS0;
    p.on_damage = TARVEX_DAMAGE_COPY;
    // DamagedRowsBeforeError counts only where rows can be found again.
    p.damaged_rows_before_error =
        c.eol && c.k >= 0 ? int32_t(std::clamp<int64_t>(c.damagedrows, 0, INT32_MAX)) : 0;
    return p;
}

namespace {

// What the reader takes from an image dictionary.
struct imagedesc {
    std::vector<std::string> filters; // full names
    std::vector<oh> parms;            // one per filter (null where none)
    int64_t width = 0, height = 0;
    bool mask = false;
    bool inverted = false; // /Decode [1 0]
    int64_t bpc = 1;
    std::string colour; // colour space name, or the family of an array
    bool ccitt() const { return !filters.empty() && filters.back() == "/CCITTFaxDecode"; }
};

// Inline images use short names for keys and filters.
std::string fullfilter(const std::string &n) {
    static const std::pair<const char *, const char *> shortnames[] = {
        {"/AHx", "/ASCIIHexDecode"}, {"/A85", "/ASCII85Decode"},  {"/LZW", "/LZWDecode"},
        {"/Fl", "/FlateDecode"},     {"/RL", "/RunLengthDecode"}, {"/CCF", "/CCITTFaxDecode"},
        {"/DCT", "/DCTDecode"}};
    for (auto &[s, l] : shortnames)
        if (n == s) return l;
    return n;
}

oh key(oh d, const char *full, const char *abbrev) {
    if (!d.isDictionary()) return oh::newNull();
    oh v = d.getKey(full);
    if (v.isNull() && abbrev) v = d.getKey(abbrev);
    return v;
}

int64_t intvalue(oh v, int64_t dflt) {
    if (v.isInteger()) return v.getIntValue();
    if (v.isReal()) {
        double x = v.getNumericValue();
        if (std::isfinite(x) && std::fabs(x) < 1e15) return int64_t(x);
    }
    return dflt;
}

bool boolvalue(oh v, bool dflt) {
    return v.isBool() ? v.getBoolValue() : dflt;
}

imagedesc describe(oh d) {
    imagedesc im;
    oh f = key(d, "/Filter", "/F");
    oh p = key(d, "/DecodeParms", "/DP");
    if (f.isName()) {
        im.filters.push_back(fullfilter(f.getName()));
        im.parms.push_back(p.isArray() ? (p.getArrayNItems() ? p.getArrayItem(0) : oh::newNull())
                                       : p);
    } else if (f.isArray()) {
        for (int i = 0; i < f.getArrayNItems(); i++) {
            oh n = f.getArrayItem(i);
            im.filters.push_back(n.isName() ? fullfilter(n.getName()) : "?");
            im.parms.push_back(p.isArray() && i < p.getArrayNItems()         ? p.getArrayItem(i)
                               : p.isDictionary() && f.getArrayNItems() == 1 ? p
                                                                             : oh::newNull());
        }
    }
    im.width = intvalue(key(d, "/Width", "/W"), 0);
    im.height = intvalue(key(d, "/Height", "/H"), 0);
    im.mask = boolvalue(key(d, "/ImageMask", "/IM"), false);
    im.bpc = intvalue(key(d, "/BitsPerComponent", "/BPC"), 1);
    oh dec = key(d, "/Decode", "/D");
    if (dec.isArray() && dec.getArrayNItems() >= 2)
        im.inverted = dec.getArrayItem(0).isNumber() && dec.getArrayItem(1).isNumber() &&
                      dec.getArrayItem(0).getNumericValue() > dec.getArrayItem(1).getNumericValue();
    oh cs = key(d, "/ColorSpace", "/CS");
    if (cs.isName())
        im.colour = cs.getName();
    else if (cs.isArray() && cs.getArrayNItems() > 0 && cs.getArrayItem(0).isName())
        im.colour = cs.getArrayItem(0).getName();
    if (im.colour == "/G") im.colour = "/DeviceGray";
    if (im.colour == "/I") im.colour = "/Indexed";
    return im;
}

pdfccitt ccittparms(oh p) {
    pdfccitt c;
    c.k = int32_t(std::clamp<int64_t>(intvalue(key(p, "/K", nullptr), 0), -1, 1));
    c.eol = boolvalue(key(p, "/EndOfLine", nullptr), false);
    c.bytealign = boolvalue(key(p, "/EncodedByteAlign", nullptr), false);
    c.columns = intvalue(key(p, "/Columns", nullptr), 1728);
    c.rows = intvalue(key(p, "/Rows", nullptr), 0);
    c.eob = boolvalue(key(p, "/EndOfBlock", nullptr), true);
    c.blackis1 = boolvalue(key(p, "/BlackIs1", nullptr), false);
    c.damagedrows = intvalue(key(p, "/DamagedRowsBeforeError", nullptr), 0);
    return c;
}

std::string filterlist(const imagedesc &im) {
    std::string s;
    for (const std::string &f : im.filters)
        s += (s.empty() ? "" : " ") + f.substr(1);
    return s.empty() ? "none" : s;
}

// One decoded image and whether its stream can be a G4 strip as it stands.
struct taken {
    image img;
    bool plaing4 = false;
};

// Decodes a CCITT image described by im from its CCITT data. The page is
// /Height rows (readers paint the image's height whatever /Rows says), the
// width /Columns.
taken decodeccitt(const imagedesc &im, const uint8_t *data, size_t size, damage &dmg, int32_t page,
                  uint64_t maxbytes = maxrasterbytes) {
    if (im.bpc != 1 && !(im.mask && im.bpc == 0))
        throw formaterror("CCITT image with " + std::to_string(im.bpc) + " bits per component");
    const pdfccitt c = ccittparms(im.parms.back());
    tarvex_fax_params p = pdffaxparams(c);
    int64_t height = im.height > 0 ? im.height : c.rows;
    if (height <= 0) throw formaterror("CCITT image without /Height or /Rows");
    if (im.width > 0 && im.width != c.columns)
        throw formaterror("CCITT image /Width " + std::to_string(im.width) +
                          " differs from its /Columns " + std::to_string(c.columns));
    if (uint64_t((c.columns + 7) / 8) * uint64_t(height) > maxbytes)
        throw formaterror("CCITT image of " + std::to_string(c.columns) + " x " +
                          std::to_string(height) + " pixels is too large");
    taken t;
    t.img = blankimage(c.columns, height); // capped before anything is decoded
    damage d = dmg;
    d.lost.clear();
    if (!dmg.partial && dmg.tolerate == 0) d.tolerate = p.damaged_rows_before_error;
    // BlackIs1 makes the coded white runs black; /Decode [1 0] turns
    // samples round once more.
    const bool invert = c.blackis1 != im.inverted;
    p.flags &= ~uint32_t(TARVEX_FAX_BLACKIS0);
    decodefax(p, data, size, t.img, 0, t.img.height, d, page, invert);
    t.plaing4 = c.k < 0 && !c.bytealign && !invert && d.lost.empty();
    dmg.lost.insert(dmg.lost.end(), d.lost.begin(), d.lost.end());
    clearpadding(t.img);
    return t;
}

// Image XObjects in the order a page draws them (form XObjects followed),
// each once; inline images were made XObjects before.
void drawnimages(oh resources, oh contents, std::vector<std::pair<std::string, oh>> &out,
                 std::set<QPDFObjGen> &seen, int depth) {
    struct collector : oh::ParserCallbacks {
        std::vector<std::string> names;
        std::string last;
        void handleObject(oh obj) override {
            if (obj.isName())
                last = obj.getName();
            else if (obj.isOperator()) {
                if (obj.getOperatorValue() == "Do" && !last.empty()) names.push_back(last);
                last.clear();
            } else
                last.clear();
        }
        void handleEOF() override {}
    } cb;
    try {
        if (contents.isStream())
            contents.parseAsContents(&cb);
        else if (contents.isArray())
            oh::parseContentStream(contents, &cb);
    } catch (const std::exception &) {
        // A content stream that does not parse: what was found stands.
    }
    oh xobjects = resources.isDictionary() ? resources.getKey("/XObject") : oh::newNull();
    for (const std::string &n : cb.names) {
        if (!xobjects.isDictionary()) break;
        oh x = xobjects.getKey(n);
        if (!x.isStream()) continue;
        if (x.isIndirect() && !seen.insert(x.getObjGen()).second) continue;
        oh sub = x.getDict().getKey("/Subtype");
        if (sub.isName() && sub.getName() == "/Image")
            out.emplace_back(n.substr(1), x);
        else if (sub.isName() && sub.getName() == "/Form" && depth < 8)
            drawnimages(x.getDict().getKey("/Resources"), x, out, seen, depth + 1);
    }
}

std::string qpdfwhy(const std::exception &e) {
    std::string s = e.what();
    // qpdf names the input first ("pdf: ..."): ours is in memory.
    if (s.rfind("pdf", 0) == 0 && s.size() > 5 && s[3] == ' ') s = s.substr(4);
    if (s.rfind("pdf: ", 0) == 0) s = s.substr(5);
    return s;
}

// A cut-off file has lost its trailer, without which qpdf cannot rebuild
// it: a trailer naming the last catalog object found is put back at the end.
// Empty when there is no catalog.
std::string withtrailer(const uint8_t *data, size_t size) {
    const std::string_view s(reinterpret_cast<const char *>(data), size);
    for (size_t at = s.rfind("/Catalog"); at != std::string_view::npos && at > 0;
         at = s.rfind("/Catalog", at - 1)) {
        const size_t obj = s.rfind(" obj", at);
        if (obj == std::string_view::npos || at - obj > 200) continue;
        // "N G obj": the two numbers before it.
        size_t b = obj;
        int fields = 0;
        while (b > 0 && fields < 2) {
            size_t e = b;
            while (e > 0 && s[e - 1] == ' ')
                e--;
            b = e;
            while (b > 0 && s[b - 1] >= '0' && s[b - 1] <= '9')
                b--;
            if (b == e) break;
            fields++;
        }
        if (fields != 2) continue;
        return std::string(s) + "\ntrailer\n<< /Root " + std::string(s.substr(b, obj - b)) +
               " R >>\nstartxref\n0\n%%EOF\n";
    }
    return {};
}

// Opens a PDF. Throws formaterror for a password, or for damage qpdf had to
// repair unless partial. fixed keeps the bytes qpdf reads when they had to
// be mended first.
std::unique_ptr<QPDF> openpdf(const uint8_t *data, size_t size, bool partial,
                              std::vector<std::string> &notes, std::string &fixed) {
    auto q = std::make_unique<QPDF>();
    q->setSuppressWarnings(true);
    try {
        try {
            q->processMemoryFile("pdf", reinterpret_cast<const char *>(data), size);
        } catch (const QPDFExc &e) {
            if (e.getErrorCode() == qpdf_e_password || !partial) throw;
            fixed = withtrailer(data, size);
            if (fixed.empty()) throw;
            notes.push_back("PDF without its trailer (cut off?): " + qpdfwhy(e));
            q = std::make_unique<QPDF>(); // a QPDF reads one file once
            q->setSuppressWarnings(true);
            q->processMemoryFile("pdf", fixed.data(), fixed.size());
        }
    } catch (const QPDFExc &e) {
        if (e.getErrorCode() == qpdf_e_password)
            throw formaterror("PDF is encrypted and needs a password");
        throw formaterror("not a readable PDF: " + qpdfwhy(e));
    } catch (const std::exception &e) {
        throw formaterror("not a readable PDF: " + qpdfwhy(e));
    }
    for (const QPDFExc &w : q->getWarnings()) {
        if (!partial) throw formaterror("damaged PDF: " + qpdfwhy(w));
        notes.push_back("damaged PDF, repaired: " + qpdfwhy(w));
    }
    return q;
}

struct pageimage {
    int32_t page;
    std::string name;
    oh stream;
    double wide = 0, high = 0; // the page in inches, 0 if unknown
};

// The page's size in inches from its MediaBox and UserUnit.
void pagesize(QPDFPageObjectHelper &pg, double &wide, double &high) {
    wide = high = 0;
    oh box = pg.getAttribute("/MediaBox", false);
    if (!box.isRectangle()) return;
    const oh::Rectangle r = box.getArrayAsRectangle();
    double unit = 1;
    oh u = pg.getObjectHandle().getKey("/UserUnit");
    if (u.isNumber() && u.getNumericValue() > 0) unit = u.getNumericValue();
    wide = std::fabs(r.urx - r.llx) * unit / 72;
    high = std::fabs(r.ury - r.lly) * unit / 72;
}

// The resolution of an image drawn over a whole side of the page; whole
// numbers where within 1/1000 of one.
double dpiof(int32_t pixels, double inches, double dflt) {
    if (!(inches > 0)) return dflt;
    const double d = pixels / inches;
    if (!(d > 1 && d < 1e6)) return dflt;
    return std::fabs(d - std::round(d)) < 1e-3 * d ? std::round(d) : d;
}

std::vector<pageimage> allimages(QPDF &q) {
    std::vector<pageimage> out;
    QPDFPageDocumentHelper doc(q);
    int32_t n = 0;
    for (QPDFPageObjectHelper &pg : doc.getAllPages()) {
        try {
            pg.externalizeInlineImages();
        } catch (const std::exception &) {
            // Contents that do not parse keep their inline images.
        }
        std::vector<std::pair<std::string, oh>> found;
        std::set<QPDFObjGen> seen;
        drawnimages(pg.getAttribute("/Resources", false), pg.getObjectHandle().getKey("/Contents"),
                    found, seen, 0);
        double wide, high;
        pagesize(pg, wide, high);
        for (auto &[name, s] : found)
            out.push_back({n, name.rfind("IIm", 0) == 0 ? "inline" : name, s, wide, high});
        n++;
    }
    return out;
}

// The stream's data with every filter before the last undone by qpdf.
std::vector<uint8_t> ccittdata(QPDF &q, oh stream, const imagedesc &im) {
    std::shared_ptr<Buffer> raw = stream.getRawStreamData();
    std::shared_ptr<Buffer> b = raw;
    if (im.filters.size() > 1) {
        std::vector<oh> f, p;
        for (size_t i = 0; i + 1 < im.filters.size(); i++) {
            f.push_back(oh::newName(im.filters[i]));
            p.push_back(im.parms[i]);
        }
        oh tmp = q.newStream();
        tmp.replaceStreamData(raw, oh::newArray(f), oh::newArray(p));
        b = tmp.getStreamData(qpdf_dl_all);
    }
    return std::vector<uint8_t>(b->getBuffer(), b->getBuffer() + b->getSize());
}

pdfimageinfo infoof(const pageimage &pi, const imagedesc &im) {
    pdfimageinfo info;
    info.page = pi.page;
    info.name = pi.name;
    info.filters = filterlist(im);
    info.width = int32_t(std::clamp<int64_t>(im.width, 0, INT32_MAX));
    info.height = int32_t(std::clamp<int64_t>(im.height, 0, INT32_MAX));
    if (im.ccitt()) {
        const pdfccitt c = ccittparms(im.parms.back());
        info.note = "K " + std::to_string(c.k < 0 ? -1 : c.k) + ", Columns " +
                    std::to_string(c.columns) + ", Rows " + std::to_string(c.rows) +
                    (c.eol ? ", EndOfLine" : "") + (c.bytealign ? ", EncodedByteAlign" : "") +
                    (c.blackis1 ? ", BlackIs1" : "") + (im.inverted ? ", Decode [1 0]" : "") +
                    (im.mask ? ", ImageMask" : "");
    } else
        info.note = "not CCITT-coded: skipped";
    return info;
}

} // namespace

bool ispdf(const uint8_t *data, size_t size) {
    const size_t n = std::min<size_t>(size, 1024 + 5);
    for (size_t i = 0; i + 5 <= n; i++)
        if (std::memcmp(data + i, "%PDF-", 5) == 0) return true;
    return false;
}

std::vector<pdfimageinfo> listpdfimages(const uint8_t *data, size_t size) {
    std::string fixed; // the bytes q reads when they were mended: outlives q
    std::vector<std::string> notes;
    std::unique_ptr<QPDF> q = openpdf(data, size, true, notes, fixed);
    std::vector<pdfimageinfo> out;
    try {
        for (pageimage &pi : allimages(*q))
            out.push_back(infoof(pi, describe(pi.stream.getDict())));
    } catch (const std::exception &e) {
        throw formaterror("PDF: " + qpdfwhy(e));
    }
    return out;
}

pdfdecoded readpdf(const uint8_t *data, size_t size, const decodeopts &opts) {
    std::string fixed; // the bytes q reads when they were mended: outlives q
    pdfdecoded out;
    std::unique_ptr<QPDF> qp = openpdf(data, size, opts.partial, out.notes, fixed);
    QPDF &q = *qp;
    out.damaged = !out.notes.empty();
    damage dmg = newdamage(opts);
    std::vector<pageimage> found;
    try {
        found = allimages(q);
    } catch (const std::exception &e) {
        throw formaterror("PDF: " + qpdfwhy(e));
    }
    int32_t nccitt = 0;
    for (pageimage &pi : found)
        if (describe(pi.stream.getDict()).ccitt()) nccitt++;
    dmg.npages = nccitt;
    for (pageimage &pi : found) {
        const imagedesc im = describe(pi.stream.getDict());
        pdfimageinfo info = infoof(pi, im);
        const std::string where = "PDF page " + std::to_string(pi.page + 1) + ", image " + pi.name;
        if (!im.ccitt()) {
            out.notes.push_back(where + " (" + info.filters + "): not CCITT-coded, skipped");
            out.images.push_back(std::move(info));
            continue;
        }
        const int32_t at = int32_t(out.pages.images.size());
        try {
            std::vector<uint8_t> coded;
            try {
                coded = ccittdata(q, pi.stream, im);
            } catch (const formaterror &) {
                throw;
            } catch (const std::exception &e) {
                throw formaterror("stream cannot be read: " + qpdfwhy(e));
            }
            taken t = decodeccitt(im, coded.data(), coded.size(), dmg, at);
            t.img.xdpi = dpiof(t.img.width, pi.wide, t.img.xdpi);
            t.img.ydpi = dpiof(t.img.height, pi.high, t.img.ydpi);
            out.g4.push_back(t.plaing4 ? std::optional(std::move(coded)) : std::nullopt);
            out.pages.images.push_back(std::move(t.img));
            info.taken = true;
        } catch (const formaterror &e) {
            if (!opts.partial) throw formaterror(where + ": " + e.what());
            out.notes.push_back(where + ": " + e.what() + "; skipped");
            out.damaged = true;
            info.note = e.what();
        }
        out.images.push_back(std::move(info));
        if (opts.progress && nccitt > 1) opts.progress(at + 1, nccitt);
    }
    // qpdf reads streams when asked for them: damage found there counts too.
    const std::vector<QPDFExc> late = q.getWarnings();
    for (const QPDFExc &w : late) {
        if (!opts.partial) throw formaterror("damaged PDF: " + qpdfwhy(w));
        out.notes.push_back("damaged PDF, repaired: " + qpdfwhy(w));
        out.damaged = true;
    }
    // The document information, on every page as TIFF would hold it.
    pagetags tags;
    oh info = q.getTrailer().getKey("/Info");
    if (info.isDictionary()) {
        auto textof = [&](const char *k) {
            oh v = info.getKey(k);
            return v.isString() ? v.getUTF8Value() : std::string();
        };
        tags.documentname = textof("/Title");
        tags.artist = textof("/Author");
        const std::string d = textof("/CreationDate");
        // D:YYYYMMDDHHmmSS, later fields optional, to "YYYY:MM:DD HH:MM:SS".
        const size_t at = d.rfind("D:", 0) == 0 ? 2 : 0;
        if (d.size() >= at + 8 && std::all_of(d.begin() + long(at), d.begin() + long(at + 8),
                                              [](char ch) { return ch >= '0' && ch <= '9'; })) {
            std::string t = d.substr(at, 14);
            for (size_t i = 0; i < t.size(); i++)
                if (t[i] < '0' || t[i] > '9') t.resize(i);
            t.resize(14, '0');
            tags.datetime = t.substr(0, 4) + ":" + t.substr(4, 2) + ":" + t.substr(6, 2) + " " +
                            t.substr(8, 2) + ":" + t.substr(10, 2) + ":" + t.substr(12, 2);
        }
    }
    for (image &img : out.pages.images) {
        img.tags.documentname = tags.documentname;
        img.tags.artist = tags.artist;
        img.tags.datetime = tags.datetime;
    }
    if (out.pages.images.empty())
        throw formaterror(nccitt ? "PDF: no CCITT image could be read"
                                 : "PDF holds no CCITT-coded image (" +
                                       std::to_string(found.size()) + " other images)");
    out.pages.lost = std::move(dmg.lost);
    countbadrows(out.pages);
    return out;
}

image decodepdfimage(const std::string &dict, const uint8_t *data, size_t size, damage &dmg,
                     uint64_t maxbytes) {
    oh d;
    try {
        d = oh::parse(dict, "image dictionary");
    } catch (const std::exception &e) {
        throw formaterror(std::string("image dictionary: ") + e.what());
    }
    const imagedesc im = describe(d);
    if (!im.ccitt()) throw formaterror("not a CCITT image");
    return decodeccitt(im, data, size, dmg, 0, maxbytes).img;
}

} // namespace tarvexfmt
