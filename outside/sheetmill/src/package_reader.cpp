// Reading a workbook package: the zip through libzip, each XML part through
// expat. Only sheet names and cell values are taken. A document type
// declaration stops the parse (no part of a workbook package has one), so
// no entity of the file is ever expanded; parts are read whole up to
// kMaxPartBytes.
#include <expat.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sheetmill/workbook.h"

namespace sheetmill {
namespace {

// Frees the archive with zip_discard, which writes nothing back. Held in a unique_ptr, it runs at
// each early return of Workbook::Read.
struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

// One part's bytes; false when it is missing, too large or unreadable.
bool ReadPart(zip_t* zip, const std::string& name, std::string& out, std::string* error) {
  zip_stat_t st;
  zip_stat_init(&st);
  // The size is checked against kMaxPartBytes before the buffer is allocated, so an oversized
  // entry costs no memory. st.size counts only when zip_stat has set its bit in st.valid.
  if (zip_stat(zip, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    if (error) *error = "the package has no part " + name;
    return false;
  }
  if (st.size > kMaxPartBytes) {
    if (error) *error = "the part " + name + " is too large";
    return false;
  }
  zip_file_t* file = zip_fopen(zip, name.c_str(), 0);
  if (!file) {
    if (error) *error = "cannot open the part " + name;
    return false;
  }
  out.assign(static_cast<std::size_t>(st.size), '\0');
  // An empty part skips this read and counts as zero bytes, which matches st.size. A short read
  // leaves got below st.size and a failed one makes it negative; both are reported as damage.
  zip_int64_t got = out.empty() ? 0 : zip_fread(file, out.data(), st.size);
  // A part whose data is longer than its entry says is damaged too.
  char extra;
  const bool longer = zip_fread(file, &extra, 1) > 0;
  zip_fclose(file);
  if (got < 0 || static_cast<zip_uint64_t>(got) != st.size || longer) {
    if (error) *error = "the part " + name + " is damaged";
    return false;
  }
  return true;
}

// Elements by local name; attributes as (namespace, local name, value).
struct Attribute {
  std::string ns, name, value;
};
// What a reader hears from ParseXml. An empty function is skipped, so a reader sets just the ones
// it needs. The readers here capture their locals by reference, so the handlers must not outlive
// them.
struct Handlers {
  std::function<void(const std::string& element, const std::vector<Attribute>&)> start;
  std::function<void(const std::string& element)> end;
  std::function<void(const char* text, int length)> text;
};

// Expat joins namespace and local name with the separator that ParseXml chose, so "urn:x|row"
// gives "urn:x" and "row". A name in no namespace has no bar and leaves ns empty.
void SplitName(const char* full, std::string& ns, std::string& local) {
  const char* bar = std::strchr(full, '|');
  if (bar) {
    ns.assign(full, static_cast<std::size_t>(bar - full));
    local = bar + 1;
  } else {
    ns.clear();
    local = full;
  }
}

// Feeds the whole part to expat in one final call, so a part that breaks off in mid-element fails
// too. Handlers have already run for everything before an error, so a caller must drop what it
// collected when this returns false.
bool ParseXml(const std::string& bytes, Handlers& h, const std::string& part, std::string* error) {
  XML_Parser parser = XML_ParserCreateNS(nullptr, '|');
  if (!parser) {
    if (error) *error = "out of memory";
    return false;
  }
  // The expat callbacks are plain function pointers and can capture nothing; they reach the
  // handlers, the parser and the doctype flag through this user data.
  struct Context {
    Handlers* h;
    XML_Parser parser;
    bool doctype = false;
  } context{&h, parser};
  XML_SetUserData(parser, &context);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        auto* c = static_cast<Context*>(data);
        std::string ns, local;
        SplitName(name, ns, local);
        std::vector<Attribute> list;
        // Expat passes names and values alternately in one array that ends with a null name.
        for (int i = 0; attributes[i]; i += 2) {
          Attribute a;
          SplitName(attributes[i], a.ns, a.name);
          a.value = attributes[i + 1];
          list.push_back(std::move(a));
        }
        if (c->h->start) c->h->start(local, list);
      },
      [](void* data, const XML_Char* name) {
        auto* c = static_cast<Context*>(data);
        std::string ns, local;
        SplitName(name, ns, local);
        if (c->h->end) c->h->end(local);
      });
  // Expat may deliver one run of text in several pieces, and the pieces are not null-terminated,
  // so the readers append by length instead of assigning.
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* s, int length) {
    auto* c = static_cast<Context*>(data);
    if (c->h->text) c->h->text(s, length);
  });
  XML_SetStartDoctypeDeclHandler(parser, [](void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto* c = static_cast<Context*>(data);
    c->doctype = true;
    // XML_FALSE makes the stop final: XML_Parse then returns an error, and the doctype flag is
    // what tells this case from malformed XML in the message.
    XML_StopParser(c->parser, XML_FALSE);
  });
  const bool ok = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK;
  if (!ok && error)
    *error = context.doctype
                 ? "the part " + part + " declares a document type"
                 : "the part " + part + " is not well-formed XML: " + XML_ErrorString(XML_GetErrorCode(parser));
  XML_ParserFree(parser);
  return ok && !context.doctype;
}

