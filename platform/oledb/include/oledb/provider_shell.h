// The shell every provider of the tree builds its data source, session and
// command objects from: the declared property tables, making a child object
// that holds its parent, the parent answered back, the data source's
// initialisation properties, and a command's text.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <variant>

#include "com/object.h"
#include "oledb/provider.h"

namespace pelorin::oledb {

inline constexpr HRESULT DB_E_NOAGGREGATION = static_cast<HRESULT>(0x80040E22u);  // NOLINT
inline constexpr HRESULT DB_E_CANTCANCEL = static_cast<HRESULT>(0x80040E15u);     // NOLINT

// A property's default in a provider's table: a boolean, a number (stored
// by the property's type), a text, or a null interface pointer.
struct NullUnknown {};
inline constexpr NullUnknown kNullUnknown{};
using PropertyDefault = std::variant<bool, int, const char16_t*, NullUnknown>;

struct PropertyRow {
  GUID set;
  DBPROPID id;
  VARTYPE vt;
  DBPROPFLAGS flags;
  const char16_t* description;
  PropertyDefault value;
};

// A store declaring the rows of the wanted sets: set by set in the order
// asked, each set's rows in table order.
PropertyStore DeclareProperties(std::span<const PropertyRow> rows, std::initializer_list<GUID> wanted);

// SetProperties of a data source: initialisation properties are taken before
// Initialize only.
HRESULT SetDataSourceProperties(PropertyStore& properties, bool initialized, ULONG set_count, DBPROPSET sets[]);

// The checks opening every Create call: an out pointer (cleared), and no
// aggregation.
HRESULT BeginCreate(IUnknown* outer, IUnknown** out);

// Makes a T, lets `attach` hand it what it holds, and answers riid.
template <class T, class Attach>
HRESULT MakeChild(REFIID riid, IUnknown** out, Attach&& attach) {
  com::Object<T>* made = nullptr;
  HRESULT hr = com::Object<T>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  made->AddRef();
  attach(*made);
  hr = made->QueryInterface(riid, reinterpret_cast<void**>(out));
  made->Release();
  return hr;
}

// GetDataSource and GetDBSession: the parent an object holds, as riid.
HRESULT AnswerParent(IUnknown* parent, REFIID riid, IUnknown** out);

// A command's text in the default dialect.
class CommandText {
 public:
  // DB_E_DIALECTNOTSUPPORTED for any other dialect; a null or empty text
  // clears the command.
  HRESULT Set(REFGUID dialect, LPCOLESTR text);
  // A copy for the caller (task memory); DB_E_NOCOMMAND without text.
  HRESULT Get(GUID* dialect, LPOLESTR* text) const;
  bool IsEmpty() const { return !have_text_; }
  const std::u16string& Text() const { return text_; }

 private:
  std::u16string text_;
  bool have_text_ = false;
};

}  // namespace pelorin::oledb
