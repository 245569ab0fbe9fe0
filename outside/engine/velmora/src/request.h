// The request: the results handed over (one data source per database they
// name), the kind, named parameters, filters, sort, processor choice and the
// progress meter of the next call; Execute builds the rows of the kind.
//
// A new request opens nothing. Slot 10 reads the data object's formats and
// keeps it; databases are opened when a call needs their rows. Execute may be
// called any number of times, each time over everything added so far.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data_source.h"
#include "database.h"
#include "table.h"
#include "engine.h"

namespace velmora {

class Request : public com::ObjectRoot, public host::NoDispatch<IPrVelmoraRequest2> {
 public:
  using Interfaces = com::InterfaceTable<Request, IPrVelmoraRequest2, com::Via<IDispatch, IPrVelmoraRequest2>>;
  ~Request();

  HRESULT CreateDrillDownDataObject(IUnknown** dataObject) override;
  HRESULT AddDataObject(IUnknown* dataObject) override;
  HRESULT SetKind(LONG kind) override;
  HRESULT Execute(IUnknown** result) override;
  HRESULT GetColumnDataSource(IUnknown* column, IPrDataSource1** source) override;
  HRESULT GetDataSources(IPrDataSources** sources) override;
  HRESULT GetDataSourceCollection(IPrDataSourceCollection1** sources) override;
  HRESULT CreateParameter(IPrVelmoraParameter** parameter) override;
  HRESULT AddParameter(IPrVelmoraParameter* parameter) override;
  HRESULT AddSort(IUnknown* sorter) override;
  HRESULT AddFilters(IUnknown* filters) override;
  HRESULT SetProgress(LONG low, LONG high, LONG reserved, BSTR text, LONG step, IPrProgressMeter* meter) override;
  HRESULT AcceptsDataObject(IUnknown* dataObject, VARIANT_BOOL* accept) override;
  HRESULT SetNamedParameter(BSTR name, VARIANT value) override;
  HRESULT RemoveNamedParameter(BSTR name) override;
  HRESULT ReassociateModules(VARIANT names, VARIANT paths, VARIANT codeModes) override;
  HRESULT RenameThread(BSTR processName, BSTR threadName, BSTR threadUserDefined, BSTR newName) override;
  HRESULT SetProcessor(LONG processor) override;
  HRESULT RemoveDataObject(IUnknown* dataObject) override;

  // clang-format off
  VELMORA_PAD(7) VELMORA_PAD(8) VELMORA_PAD(11) VELMORA_PAD(13) VELMORA_PAD(14) VELMORA_PAD(15) VELMORA_PAD(16)
  VELMORA_PAD(18) VELMORA_PAD(19) VELMORA_PAD(20) VELMORA_PAD(21) VELMORA_PAD(23) VELMORA_PAD(25) VELMORA_PAD(29)
  VELMORA_PAD(30) VELMORA_PAD(31) VELMORA_PAD(32) VELMORA_PAD(33) VELMORA_PAD(35) VELMORA_PAD(37) VELMORA_PAD(38)
  VELMORA_PAD(39) VELMORA_PAD(40) VELMORA_PAD(41) VELMORA_PAD(42) VELMORA_PAD(43) VELMORA_PAD(44) VELMORA_PAD(45)
  VELMORA_PAD(48) VELMORA_PAD(49) VELMORA_PAD(50) VELMORA_PAD(51) VELMORA_PAD(55) VELMORA_PAD(57)
      // clang-format on

      private :
      // One handed-over data object and the data sources of the databases it names.
      struct Result {
    CComPtr<IUnknown> object;  // its identity (IUnknown)
    ResultFiles files;
    std::vector<CComPtr<com::Object<DataSource>>> sources;
    HRESULT status = S_OK;  // VELMORA_E_DATABASE when a database cannot be had
  };
  // Ends and releases the meter of slot 46 (after a slot 10 or 17).
  void EndMeter();
  std::vector<CComPtr<IPrDataSource1>> AllSources() const;

  std::vector<Result> results_;
  LONG kind_ = kKindProcesses;
  LONG processor_ = -2;  // none chosen: no processor columns, every processor counted
  ParameterSet parameters_;
  CComPtr<IUnknown> filters_;
  CComPtr<IUnknown> sorter_;
  CComPtr<IPrProgressMeter> meter_;
  LONG meter_low_ = 0, meter_high_ = 0;
  // The table of the last execute and what it was built from.
  std::uint64_t parameters_version_ = 0;
  std::shared_ptr<const Table> last_table_;
  LONG last_kind_ = -1, last_processor_ = -3;
  std::uint64_t last_parameters_ = 0;
  std::vector<std::shared_ptr<const Snapshot>> last_snapshots_;
};

}  // namespace velmora
