// Test support: the server registered in a scratch registry with the host's
// data object class, data objects naming results, calls by slot number.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "com/ptr.h"
#include "com/runtime.h"
#include "host/standin.h"
#include "oleaut/safearray.h"
#include "os/clipboard.h"
#include "testkit/testkit.h"
#include "text_array.h"
#include "velmora/interfaces.h"

// Registers the server under test and two further libraries in a scratch home for the whole run,
// then gives tests short ways to make requests and fill data objects. A test takes a request from
// NewRequest, hands it a data object filled through DatabaseObject, PutTexts or PutText, and
// executes it. The environment's SetUp has to run first, because NewRequest creates the server by
// its class id.
extern "C" HRESULT DllRegisterServer();

namespace velmora_test {

class RegisteredServer : public ::testing::Environment {
 public:
  // The home comes before every registration, so that they land in the scratch registry.
  void SetUp() override {
    home_ = std::make_unique<testkit::ScratchHome>("velmora-test");
    ASSERT_FALSE(home_->path().empty());
    ASSERT_EQ(DllRegisterServer(), S_OK);
    for (const char* server : {"liboutside_rowset_columns.so", "liboutside_modulefileserver.so"}) {
      const std::string failure = testkit::RegisterServerLibrary(server);
      ASSERT_TRUE(failure.empty()) << failure;
    }
    ASSERT_EQ(host::RegisterDataObjectClass(), S_OK);
  }
  // Undoes SetUp in reverse: the class is revoked while the scratch home still stands.
  void TearDown() override {
    host::RevokeDataObjectClass();
    home_.reset();
  }

 private:
  std::unique_ptr<testkit::ScratchHome> home_;
};

inline CComPtr<IPrVelmoraRequest2> NewRequest() {
  CComPtr<IPrVelmoraRequest2> r;
  EXPECT_EQ(CoCreateInstance(CLSID_PrVelmoraRequest, nullptr, CLSCTX_ALL, IID_IPrVelmoraRequest2,
                             reinterpret_cast<void**>(&r.p)),
            S_OK);
  return r;
}

inline WORD Format(const char* name) { return static_cast<WORD>(RegisterClipboardFormat(name)); }
inline WORD ActivityFormat() { return Format("PrActivityResult"); }
inline WORD RawFormat() { return Format("Corvane Pelorin Sampling Raw Data"); }
inline WORD DatabaseFormat() { return Format("Corvane Pelorin Sampling DB Data"); }

inline void PutTexts(IPrDataObject* object, WORD format, const std::vector<std::u16string>& texts) {
  VARIANT v = TextArray(texts);
  EXPECT_EQ(object->PutData(format, v), S_OK);
  VariantClear(&v);
}

inline void PutText(IPrDataObject* object, WORD format, std::u16string_view text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = oleaut::AllocBstr(text);
  EXPECT_EQ(object->PutData(format, v), S_OK);
  VariantClear(&v);
}

// A host data object naming databases under format 2 (and an activity
// result under format 0 when one is given).
inline CComPtr<IPrDataObject> DatabaseObject(const std::vector<std::u16string>& databases,
                                             IUnknown* activity = nullptr) {
  CComPtr<IPrDataObject> object;
  EXPECT_EQ(host::CreateDataObject(&object.p), S_OK);
  if (activity) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    // Borrowed without AddRef, so v is not cleared afterwards: VariantClear would release a
    // reference that belongs to the caller.
    v.punkVal = activity;
    EXPECT_EQ(object->PutData(ActivityFormat(), v), S_OK);
  }
  PutTexts(object.p, DatabaseFormat(), databases);
  return object;
}

// Takes ownership of b: the text is copied out before the string is freed, so the caller must not
// use b again.
inline std::u16string Text(BSTR b) {
  std::u16string t(oleaut::BstrView(b));
  SysFreeString(b);
  return t;
}

inline std::u16string U16(const std::string& s) { return Utf8ToUtf16(s); }

// The callers reach the engine by vtable position: so do these tests.
template <class Fn, class I>
Fn Slot(I* object, int slot) {
  // The object's first word points to its function table. The slot counts from 0, and the caller
  // passes the object itself as the first argument.
  return reinterpret_cast<Fn>((*reinterpret_cast<void***>(object))[slot]);
}

}  // namespace velmora_test
