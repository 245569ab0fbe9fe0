// Filtering and sorting table rows.
#include "view.h"

#include <algorithm>

#include "base/text.h"

namespace velmora {
namespace {

// Narrows and reorders a vector of row ids against a built table, which stays untouched.
// ApplyFilters first turns every host item into an Item and only then erases ids, so a bad item
// leaves the order as it was. Holds tests one row against one Item. ApplySort likewise resolves
// all keys to column positions before it sorts. Both return S_OK at once for a null host object.
enum class Op { Eq, Ne, Lt, Le, Gt, Ge, Contains };

bool ParseOp(std::u16string_view t, Op* op) {
  static const std::pair<std::u16string_view, Op> kOps[] = {{u"=", Op::Eq},
                                                            {u"<>", Op::Ne},
                                                            {u"<", Op::Lt},
                                                            {u"<=", Op::Le},
                                                            {u">", Op::Gt},
                                                            {u">=", Op::Ge},
                                                            {u"contains", Op::Contains}};
  // Compares the whole text, so "<=" is not taken for the "<" listed before it. On no match *op
  // stays as it was.
  for (const auto& [text, value] : kOps)
    if (EqualsNoCase(t, text)) {
      *op = value;
      return true;
    }
  return false;
}

// One host item resolved against the table. Only number or text is filled, by the type of the
// column, and Holds reads the one that fits.
struct Item {
  int column = -1;
  Op op = Op::Eq;
  bool negated = false;
  double number = 0;
  std::u16string text;  // folded for texts
};

// Reduces both sides to a three-way cmp, then maps it by operator. A cell of 7 under "> 6" gives
// cmp 1 and true; a negated item flips that in the last line.
bool Holds(const Table& t, const Item& item, size_t row) {
  const TableColumn& c = t.columns[static_cast<size_t>(item.column)];
  // Decided before the operator is looked at, so a null cell fails "<>" as well.
  if (c.null[row]) return item.negated;
  int cmp = 0;
  bool result = false;
  if (c.type == DBTYPE_WSTR) {
    const std::u16string cell = AsciiLower(t.Text(c.ints[row]));
    if (item.op == Op::Contains) {
      result = cell.find(item.text) != std::u16string::npos;
      return result != item.negated;
    }
    cmp = cell < item.text ? -1 : item.text < cell ? 1 : 0;
  } else {
    const double v = t.Number(c, row);
    cmp = v < item.number ? -1 : item.number < v ? 1 : 0;
  }
  switch (item.op) {
    case Op::Eq: result = cmp == 0; break;
    case Op::Ne: result = cmp != 0; break;
    case Op::Lt: result = cmp < 0; break;
    case Op::Le: result = cmp <= 0; break;
    case Op::Gt: result = cmp > 0; break;
    case Op::Ge: result = cmp >= 0; break;
    case Op::Contains: result = false; break;
  }
  return result != item.negated;
}

}  // namespace

HRESULT ApplyFilters(IPrFilters* filters, const Table& t, std::vector<std::uint32_t>* order) {
  const Table* table = &t;
  if (!filters) return S_OK;
  LONG count = 0;
  if (HRESULT hr = filters->Count(&count); FAILED(hr)) return hr;
  std::vector<Item> items;
  for (LONG i = 0; i < count; ++i) {
    BSTR column = nullptr, op = nullptr;
    VARIANT value;
    VariantInit(&value);
    VARIANT_BOOL negated = VARIANT_FALSE;
    HRESULT hr = filters->Item(i, &column, &op, &value, &negated);
    Item item;
    if (SUCCEEDED(hr)) {
      item.column = table->Find(oleaut::BstrView(column));
      item.negated = negated != VARIANT_FALSE;
      if (item.column < 0 || !ParseOp(oleaut::BstrView(op), &item.op)) hr = E_INVALIDARG;
    }
    if (SUCCEEDED(hr)) {
      const bool text = table->columns[static_cast<size_t>(item.column)].type == DBTYPE_WSTR;
      if (item.op == Op::Contains && !text) hr = E_INVALIDARG;
      VARIANT converted;
      VariantInit(&converted);
      // Converting to the column's type lets a host give a number as text: "12" for a number
      // column becomes 12.0.
      if (SUCCEEDED(hr)) hr = VariantChangeType(&converted, &value, 0, text ? VT_BSTR : VT_R8);
      if (SUCCEEDED(hr)) {
        if (text)
          item.text = AsciiLower(oleaut::BstrView(converted.bstrVal));
        else
          item.number = converted.dblVal;
      } else {
        hr = E_INVALIDARG;
      }
      VariantClear(&converted);
    }
    // Released before the error return, so a failing item leaks nothing.
    SysFreeString(column);
    SysFreeString(op);
    VariantClear(&value);
    if (FAILED(hr)) return hr;
    items.push_back(std::move(item));
  }
  // With no items nothing is erased. The surviving ids keep their relative order.
  std::erase_if(*order, [&](std::uint32_t row) {
    for (const Item& item : items)
      if (!Holds(*table, item, row)) return true;
    return false;
  });
  return S_OK;
}

HRESULT ApplySort(IPrSorter* sorter, const Table& t, std::vector<std::uint32_t>* order) {
  const Table* table = &t;
  if (!sorter) return S_OK;
  LONG count = 0;
  if (HRESULT hr = sorter->KeyCount(&count); FAILED(hr)) return hr;
  std::vector<std::pair<int, bool>> keys;
  for (LONG i = 0; i < count; ++i) {
    BSTR column = nullptr;
    VARIANT_BOOL descending = VARIANT_FALSE;
    HRESULT hr = sorter->Key(i, &column, &descending);
    const int at = SUCCEEDED(hr) ? table->Find(oleaut::BstrView(column)) : -1;
    SysFreeString(column);
    if (FAILED(hr)) return hr;
    if (at < 0) return E_INVALIDARG;
    keys.emplace_back(at, descending != VARIANT_FALSE);
  }
  // A null counts as less than a value, so it comes first ascending and last descending; two nulls
  // go on to the next key.
  std::stable_sort(order->begin(), order->end(), [&](std::uint32_t a, std::uint32_t b) {
    for (const auto& [column, descending] : keys) {
      const TableColumn& c = t.columns[static_cast<size_t>(column)];
      int cmp = 0;
      if (c.null[a] != c.null[b])
        cmp = c.null[a] ? -1 : 1;
      else if (c.type == DBTYPE_WSTR)
        cmp = CompareNoCase(t.Text(c.ints[a]), t.Text(c.ints[b]));
      else
        cmp = t.Number(c, a) < t.Number(c, b) ? -1 : t.Number(c, b) < t.Number(c, a) ? 1 : 0;
      // Descending asks for cmp > 0 instead of negating the ascending answer. Equal rows must
      // compare false both ways, or the ordering std::stable_sort relies on breaks.
      if (cmp != 0) return descending ? cmp > 0 : cmp < 0;
    }
    return false;
  });
  return S_OK;
}

}  // namespace velmora
