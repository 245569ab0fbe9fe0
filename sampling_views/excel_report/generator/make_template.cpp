// Makes the Excel report's built-in workbook template at build time: one
// empty worksheet, written by libxlsxwriter with fixed document properties,
// so the same sources always give the same bytes. The library embeds the
// output as its template resource; the report view writes it out as
// "template.xls" when none is there (readers tell the format by content).
//
// Usage: maltrove_make_template <output file>
#include <xlsxwriter.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
    return 2;
  }
  lxw_workbook* book = workbook_new(argv[1]);
  if (!book) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  // The date is fixed: it also stamps the package's entries.
  lxw_doc_properties properties{};
  properties.title = const_cast<char*>("Excel Report");
  properties.author = const_cast<char*>("Pelorin Performance Analyzer");
  properties.comments = const_cast<char*>("Workbook template of the sampling views' Excel report");
  properties.created = 946684800;  // 2000-01-01 00:00:00 UTC
  workbook_set_properties(book, &properties);
  if (!workbook_add_worksheet(book, nullptr)) {
    std::fprintf(stderr, "cannot add a worksheet\n");
    workbook_close(book);
    return 1;
  }
  const lxw_error error = workbook_close(book);
  if (error != LXW_NO_ERROR) {
    std::fprintf(stderr, "cannot write %s: %s\n", argv[1], lxw_strerror(error));
    return 1;
  }
  return 0;
}