// Finds attributes without a prefix only, so "id" does not match a namespaced one such as r:id.
// The result points into the list and is valid no longer than the handler call that received it.
const std::string* Find(const std::vector<Attribute>& list, const char* name) {
  for (const Attribute& a : list)
    if (a.ns.empty() && a.name == name) return &a.value;
  return nullptr;
}

bool EndsWith(const std::string& s, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// A relationship target resolved against the folder of its source part.
std::string Resolve(const std::string& folder, const std::string& target) {
  // Segments are pushed one by one, and ".." drops the last one. Folder "xl" with
  // "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", and with "../docs/a.xml" gives
  // "docs/a.xml". A ".." at the root is ignored, and the result has no leading slash, as zip entry
  // names have none.
  std::vector<std::string> parts;
  auto push = [&](const std::string& path) {
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t slash = path.find('/', start);
      if (slash == std::string::npos) slash = path.size();
      std::string seg = path.substr(start, slash - start);
      if (seg == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!seg.empty() && seg != ".") {
        parts.push_back(seg);
      }
      start = slash + 1;
    }
  };
  // A target that starts with a slash counts from the package root, so the folder is left out.
  if (target.empty() || target[0] != '/') push(folder);
  push(target);
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

struct Relationship {
  std::string type, target;
};

// Fills out with the relationships by id, their targets already resolved to part names. The folder
// is that of the part the relationships belong to, not the "_rels" folder that holds them.
bool ReadRelationships(zip_t* zip, const std::string& name, const std::string& folder,
                       std::map<std::string, Relationship>& out, std::string* error) {
  std::string bytes;
  if (!ReadPart(zip, name, bytes, error)) return false;
  Handlers h;
  h.start = [&](const std::string& element, const std::vector<Attribute>& attributes) {
    if (element != "Relationship") return;
    const std::string* id = Find(attributes, "Id");
    const std::string* type = Find(attributes, "Type");
    const std::string* target = Find(attributes, "Target");
    const std::string* mode = Find(attributes, "TargetMode");
    // External targets lie outside the package and have no part to read; incomplete entries are
    // skipped rather than failing the file.
    if (!id || !type || !target || (mode && *mode == "External")) return;
    out[*id] = Relationship{*type, Resolve(folder, *target)};
  };
  return ParseXml(bytes, h, name, error);
}

std::string FolderOf(const std::string& part) {
  const std::size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash);
}

