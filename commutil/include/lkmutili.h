// The communications utility library, lkmutili.dll: strings and buffers, the table-driven settings
// store, date and path helpers, on-demand system library bindings, the modem database reader, context
// help and the database-tool loader.
//
// Classes are exported by name with GCC's mangling; plain routines are __stdcall with undecorated
// names, most of them by ordinal only (see LKMUTILI.def).
#pragma once

#include <windows.h>
#include <objidl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <winspool.h>

#ifdef LKMUTILI_BUILD
#define LKMUTILI_CLASS __declspec(dllexport)
#else
#define LKMUTILI_CLASS __declspec(dllimport)
#endif

// ---------------------------------------------------------------------------------------------
// Byte strings

class LKMUTILI_CLASS DString {
public:
    DString();
    DString(const DString& other);
    DString(const char* text);
    DString(const char* text, int count);
    DString(char c, int count);
    ~DString();

    const DString& operator=(const DString& other);
    const DString& operator=(const char* text);
    const DString& operator=(char c);
    const DString& operator+=(const DString& other);
    const DString& operator+=(const char* text);
    const DString& operator+=(char c);

    int GetLength() const;
    int GetAllocLength() const;
    int IsEmpty() const;
    operator const char*() const;
    char GetAt(int index) const;
    char operator[](int index) const;
    void SetAt(int index, char c);
    void Empty();

    int Compare(const char* other) const;
    int Collate(const char* other) const;
    int CompareNoCase(const char* other) const;

    void MakeUpper();
    void MakeLower();
    void MakeReverse();

    DString Left(int count) const;
    DString Right(int count) const;
    DString Mid(int first, int count) const;
    DString Mid(int first) const;
    DString SpanIncluding(const char* set) const;
    DString SpanExcluding(const char* set) const;

    int Find(char c) const;
    int Find(const char* pattern) const;
    int ReverseFind(char c) const;
    int FindOneOf(const char* set) const;

    void TrimRight();
    void TrimLeft();

    char* GetBuffer(int minLength);
    void ReleaseBuffer(int newLength = -1);
    char* GetBufferSetLength(int newLength);

    int LoadStringA(HINSTANCE module, unsigned int id);

protected:
    void Init();
    void AllocBuffer(int length);
    void AllocCopy(DString& dest, int copyLength, int copyIndex, int extraLength) const;
    void AssignCopy(int length, const char* source);
    void ConcatCopy(int length1, const char* source1, int length2, const char* source2);
    void ConcatInPlace(int length, const char* source);
    static void SafeDelete(char* text);
    static int SafeStrlen(const char* text);

private:
    char* m_text;
    int m_length;
    int m_allocLength;
};

LKMUTILI_CLASS DString operator+(const DString& a, const DString& b);
LKMUTILI_CLASS DString operator+(const DString& a, const char* b);
LKMUTILI_CLASS DString operator+(const char* a, const DString& b);
LKMUTILI_CLASS DString operator+(const DString& a, char b);
LKMUTILI_CLASS DString operator+(char a, const DString& b);

LKMUTILI_CLASS int operator==(const DString& a, const DString& b);
LKMUTILI_CLASS int operator==(const DString& a, const char* b);
LKMUTILI_CLASS int operator==(const char* a, const DString& b);
LKMUTILI_CLASS int operator!=(const DString& a, const DString& b);
LKMUTILI_CLASS int operator!=(const DString& a, const char* b);
LKMUTILI_CLASS int operator!=(const char* a, const DString& b);
LKMUTILI_CLASS int operator<(const DString& a, const DString& b);
LKMUTILI_CLASS int operator<(const DString& a, const char* b);
LKMUTILI_CLASS int operator<(const char* a, const DString& b);
LKMUTILI_CLASS int operator<=(const DString& a, const DString& b);
LKMUTILI_CLASS int operator<=(const DString& a, const char* b);
LKMUTILI_CLASS int operator<=(const char* a, const DString& b);
LKMUTILI_CLASS int operator>(const DString& a, const DString& b);
LKMUTILI_CLASS int operator>(const DString& a, const char* b);
LKMUTILI_CLASS int operator>(const char* a, const DString& b);
LKMUTILI_CLASS int operator>=(const DString& a, const DString& b);
LKMUTILI_CLASS int operator>=(const DString& a, const char* b);
LKMUTILI_CLASS int operator>=(const char* a, const DString& b);

// A string resource, with per-country variants resolved; at most 254 characters.
class LKMUTILI_CLASS DGetString {
public:
    DGetString(unsigned int id, HINSTANCE module);
    ~DGetString();
    DGetString(const DGetString&) = delete;
    DGetString& operator=(const DGetString&) = delete;

