// Framework payloads and their packing into host data objects: the payload
// root SFObject, the framework information SFInfo with its owned create
// context, the framework's registered clipboard formats, and the functions
// that put an SFInfo into a data object (inside the add-in's sampling object,
// which owns it from then on) and lend it back.
//
// Packing replaces: a data object that already carries framework information
// keeps one entry, holding the new info (the old one is deleted by the
// sampling object). Failure leaves the info with the caller.
#pragma once

#include "base/guid.h"
#include "classlib/cstring.h"
#include "host/interfaces.h"

class SFDataSource;
class SFTheme;
class COleDataObject;

class SFObject {
 public:
  SFObject() = default;
  SFObject(const SFObject&) = default;
  SFObject& operator=(const SFObject&) = default;
  virtual ~SFObject() = default;
};

// How the framework is to open a data object.
class SFCreateContext {
 public:
  SFCreateContext() = default;
  SFCreateContext(int themeIndex, int presentationIndex, bool searchLive, bool createOnTheme, bool anySourceOfFactory,
                  SFTheme* theme);
  // The presentation index with -1 read as 0.
  int PresentationIndex() const { return m_nPresentationIndex == -1 ? 0 : m_nPresentationIndex; }

  int m_nThemeIndex = 0;
  SFTheme* m_pTheme = nullptr;  // a live theme to use, or none
  int m_nPresentationIndex = 0;
  bool m_bSearchLive = true;           // reuse a live presentation of that theme and index
  bool m_bCreateOnTheme = true;        // else make only a new presentation on m_pTheme
  bool m_bAnySourceOfFactory = false;  // accept any running data source of the same factory
};

class SFInfo : public SFObject {
 public:
  explicit SFInfo(const GUID* factoryId);
  SFInfo(const SFInfo& other);
  SFInfo& operator=(const SFInfo& other);
  ~SFInfo() override;

  // Takes the context (deleting the one held before).
  void SetCreateContext(SFCreateContext* context);
  SFCreateContext* GetCreateContext() const { return m_pCreateContext; }

  // Look-ups through the factory of m_FactoryID; 0 when there is no such
  // factory, and a negative answer becomes 0.
  int GetThemeIDByName(CString& name);
  int GetPresentationIDByName(int theme, CString& name);
  int GetPresentationIDByName(CString& theme, CString& name);

  GUID m_FactoryID{};
  SFDataSource* m_pDataSource = nullptr;
  SFTheme* m_pTheme = nullptr;
  CString m_strKey;                             // the data-source key a running data source is found by
  SFCreateContext* m_pCreateContext = nullptr;  // owned
};

// The four registered clipboard formats of the framework.
inline constexpr const char* kBrevikFormatNames[] = {"Corvane Pelorin BREVIK Internal Data", "FileName", "FileNameW",
                                                     "Rich Text Format"};

class BrevikCFFormat {
 public:
  static constexpr int kCount = 4;
  // The table, registering the names in order on first use; never freed.
  static BrevikCFFormat* Instance();
  static BrevikCFFormat* m_pInstance;
  BrevikCFFormat(const BrevikCFFormat&) = default;
  BrevikCFFormat& operator=(const BrevikCFFormat&) = default;
  virtual ~BrevikCFFormat() = default;
  // The format word at index 0-3, 0 for any other index.
  WORD GetFormat(int index) const { return index >= 0 && index < kCount ? m_formats[index] : 0; }
  WORD operator[](int index) const { return GetFormat(index); }

 private:
  BrevikCFFormat();
  WORD m_formats[kCount]{};
};

// Any payload under any format, the same way: a data object that already
// holds one entry under the format hands the payload to that sampling object;
// one with none gets a new sampling object; the reader lends the payload of
// exactly one entry.
bool PackPayload2IDO(IPrDataObject* dataObject, WORD format, SFObject* payload);
SFObject* GetPayloadFromIDO(IPrDataObject* dataObject, WORD format);
bool PackBREVIKInfo2IDO(IPrDataObject* dataObject, SFInfo* info);
SFInfo* GetBREVIKInfoFromIDO(IPrDataObject* dataObject);
CString GetOleFileNameFromIDO(COleDataObject* dataObject);
