// tarvex info. TIFF pages are described from their directories through
// libtiff (compression, options, photometric, strips or tiles and their
// bytes); every other format from the pages read back. With --check every
// page is decoded and its damaged rows counted, as `tarvex decode --partial`
// would find them.
#include "info.h"

#include "tiff.h"

#include <cstdio>
#include <optional>
#include <stdexcept>

namespace tarvexcli {

using namespace tarvexfmt;

namespace {

// One page as `info` shows it: name-value fields in order, values already
// JSON (strings quoted).
using field = std::pair<std::string, std::string>;

std::string quoted(const std::string &s) {
    std::string q = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            q += '\\';
            q += char(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            q += buf;
        } else {
            q += char(c);
        }
    }
    return q + "\"";
}

// Six significant digits without trailing zeros: 204.0 prints as 204 and a third as 0.333333. The
// result goes into the JSON unquoted.
std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

std::string photometricname(uint16_t p) {
    switch (p) {
    case 0:
        return "min-is-white";
    case 1:
        return "min-is-black";
    case 2:
        return "rgb";
    case 3:
        return "palette";
    default:
        return std::to_string(p);
    }
}

// Each tag has its own mark for "absent", and absent tags give no field: an empty text,
// orientation 0, or a negative page number or position. Page number 0 and position 0 are real
// values, hence the tests with >= 0.
void addtags(std::vector<field> &f, const pagetags &t) {
    const std::pair<const char *, const std::string *> texts[] = {
        {"document_name", &t.documentname},
        {"page_name", &t.pagename},
        {"description", &t.description},
        {"artist", &t.artist},
        {"date_time", &t.datetime},
        {"make", &t.make},
        {"model", &t.model}};
    for (const auto &[name, text] : texts)
        if (!text->empty()) f.emplace_back(name, quoted(*text));
    if (t.orientation) f.emplace_back("orientation", std::to_string(t.orientation));
    // The one field whose value is a JSON array, such as [0, 3]. It has no quotes, so printtext
    // shows it as it stands.
    if (t.pagenumber >= 0)
        f.emplace_back("page_number", "[" + std::to_string(t.pagenumber) + ", " +
                                          std::to_string(t.pagecount) + "]");
    if (t.xposition >= 0) f.emplace_back("x_position", number(t.xposition));
    if (t.yposition >= 0) f.emplace_back("y_position", number(t.yposition));
}

// Inch, 2 in TIFF, is also the answer for a value that is neither 1 nor 3.
const char *unitname(int32_t unit) {
    return unit == 3 ? "centimetre" : unit == 1 ? "none" : "inch";
}

// Gives one field list per TIFF directory, in file order. describefile later pairs these by index
// with the decoded images, so a directory must not be dropped or moved here.
std::vector<std::vector<field>> tiffpages(const std::vector<uint8_t> &data) {
    std::vector<std::vector<field>> out;
    for (const tiffdirinfo &d : inspecttiff(data.data(), data.size())) {
        std::vector<field> f;
        f.emplace_back("format", quoted(d.bigtiff ? "bigtiff" : "tiff"));
        f.emplace_back("compression", quoted(compressionname(d.compression)));
        f.emplace_back("compression_tag", std::to_string(d.compression));
        if (d.hast4) f.emplace_back("t4_options", std::to_string(d.t4options));
        if (d.hast6) f.emplace_back("t6_options", std::to_string(d.t6options));
        // Predictor 1 means no prediction in TIFF, so it isn't worth a field.
        if (d.predictor != 1) f.emplace_back("predictor", std::to_string(d.predictor));
        f.emplace_back("fill_order", std::to_string(d.fillorder));
        f.emplace_back("width", std::to_string(d.width));
        f.emplace_back("height", std::to_string(d.height));
        f.emplace_back("bits_per_sample", std::to_string(d.bitspersample));
        f.emplace_back("samples_per_pixel", std::to_string(d.samplesperpixel));
        f.emplace_back("photometric", quoted(photometricname(d.photometric)));
        if (d.xres > 0) f.emplace_back("x_resolution", number(d.xres));
        if (d.yres > 0) f.emplace_back("y_resolution", number(d.yres));
        f.emplace_back("resolution_unit", quoted(unitname(d.tags.resunit)));
        // The same block count is shown as tiles or as strips, and the size fields that follow
        // differ to match.
        if (d.tiled) {
            f.emplace_back("tiles", std::to_string(d.blocks));
            f.emplace_back("tile_width", std::to_string(d.tilewidth));
            f.emplace_back("tile_length", std::to_string(d.tilelength));
        } else {
            f.emplace_back("strips", std::to_string(d.blocks));
            f.emplace_back("rows_per_strip", std::to_string(d.rowsperstrip));
        }
        f.emplace_back("coded_bytes", std::to_string(d.codedbytes));
        addtags(f, d.tags);
        out.push_back(std::move(f));
    }
    return out;
}

// The fields of every page of one file, damaged rows included with check.
std::vector<std::vector<field>> describefile(const std::vector<uint8_t> &data, bool check,
                                             const decodeopts &opts) {
    const format f = detect(data.data(), data.size());
    if (f == format::unknown) throw formaterror("not a file format tarvex knows");
    std::vector<std::vector<field>> pages;
    std::optional<readresult> read;
    // A TIFF without --check is described from its directories alone. Every other format has to be
    // read, since its fields come from the images, so `read` is filled whenever the code below
    // uses it.
    if (check || !istiff(f)) {
        decodeopts o = opts;
        // Damage is to be counted, not to stop the description, so the copy of the options is made
        // partial whatever the caller asked for.
        o.partial = true;
        read = readbytes(data.data(), data.size(), o, f);
    }
    if (istiff(f)) {
        pages = tiffpages(data);
    } else {
        for (const image &img : read->images) {
            std::vector<field> p;
            p.emplace_back("format", quoted(info(f).name));
            p.emplace_back("compression", quoted(info(f).name));
            p.emplace_back("width", std::to_string(img.width));
            p.emplace_back("height", std::to_string(img.height));
            // Only these formats store a resolution.
            if (f == format::png || f == format::pcx || f == format::gem || f == format::pdf) {
                p.emplace_back("x_resolution", number(img.xdpi));
                p.emplace_back("y_resolution", number(img.ydpi));
                p.emplace_back("resolution_unit", quoted("inch"));
            }
            // The size of the file can stand for a page only when the file holds a single one.
            if (read->images.size() == 1) p.emplace_back("file_bytes", std::to_string(data.size()));
            addtags(p, img.tags);
            pages.push_back(std::move(p));
        }
    }
    if (check) {
        // For a TIFF the field lists and the images come from two separate readings of the file,
        // so the loop stops at the shorter list. Pages beyond it get no damage fields.
        for (size_t i = 0; i < pages.size() && i < read->images.size(); i++) {
            pages[i].emplace_back("damaged_rows", std::to_string(read->images[i].badrows));
            pages[i].emplace_back("damaged_run", std::to_string(read->images[i].badrun));
        }
    }
    return pages;
}

void printtext(const std::string &name, const std::vector<std::vector<field>> &pages) {
    std::printf("%s: %zu page%s\n", name.c_str(), pages.size(), pages.size() == 1 ? "" : "s");
    for (size_t i = 0; i < pages.size(); i++) {
        std::printf("  page %zu:\n", i + 1);
        for (const auto &[key, value] : pages[i]) {
            std::string v = value;
            // Takes off the outer quotes that quoted() put on. Escapes inside stay, so a name with
            // a quote mark in it still shows the backslash. Numbers and arrays don't begin with a
            // quote and pass unchanged.
            if (v.size() >= 2 && v.front() == '"') v = v.substr(1, v.size() - 2);
            std::printf("    %-18s %s\n", key.c_str(), v.c_str());
        }
    }
}

std::string jsonfile(const std::string &name, const std::vector<std::vector<field>> &pages) {
    // Keys and the file name are quoted here, but values go in as they are because each field
    // already holds JSON. Quoting them again would turn numbers into strings.
    std::string s = "  {\"file\": " + quoted(name) + ", \"pages\": [";
    for (size_t i = 0; i < pages.size(); i++) {
        s += i ? ",\n    {" : "\n    {";
        for (size_t k = 0; k < pages[i].size(); k++)
            s += (k ? ", " : "") + quoted(pages[i][k].first) + ": " + pages[i][k].second;
        s += "}";
    }
    return s + "]}";
}

} // namespace

int runinfo(const std::vector<std::string> &files, bool json, bool check, const decodeopts &opts) {
    int status = 0;
    // JSON text is held back until all files are done, because the commas depend on which files
    // succeeded. A failed file adds no entry, and if all fail the output is still a valid empty
    // array.
    std::vector<std::string> entries;
    for (const std::string &file : files) {
        const std::string name = file == "-" ? "(standard input)" : file;
        try {
            const std::vector<uint8_t> data = readall(file);
            // The whole description is built before anything is printed, so a file that fails
            // halfway leaves no partial text on standard output.
            const auto pages = describefile(data, check, opts);
            if (json)
                entries.push_back(jsonfile(name, pages));
            else
                printtext(name, pages);
        } catch (const std::exception &e) {
            // One bad file is named and sets the status, and the loop goes on with the next.
            std::fprintf(stderr, "tarvex: %s: %s\n", name.c_str(), e.what());
            status = 1;
        }
    }
    if (json) {
        std::printf("[\n");
        for (size_t i = 0; i < entries.size(); i++)
            std::printf("%s%s\n", entries[i].c_str(), i + 1 < entries.size() ? "," : "");
        std::printf("]\n");
    }
    return status;
}

} // namespace tarvexcli