    operator const char*() const;
    operator char*();

private:
    char* m_text;
    unsigned long m_length;
};

// An owned, zero-filled byte block; null exactly when empty.
class LKMUTILI_CLASS DBuffer {
public:
    DBuffer(int length = 0);
    ~DBuffer();
    // Two owners of one block would free it twice.
    DBuffer(const DBuffer&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* object);

    static char* New(int length);
    static char* ReNew(char* old, int oldLength, int newLength);
    static void Delete(char* block);

    void SetLength(int length);
    int GetLength() const;
    char* GetPointer() const;
    operator char*() const;
    char* Detach();
    void operator=(const DBuffer& other);

private:
    char* m_pointer;
    int m_length;
};

// A truth value kept in 16 bits.
class LKMUTILI_CLASS DUBool {
public:
    DUBool();
    ~DUBool();
    operator int() const;
    const DUBool& operator=(int value);
    const DUBool& operator=(const DUBool& other);

private:
    short m_value;
};

// Holds a critical section for the lifetime of the object.
class LKMUTILI_CLASS IniapiCritical {
public:
    explicit IniapiCritical(CRITICAL_SECTION* section);
    ~IniapiCritical();
    IniapiCritical(const IniapiCritical&) = delete;
    IniapiCritical& operator=(const IniapiCritical&) = delete;

private:
    CRITICAL_SECTION* m_section;
};

// ---------------------------------------------------------------------------------------------
// Modem database reader ("zrcmodem.dat"). Getters set their output to a not-found value first:
// empty text, 0xFF, 0xFFFF or 0xFFFFFFFF.

class LKMUTILI_CLASS CModemDatabase {
public:
    CModemDatabase();
    ~CModemDatabase();
    CModemDatabase(const CModemDatabase&) = delete;
    CModemDatabase& operator=(const CModemDatabase&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* object);

    int Open();
    int Close();

    int EnumVendorsInit(WORD vendorList);
    int EnumVendors(char* name, int size, WORD* vendor);
    int EnumVendorsEnd();
    int EnumModemsInit(WORD vendor);
    int EnumModems(char* name, int size, WORD* modem);
    int EnumModemsEnd();

    int GetVendorPropString(WORD vendor, WORD property, char* text, int size);
    int GetModemPropString(WORD modem, WORD property, char* text, int size);
    int GetModemPropByte(WORD modem, WORD property, BYTE* value);
    int GetModemPropWord(WORD modem, WORD property, WORD* value);
    int GetFaxPropString(WORD fax, WORD property, char* text, int size);
    int GetFaxPropByte(WORD fax, WORD property, BYTE* value);
    int GetFaxPropDWord(WORD fax, WORD property, DWORD* value);
    int GetDataPropString(WORD data, WORD property, char* text, int size);
    int GetDataPropByte(WORD data, WORD property, BYTE* value);
    int GetDataPropDWord(WORD data, WORD property, DWORD* value);
    int GetVoicePropString(WORD voice, WORD property, char* text, int size);
    int GetVoicePropByte(WORD voice, WORD property, BYTE* value);
    int GetVoicePropWord(WORD voice, WORD property, WORD* value);
    int GetVoicePropDWord(WORD voice, WORD property, DWORD* value);

    int MatchModemTag(const char* tag, WORD* modem, WORD vendorList);
    int MatchHardwareID(const char* id, WORD* modem, WORD vendorList);
    int GetFaxClassSupport(WORD modem, DWORD* classes);

private:
    int SkipToVendorRec(WORD record);
    int SkipToModemRec(WORD record);
    int SkipToFaxRec(WORD record);
    int SkipToDataRec(WORD record);
    int SkipToVoiceRec(WORD record);
    int SkipToVendorProp(WORD record, WORD property);
    int SkipToModemProp(WORD record, WORD property);
    int SkipToFaxProp(WORD record, WORD property);
    int SkipToDataProp(WORD record, WORD property);
    int SkipToVoiceProp(WORD record, WORD property);
    int SkipField(int type);
    int ReadText(int section, WORD record, WORD property, char* text, int size);

    void* m_image;  // the whole file, checked on every read
    const BYTE* m_address;
    HANDLE m_file;
    const BYTE* m_start;
    const BYTE* m_sections[6];
    WORD* m_vendors;
    WORD m_vendorPosition;
    WORD m_vendorCount;
    WORD* m_modems;
    WORD m_modemPosition;
    WORD m_modemCount;
};

// ---------------------------------------------------------------------------------------------
// File search. Every failure is 1 (no entry); the accessors then give null.