bool ReadSharedStrings(zip_t* zip, const std::string& name, std::vector<std::string>& out, std::string* error) {
  std::string bytes;
  if (!ReadPart(zip, name, bytes, error)) return false;
  Handlers h;
  int phonetic = 0;
  bool inText = false, inItem = false;
  h.start = [&](const std::string& e, const std::vector<Attribute>&) {
    if (e == "si") {
      inItem = true;
      // Each item adds a string even if it holds no text, because cells refer to the strings by
      // position and a skipped item would shift all later ones.
      out.emplace_back();
    } else if (e == "rPh") {
      ++phonetic;
    } else if (e == "t") {
      // An item may split its text over several formatted runs, each with its own "t"; these are
      // joined. A "t" inside "rPh" is a reading aid for the text, not part of it, and is left out.
      inText = inItem && phonetic == 0;
    }
  };
  h.end = [&](const std::string& e) {
    if (e == "si") inItem = false;
    if (e == "rPh") --phonetic;
    if (e == "t") inText = false;
  };
  h.text = [&](const char* s, int n) {
    if (inText && !out.empty()) out.back().append(s, static_cast<std::size_t>(n));
  };
  return ParseXml(bytes, h, name, error);
}

// Needs the shared strings read beforehand. A damaged cell sets bad but does not stop the parse,
// so on failure the sheet may be partly filled and the caller must discard the book.
bool ReadSheet(zip_t* zip, const std::string& name, const std::vector<std::string>& strings, Workbook& book, int sheet,
               std::string* error) {
  std::string bytes;
  if (!ReadPart(zip, name, bytes, error)) return false;
  Handlers h;
  std::uint32_t row = 0, column = 0;
  bool haveRow = false, inCell = false, inValue = false, inInline = false, bad = false;
  std::string type, value;
  h.start = [&](const std::string& e, const std::vector<Attribute>& attributes) {
    if (e == "row") {
      const std::string* r = Find(attributes, "r");
      if (r) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(r->c_str(), &end, 10);
        // Rows count from 1 in the file and from 0 here, so "5" gives row 4. An empty number
        // parses as 0 and is caught by the same test as a real 0.
        if (*end || n == 0 || n > kMaxRows) bad = true;
        row = static_cast<std::uint32_t>(n - 1);
      } else {
        // A row without a number follows the one before it; the first such row is row 0.
        row = haveRow ? row + 1 : 0;
      }
      haveRow = true;
      column = 0;
      return;
    }
    if (e == "c") {
      inCell = true;
      value.clear();
      const std::string* t = Find(attributes, "t");
      // A cell without a type is a number.
      type = t ? *t : "n";
      // An address overrides the running position: "C2" sets row 1 and column 2, and a following
      // cell without an address lands in column 3.
      if (const std::string* r = Find(attributes, "r")) {
        std::uint32_t rr = 0, cc = 0;
        if (!ParseAddress(*r, rr, cc)) bad = true;
        row = rr;
        column = cc;
      }
      return;
    }
    // Text is taken from "v" and from a "t" inside "is" only, so a formula's own text never gets
    // into the value; its stored result does.
    if (!inCell) return;
    if (e == "v") inValue = true;
    if (e == "is") inInline = true;
    if (e == "t" && inInline) inValue = true;
  };
  h.end = [&](const std::string& e) {
    if (e == "v" || e == "t") inValue = false;
    if (e == "is") inInline = false;
    // The cell is stored when it closes, since its text is complete only then.
    if (e != "c" || !inCell) return;
    inCell = false;
    if (type == "s") {
      char* end = nullptr;
      const unsigned long i = std::strtoul(value.c_str(), &end, 10);
      // The empty test is needed because strtoul turns an empty value into index 0 without
      // complaint. With three strings, "2" is the last valid index and "3" marks the sheet
      // damaged.
      if (value.empty() || *end || i >= strings.size())
        bad = true;
      else
        book.SetText(sheet, row, column, strings[i]);
    } else if (type == "str" || type == "inlineStr" || type == "d") {
      if (!value.empty()) book.SetText(sheet, row, column, value);
    } else if (type == "b") {
      if (!value.empty()) book.SetBoolean(sheet, row, column, value == "1" || value == "true");
    } else if (type == "e") {
      book.SetError(sheet, row, column);
    } else if (!value.empty()) {
      char* end = nullptr;
      const double v = std::strtod(value.c_str(), &end);
      if (*end)
        bad = true;
      else
        book.SetNumber(sheet, row, column, v);
    }
    ++column;
  };
  h.text = [&](const char* s, int n) {
    if (inValue) value.append(s, static_cast<std::size_t>(n));
  };
  if (!ParseXml(bytes, h, name, error)) return false;
  if (bad && error) *error = "the part " + name + " holds a damaged cell";
  return !bad;
}

}  // namespace

