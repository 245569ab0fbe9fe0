// The engine data source of one sampling database: its name and database
// text (both the ".sdb" path), its identity number, its activity result (the
// result's own, or the engine's: file title and identity number), its lists
// and its statements. Opens nothing until asked.
#pragma once

#include <string>

#include "engine.h"

namespace velmora {

class DataSource : public com::ObjectRoot,
                   public host::NoDispatch<IPrDataSource1>,
                   public host::NoDispatch<IPrEngineLists> {
 public:
  using Interfaces =
      com::InterfaceTable<DataSource, IPrDataSource1, com::Via<IDispatch, IPrDataSource1>, IPrEngineLists>;

  void Init(const std::u16string& database, IUnknown* activity);
  const std::u16string& database() const { return database_; }
  ULONG identity() const { return identity_; }
  // The activity result of the columns counted from this data source.
  IUnknown* activity() const { return activity_.p; }

  // Gives the threads named so (process name, shown thread name and
  // user-defined text, compared without case) the new shown name, stored as
  // a bound value; *renamed becomes true when any row changed.
  HRESULT RenameThreads(std::u16string_view process, std::u16string_view thread, std::u16string_view user_defined,
                        std::u16string_view name, bool* renamed);

  // Stores `binary` (bound) as the chosen binary of the modules with that
  // name and folder (compared without case); *stored becomes true when any
  // row changed.
  HRESULT SetBinaryPath(std::u16string_view name, std::u16string_view folder, std::u16string_view binary, bool* stored);

  // IPrDataSource1 and IPrEngineLists (slot 7 of both).
  HRESULT OpenList(LONG number, IPrEngineList** list) override;
  HRESULT GetDatabaseText(BSTR* text) override;
  HRESULT GetName(BSTR* name) override;
  HRESULT GetActivityResult(IUnknown** result) override;
  HRESULT ExecuteSql(BSTR statement, IUnknown** rowset) override;
  HRESULT GetIdentity(ULONG* identity) override;
  // clang-format off
  VELMORA_PAD(10) VELMORA_PAD(11) VELMORA_PAD(12) VELMORA_PAD(13) VELMORA_PAD(14) VELMORA_PAD(15)
  VELMORA_PAD(16) VELMORA_PAD(18) VELMORA_PAD(19)
      // clang-format on

      private : std::u16string database_;
  ULONG identity_ = 0;
  CComPtr<IUnknown> activity_;
};

}  // namespace velmora