class LKMUTILI_CLASS DFileFind {
public:
    DFileFind();
    explicit DFileFind(const char* pattern);
    ~DFileFind();
    DFileFind(const DFileFind&) = delete;
    DFileFind& operator=(const DFileFind&) = delete;

    int SetSearch(const char* pattern);
    int FindFirst();
    int FindNext();
    const char* GetFilename();
    // The alternate (8.3) name field, and the full name field: callers rely on these two
    // names being the other way round.
    const char* GetLongFilename();
    const char* GetShortFilename();
    const char* GetFullname();

private:
    void CloseSearch();
    int SkipDotEntries();

    BOOL m_started;
    BOOL m_current;
    char* m_pattern;
    char* m_directory;
    char* m_fullName;
    WIN32_FIND_DATAA m_findData;
    HANDLE m_find;
};

// ---------------------------------------------------------------------------------------------
// Settings store

enum : WORD {
    DU_LOCALMACHINE = 1,
    DU_CURRENTUSER = 2,
    DU_USERS = 4,
    DU_INIFILE = 16,
    DU_INIFILE2 = 32,
};

struct DUREGENUM {
    BYTE reserved[6];
    HKEY key;
    DWORD valueCount;
    DWORD maxNameLength;
    DWORD maxDataLength;
    DWORD nextIndex;
};

struct DUREGSUBKEYENUM {
    HKEY key;
    DWORD nextIndex;
    BYTE reserved[24];
    FILETIME lastWriteTime;
};

#ifdef __cplusplus
extern "C" {
#endif

// C-string helpers
char* __stdcall duStrCopy(char* dest, const char* src, int size);
char* __stdcall duStrAppend(char* dest, const char* src, int size);
char* __stdcall duStrFind(const char* text, int c);
char* __stdcall duStrReverseFind(const char* text, int c);
char* __stdcall duStrFindString(const char* text, const char* pattern);
char* __stdcall duStrToken(char* text, const char* delimiters);
int __stdcall duStrSpanExcluding(const char* text, const char* set);
char* __stdcall duStrMakeLower(char* text);
char* __stdcall duStrMakeUpper(char* text);
int __stdcall duStrCompareN(const char* a, const char* b, int n);
int __stdcall duStrCompareNoCaseN(const char* a, const char* b, int n);
DWORD* __stdcall duFindDWord(DWORD* array, DWORD value, int count);

// Dates and times. Optional outputs may be null.
void __stdcall duGetLocalDate(WORD* year, WORD* month, WORD* day, WORD* dayOfWeek);
void __stdcall duGetLocalTime(WORD* hour, WORD* minute, WORD* second, WORD* milliseconds);
void __stdcall duGetLocalDateTime(WORD* year, WORD* month, WORD* day, WORD* dayOfWeek, WORD* hour,
                                  WORD* minute, WORD* second, WORD* milliseconds);
WORD __stdcall duPackDosDate(WORD year, WORD month, WORD day);
WORD __stdcall duUnpackDosDate(WORD dosDate, WORD* year, WORD* month, WORD* day);
WORD __stdcall duGetDosDate();
WORD __stdcall duPackDosTime(WORD hour, WORD minute, WORD second);
WORD __stdcall duUnpackDosTime(WORD dosTime, WORD* hour, WORD* minute, WORD* second);
WORD __stdcall duGetDosTime();
void __stdcall duGetDosDateTime(WORD* dosDate, WORD* dosTime);
void __stdcall duAddSecondsToDateTime(WORD* year, WORD* month, WORD* day, WORD* hour, WORD* minute,
                                      WORD* second, DWORD seconds);
void __stdcall duAddSecondsToDosDateTime(WORD* dosDate, WORD* dosTime, DWORD seconds);

// Shell, spooler, common-dialog and version libraries bound on demand; each wrapper returns the
// system function's failure value when its library or entry point is missing.
void __stdcall duShellUnload();
BOOL __stdcall duShellLoad();
void __stdcall duSpoolUnload();
BOOL __stdcall duSpoolLoad();
void __stdcall duCommDlgUnload();
BOOL __stdcall duCommDlgLoad();
void __stdcall duVersionUnload();
BOOL __stdcall duVersionLoad();
HINSTANCE __stdcall duShellExecute(HWND window, LPCSTR operation, LPCSTR file, LPCSTR parameters,
                                   LPCSTR directory, INT show);
UINT __stdcall duDragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size);
void __stdcall duDragAcceptFiles(HWND window, BOOL accept);
void __stdcall duDragFinish(HDROP drop);
HICON __stdcall duExtractIcon(HINSTANCE instance, LPCSTR file, UINT index);
HINSTANCE __stdcall duFindExecutable(LPCSTR file, LPCSTR directory, LPSTR result);
BOOL __stdcall duOpenPrinter(LPSTR name, LPHANDLE printer, LPPRINTER_DEFAULTSA defaults);
LONG __stdcall duDocumentProperties(HWND window, HANDLE printer, LPSTR device, PDEVMODEA output,
                                    PDEVMODEA input, DWORD mode);