// Follows the package from its root relationships to the workbook part, then to that part's own
// relationships, the shared strings and the sheets. Any failure returns nullopt, so a caller never
// gets a partly read workbook.
std::optional<Workbook> Workbook::Read(const std::string& path, std::string* error) {
  int code = 0;
  Zip zip(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!zip) {
    if (error) *error = path + " is not a workbook package";
    return std::nullopt;
  }
  std::map<std::string, Relationship> top;
  if (!ReadRelationships(zip.get(), "_rels/.rels", "", top, error)) return std::nullopt;
  std::string workbookPart;
  for (const auto& [id, rel] : top)
    if (EndsWith(rel.type, "/officeDocument")) workbookPart = rel.target;
  if (workbookPart.empty()) {
    if (error) *error = path + " names no workbook";
    return std::nullopt;
  }
  const std::string folder = FolderOf(workbookPart);
  std::map<std::string, Relationship> rels;
  // The relationships of "xl/workbook.xml" are in "xl/_rels/workbook.xml.rels"; for a workbook
  // part at the root, the name starts with "_rels/".
  const std::string relsName = (folder.empty() ? "" : folder + "/") + "_rels/" +
                               workbookPart.substr(folder.empty() ? 0 : folder.size() + 1) + ".rels";
  if (!ReadRelationships(zip.get(), relsName, folder, rels, error)) return std::nullopt;

  std::string bytes;
  if (!ReadPart(zip.get(), workbookPart, bytes, error)) return std::nullopt;
  struct SheetRef {
    std::string name, id;
  };
  std::vector<SheetRef> refs;
  bool workbookRoot = false;
  Handlers h;
  h.start = [&](const std::string& e, const std::vector<Attribute>& attributes) {
    if (e == "workbook") workbookRoot = true;
    if (e != "sheet") return;
    SheetRef ref;
    if (const std::string* n = Find(attributes, "name")) ref.name = *n;
    // The sheet's id attribute is namespaced, so Find would miss it; the namespace is matched by
    // its ending.
    for (const Attribute& a : attributes)
      if (a.name == "id" && EndsWith(a.ns, "relationships")) ref.id = a.value;
    refs.push_back(std::move(ref));
  };
  if (!ParseXml(bytes, h, workbookPart, error)) return std::nullopt;
  if (!workbookRoot || refs.empty()) {
    if (error) *error = workbookPart + " lists no sheet";
    return std::nullopt;
  }

  std::vector<std::string> strings;
  // A workbook without shared strings is accepted; the list just stays empty, and a cell that
  // refers to it is then damaged.
  for (const auto& [id, rel] : rels)
    if (EndsWith(rel.type, "/sharedStrings") && !ReadSharedStrings(zip.get(), rel.target, strings, error))
      return std::nullopt;

  Workbook book;
  for (const SheetRef& ref : refs) {
    auto rel = rels.find(ref.id);
    if (rel == rels.end()) {
      if (error) *error = "the sheet \"" + ref.name + "\" has no part";
      return std::nullopt;
    }
    if (!EndsWith(rel->second.type, "/worksheet")) continue;  // chart sheets hold no cells
    // AddSheet also refuses a name already taken, ignoring ASCII case, so two such sheets fail the
    // whole read.
    const int index = book.AddSheet(ref.name);
    if (index < 0) {
      if (error) *error = "the sheet name \"" + ref.name + "\" is not valid";
      return std::nullopt;
    }
    if (!ReadSheet(zip.get(), rel->second.target, strings, book, index, error)) return std::nullopt;
  }
  if (book.SheetCount() == 0) {
    if (error) *error = path + " holds no worksheet";
    return std::nullopt;
  }
  return book;
}

}  // namespace sheetmill
