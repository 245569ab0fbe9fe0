// The consumer's data source, session and command.
#include "oledb/consumer.h"

#include <cstring>

#include "base/text.h"
#include "com/runtime.h"
#include "oleaut/bstr.h"
#include "oleaut/errorinfo.h"

namespace pelorin::oledb {

namespace {

// Drives a provider from connection to cell values: DataSource::Open finds it by ProgID and
// initialises it, Session::Open asks it for a session, and Command::Open runs a text there and
// passes the resulting rowset to Rows. Session and Command answer E_UNEXPECTED when the object
// they build on is not open, and each Open starts with Close, so an object can be opened again.
// Rows moves through a RowsetReader, and its getters decode the reader's buffer by column type,
// giving zero or empty text when there is no usable cell. DataSource, Session and Command keep a
// failure text in error_, which Close clears.
constexpr short kNoPrompt = 4;  // DBPROMPT_NOPROMPT

// Copies the bytes out instead of casting the pointer, because a cell lies in a plain byte buffer
// and a direct read would depend on its alignment. T must have the width of the column's type.
template <class T>
T Read(const void* at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

}  // namespace

std::string TakeErrorDescription() {
  CComPtr<IErrorInfo> info;
  // GetErrorInfo answers S_FALSE, a success code, when the thread has no error object, hence the
  // comparison with S_OK. The call also takes the object off the thread, so a second call for the
  // same failure finds nothing.
  if (GetErrorInfo(0, &info.p) != S_OK || !info) return {};
  BSTR text = nullptr;
  info->GetDescription(&text);
  std::string out = Utf16ToUtf8(oleaut::BstrView(text));
  SysFreeString(text);
  return out;
}

const std::vector<RowsetProperty>& ReadOnlyRowsetProperties() {
  // Built once and returned by reference, so callers may keep the reference. Command::Open turns
  // each pair into a boolean rowset property.
  static const std::vector<RowsetProperty> properties = {{kPropQuickRestart, true},
                                                         {kPropIRowsetChange, false},
                                                         {kPropCanFetchBackwards, true},
                                                         {kPropCanHoldRows, true},
                                                         {kPropCanScrollBackwards, true}};
  return properties;
}

HRESULT DataSource::Open(std::u16string_view provider, std::u16string_view location) {
  Close();
  // A string_view need not end in a null character, which CLSIDFromProgID needs, so the name is
  // copied first.
  const std::u16string name(provider);
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(name.c_str(), &clsid);
  if (FAILED(hr)) {
    error_ = "the provider " + Utf16ToUtf8(provider) + " is not registered";
    return hr;
  }
  // Held in a local until Initialize succeeds. An early return then leaves init_ empty, and Close
  // does not call Uninitialize on a provider that was never initialised.
  CComPtr<IDBInitialize> init;
  if (FAILED(hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDBInitialize,
                                   reinterpret_cast<void**>(&init.p)))) {
    error_ = "the provider cannot be created";
    return hr;
  }
  CComQIPtr<IDBProperties> properties(init.p);
  if (!properties) return E_NOINTERFACE;
  // The location and the no-prompt setting must be set before Initialize, as a data source may
  // refuse initialisation properties afterwards.
  DBPROP props[2] = {};
  props[0].dwPropertyID = DBPROP_INIT_DATASOURCE;
  props[0].vValue.vt = VT_BSTR;
  props[0].vValue.bstrVal = oleaut::AllocBstr(location);
  props[1].dwPropertyID = DBPROP_INIT_PROMPT;
  props[1].vValue.vt = VT_I2;
  props[1].vValue.iVal = kNoPrompt;
  DBPROPSET set{props, 2, DBPROPSET_DBINIT};
  // A failed string allocation skips the provider call and becomes E_OUTOFMEMORY. The BSTR still
  // belongs to this function, so it is freed on success and failure alike, and SysFreeString
  // accepts null.
  hr = props[0].vValue.bstrVal ? properties->SetProperties(1, &set) : E_OUTOFMEMORY;
  SysFreeString(props[0].vValue.bstrVal);
  if (FAILED(hr)) {
    error_ = TakeErrorDescription();
    return hr;
  }
  if (FAILED(hr = init->Initialize())) {
    error_ = TakeErrorDescription();
    return hr;
  }
  init_ = init;
  return S_OK;
}

void DataSource::Close() {
  // Uninitialize has to come before the reference is dropped, since init_ is the pointer it is
  // called through.
  if (init_) init_->Uninitialize();
  init_.Release();
  error_.clear();
}

HRESULT Session::Open(const DataSource& source) {
  Close();
  if (!source.IsOpen()) return E_UNEXPECTED;
  CComQIPtr<IDBCreateSession> creator(source.Interface());
  if (!creator) return E_NOINTERFACE;
  const HRESULT hr = creator->CreateSession(nullptr, IID_IOpenRowset, reinterpret_cast<IUnknown**>(&session_.p));
  if (FAILED(hr)) error_ = TakeErrorDescription();
  return hr;
}

void Session::Close() {
  session_.Release();
  error_.clear();
}

// The steps are ordered: text, optional prepare, rowset properties, then Execute, because the
// properties describe the rowset that Execute is about to make.
HRESULT Command::Open(const Session& session, std::u16string_view text, const std::vector<RowsetProperty>& properties) {
  Close();
  if (!session.Interface()) return E_UNEXPECTED;
  CComQIPtr<IDBCreateCommand> creator(session.Interface());
  if (!creator) return E_NOINTERFACE;
  CComPtr<ICommand> command;
  HRESULT hr = creator->CreateCommand(nullptr, IID_ICommand, reinterpret_cast<IUnknown**>(&command.p));
  // Call this straight after the failing call: the description belongs to the thread's current
  // error object, which a later COM call may replace.
  auto fail = [this](HRESULT why) {
    error_ = TakeErrorDescription();
    return why;
  };
  if (FAILED(hr)) return fail(hr);
  CComQIPtr<ICommandText> command_text(command.p);
  if (!command_text) return E_NOINTERFACE;
  const std::u16string owned(text);
  if (FAILED(hr = command_text->SetCommandText(DBGUID_DEFAULT, owned.c_str()))) return fail(hr);
  // Preparing is optional for a provider; one that offers it shows the
  // text's errors here.
  CComQIPtr<ICommandPrepare> prepare(command.p);
  if (prepare && FAILED(hr = prepare->Prepare(0))) return fail(hr);
  if (!properties.empty()) {
    std::vector<DBPROP> props(properties.size());
    for (std::size_t i = 0; i < properties.size(); ++i) {
      props[i].dwPropertyID = properties[i].id;
      props[i].vValue.vt = VT_BOOL;
      // An automation boolean is -1 for true, not 1, so the bool is mapped and not just assigned.
      props[i].vValue.boolVal = properties[i].value ? VARIANT_TRUE : VARIANT_FALSE;
    }
    DBPROPSET set{props.data(), static_cast<ULONG>(props.size()), DBPROPSET_ROWSET};
    CComQIPtr<ICommandProperties> command_properties(command.p);
    if (!command_properties) return E_NOINTERFACE;
    if (FAILED(hr = command_properties->SetProperties(1, &set))) return fail(hr);
  }
  CComPtr<IUnknown> rowset;
  if (FAILED(hr = command->Execute(nullptr, IID_IRowset, nullptr, nullptr, &rowset.p))) return fail(hr);
  // A statement that yields no rowset is still a success. Rows then stays closed from the Close at
  // the top.
  if (!rowset) return hr;
  const HRESULT opened = Rows::Open(rowset.p);
  // Execute's own code is returned when reading opens well, so a success code other than S_OK
  // still reaches the caller.
  return FAILED(opened) ? opened : hr;
}

void Command::Close() {
  Rows::Close();
  error_.clear();
}

HRESULT Rows::Open(IUnknown* rowset) {
  Close();
  return reader_.Open(rowset);
}

void Rows::Close() {
  reader_.Close();
  have_row_ = false;
}

// Positions on the first row and fetches it, so no MoveNext is needed before reading. have_row_ is
// cleared first, so a failed move leaves no old cell readable.
HRESULT Rows::MoveFirst() {
  have_row_ = false;
  if (!HasRowset()) return E_FAIL;
  HRESULT hr = reader_.Restart();
  if (FAILED(hr)) return hr;
  return MoveNext();
}

HRESULT Rows::MoveNext() {
  have_row_ = false;
  if (!HasRowset()) return E_FAIL;
  const HRESULT hr = reader_.Next();
  // DB_S_ENDOFROWSET is a success code too, so only S_OK may count as a row; SUCCEEDED would treat
  // the end as one more row.
  have_row_ = hr == S_OK;
  return hr;
}

// The bounds test must precede Status, which is given the column unchecked. A truncated or failed
// cell is not a usable cell here, yet IsNull does not call it null either, so the two are not
// opposites.
bool Rows::HasCell(std::size_t column) const {
  return have_row_ && column < reader_.Columns().size() && reader_.Status(column) == DBSTATUS_S_OK;
}

bool Rows::IsNull(std::size_t column) const {
  return !have_row_ || column >= reader_.Columns().size() || reader_.Status(column) == DBSTATUS_S_ISNULL;
}

std::int64_t Rows::GetInteger(std::size_t column) const {
  if (!HasCell(column)) return 0;
  const void* v = reader_.Value(column);
  switch (reader_.Columns()[column].type) {
    case DBTYPE_I1: return Read<std::int8_t>(v);
    case DBTYPE_UI1: return Read<std::uint8_t>(v);
    case DBTYPE_I2: return Read<std::int16_t>(v);
    case DBTYPE_UI2: return Read<std::uint16_t>(v);
    // Any nonzero stored value reads as -1, so a provider's 1 and -1 compare equal.
    case DBTYPE_BOOL: return Read<std::int16_t>(v) ? -1 : 0;
    case DBTYPE_I4: return Read<std::int32_t>(v);
    case DBTYPE_UI4: return Read<std::uint32_t>(v);
    case DBTYPE_I8: return Read<std::int64_t>(v);
    case DBTYPE_UI8: return static_cast<std::int64_t>(Read<std::uint64_t>(v));
    case DBTYPE_R4:
    case DBTYPE_R8:
    case DBTYPE_DATE: {
      const double d = GetDouble(column);
      // NaN is the one value unequal to itself. It is caught here because converting it to an
      // integer is undefined.
      if (!(d == d)) return 0;
      // The limits lie just inside the 64-bit range, which ends near 9.223e18, so the cast below
      // cannot overflow; 9.21e18 already gives INT64_MAX. Inside them the fraction is dropped: 2.9
      // gives 2 and -2.9 gives -2.
      if (d >= 9.2e18) return INT64_MAX;
      if (d <= -9.2e18) return INT64_MIN;
      return static_cast<std::int64_t>(d);
    }
    default: return 0;
  }
}

// Integer types are passed to GetInteger, which in turn passes R4, R8 and DATE here. The two lists
// must stay disjoint, or the functions would call each other without end.
double Rows::GetDouble(std::size_t column) const {
  if (!HasCell(column)) return 0.0;
  const void* v = reader_.Value(column);
  switch (reader_.Columns()[column].type) {
    case DBTYPE_R4: return Read<float>(v);
    case DBTYPE_R8:
    case DBTYPE_DATE: return Read<double>(v);
    case DBTYPE_I1:
    case DBTYPE_UI1:
    case DBTYPE_I2:
    case DBTYPE_UI2:
    case DBTYPE_BOOL:
    case DBTYPE_I4:
    case DBTYPE_UI4:
    case DBTYPE_I8:
    case DBTYPE_UI8: return static_cast<double>(GetInteger(column));
    default: return 0.0;
  }
}

// Only text columns give characters; a number column gives an empty string, not its digits. STR
// bytes are read as UTF-8.
std::u16string Rows::GetText(std::size_t column) const {
  if (!HasCell(column)) return {};
  switch (reader_.Columns()[column].type) {
    case DBTYPE_WSTR:
    case DBTYPE_BSTR: return std::u16string(reader_.Wide(column));
    case DBTYPE_STR: return Utf8ToUtf16(reader_.Narrow(column));
    default: return {};
  }
}

}  // namespace pelorin::oledb