BOOL __stdcall duClosePrinter(HANDLE printer);
HWND __stdcall duFindText(LPFINDREPLACEA record);
HWND __stdcall duReplaceText(LPFINDREPLACEA record);
BOOL __stdcall duChooseColor(LPCHOOSECOLORA record);
DWORD __stdcall duCommDlgExtendedError();
short __stdcall duGetFileTitle(LPCSTR file, LPSTR title, WORD size);
BOOL __stdcall duPrintDlg(LPPRINTDLGA record);
BOOL __stdcall duGetOpenFileName(LPOPENFILENAMEA record);
BOOL __stdcall duGetSaveFileName(LPOPENFILENAMEA record);
BOOL __stdcall duGetFileVersionInfo(LPCSTR file, DWORD handle, DWORD size, LPVOID buffer);
DWORD __stdcall duGetFileVersionInfoSize(LPCSTR file, LPDWORD handle);
BOOL __stdcall duVerQueryValue(LPCVOID block, LPCSTR subBlock, LPVOID* pointer, PUINT length);

// Context help for dialogs (WM_HELP and WM_CONTEXTMENU), and the database tools, which answer -1
// when the outside tool library or its entry point is missing.
BOOL CALLBACK HelpEnumChildWindowProcCPP(HWND child, LPARAM list);
long __stdcall DefOnCommandHelp(HWND dialog, UINT wParam, LPARAM lParam, const char* helpFile, DWORD* idMap);
long __stdcall DefOnCommandContextMenu(HWND dialog, UINT wParam, LPARAM lParam, const char* helpFile,
                                       DWORD* idMap);
DWORD __stdcall duCheckDatabase(DWORD argument);
DWORD __stdcall duOptimizeDatabase(DWORD argument);
DWORD __stdcall duRebuildDatabase(DWORD argument);

// Paths, folders, drawing, streams and the running Windows version
int __stdcall duGetDiskPathName(const char* path, char* buffer, int size);
int __stdcall duGetDiskFileName(const char* path, char* buffer, int size);
int __stdcall duPickDirectory(HWND owner, const char* startFolder, const char* title, DWORD extraFlags,
                              char* result);
void __stdcall duDrawTransparentBitmap(HDC dest, HBITMAP bitmap, int x, int y, COLORREF key, BOOL merge);
HRESULT __stdcall FileIStreamCreateFromFile(const char* file, long, long, IStream** stream);
int __stdcall duIsWindows3();
int __stdcall duIsChicago16();
int __stdcall duIsNT16();
int __stdcall duIsChicago32();
int __stdcall duIsWin32s();
int __stdcall duIsNT32();

// Registration
BOOL __stdcall duRegisterIniResource(HINSTANCE module, WORD table);
void __stdcall duRegisterDefaultDLL(HINSTANCE module);
BOOL __stdcall duFreeIniResource(WORD table);
BOOL __stdcall duFreeAllIniResources();

// Typed access
BOOL __stdcall duGetBinary(void* out, WORD selector, WORD table, WORD item, WORD length);
BOOL __stdcall duPutBinary(WORD selector, WORD table, WORD item, const void* data, WORD length);
BOOL __stdcall duGetBinaryCat(void* out, WORD selector, WORD table, WORD item, WORD length, const char* cat,
                              const char* suffix);
BOOL __stdcall duPutBinaryCat(WORD selector, WORD table, WORD item, const void* data, WORD length,
                              const char* cat, const char* suffix);
BOOL __stdcall duGetString(DString& out, WORD selector, WORD table, WORD item);
BOOL __stdcall duPutString(WORD selector, WORD table, WORD item, const DString& value);
BOOL __stdcall duGetStringCat(DString& out, WORD selector, WORD table, WORD item, const char* cat,
                              const char* suffix);
BOOL __stdcall duPutStringCat(WORD selector, WORD table, WORD item, const DString& value, const char* cat,
                              const char* suffix);
BOOL __stdcall duGetPath(DString& out, WORD selector, WORD table, WORD item);
BOOL __stdcall duPutPath(WORD selector, WORD table, WORD item, const DString& value);
BOOL __stdcall duGetPathCat(DString& out, WORD selector, WORD table, WORD item, const char* cat,
                            const char* suffix);
BOOL __stdcall duPutPathCat(WORD selector, WORD table, WORD item, const DString& value, const char* cat,
                            const char* suffix);

#define LK_DU_NUMBER_GROUP(Name, Type)                                                                 \
    BOOL __stdcall duGet##Name(Type* out, WORD selector, WORD table, WORD item);                       \
    BOOL __stdcall duPut##Name(WORD selector, WORD table, WORD item, Type value);                      \
    BOOL __stdcall duGet##Name##Cat(Type* out, WORD selector, WORD table, WORD item, const char* cat,  \
                                    const char* suffix);                                               \
    BOOL __stdcall duPut##Name##Cat(WORD selector, WORD table, WORD item, Type value, const char* cat, \
                                    const char* suffix);
LK_DU_NUMBER_GROUP(Char, char)
LK_DU_NUMBER_GROUP(Short, short)
LK_DU_NUMBER_GROUP(Long, long)
LK_DU_NUMBER_GROUP(Byte, BYTE)
LK_DU_NUMBER_GROUP(Word, WORD)
LK_DU_NUMBER_GROUP(DWord, DWORD)
LK_DU_NUMBER_GROUP(Bool, BOOL)
LK_DU_NUMBER_GROUP(Int, int)
#undef LK_DU_NUMBER_GROUP

BOOL __stdcall duRegDeleteSection(WORD selector, WORD table);
BOOL __stdcall duRegDeleteSectionCat(WORD selector, WORD table, const char* cat);
BOOL __stdcall duRegDeleteValue(WORD selector, WORD table, WORD item);
BOOL __stdcall duRegDeleteValueCat(WORD selector, WORD table, WORD item, const char* cat, const char* suffix);

BOOL __stdcall duGetMultiString(void* out, WORD selector, WORD table, WORD item, WORD length);
BOOL __stdcall duPutMultiString(WORD selector, WORD table, WORD item, const void* data, WORD length);
BOOL __stdcall duGetMultiStringCat(void* out, WORD selector, WORD table, WORD item, WORD length,
                                   const char* cat, const char* suffix);
BOOL __stdcall duPutMultiStringCat(WORD selector, WORD table, WORD item, const void* data, WORD length,
                                   const char* cat, const char* suffix);

BOOL __stdcall duGetBuffer(DBuffer& out, WORD selector, WORD table, WORD item);
BOOL __stdcall duPutBuffer(WORD selector, WORD table, WORD item, const DBuffer& data);
BOOL __stdcall duGetBufferCat(DBuffer& out, WORD selector, WORD table, WORD item, const char* cat,
                              const char* suffix);
BOOL __stdcall duPutBufferCat(WORD selector, WORD table, WORD item, const DBuffer& data, const char* cat,
                              const char* suffix);

BOOL __stdcall duGetBinaryLen(WORD* length, WORD selector, WORD table, WORD item, BOOL storedOnly);
BOOL __stdcall duGetBinaryLenCat(WORD* length, WORD selector, WORD table, WORD item, const char* cat,
                                 const char* suffix, BOOL storedOnly);

DString __stdcall duGetStringDirect(WORD selector, WORD table, WORD item);
DString __stdcall duGetStringCatDirect(WORD selector, WORD table, WORD item, const char* cat,
                                       const char* suffix);
DWORD __stdcall duGetDWordDirect(WORD selector, WORD table, WORD item);
DWORD __stdcall duGetDWordCatDirect(WORD selector, WORD table, WORD item, const char* cat,
                                    const char* suffix);
int __stdcall duGetIntDirect(WORD selector, WORD table, WORD item);
int __stdcall duGetIntCatDirect(WORD selector, WORD table, WORD item, const char* cat, const char* suffix);

BOOL __stdcall duEnumStart(WORD selector, WORD table, WORD item, DUREGENUM* state);
BOOL __stdcall duEnumNextBinary(DUREGENUM* state, DString& name, DBuffer& data);
BOOL __stdcall duEnumNextString(DUREGENUM* state, DString& name, DString& value);
BOOL __stdcall duEnumEnd(DUREGENUM* state);
BOOL __stdcall duEnumSubKeyStart(WORD selector, WORD table, const char* cat, DUREGSUBKEYENUM* state);
BOOL __stdcall duEnumSubKeyNext(DUREGSUBKEYENUM* state, DString& name, DString& className);
BOOL __stdcall duEnumSubKeyEnd(DUREGSUBKEYENUM* state);

#ifdef __cplusplus
}
#endif
