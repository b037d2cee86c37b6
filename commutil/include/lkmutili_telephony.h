// Telephony configuration of lkmutili.dll: dialing locations, calling cards and modem records in the
// settings store, dialing rules and dial strings, the on-demand TAPI wrapper and modem discovery.
//
// The record classes are exported whole, data members included: the TAPI and modem drivers build
// and read them directly, so their layout is part of the interface and is pinned below.
#pragma once

#include "lkmutili.h"

#include <tapi.h>

// The system header renames these to their A/W forms, which would rename our members too.
#undef lineConfigDialog
#undef lineGetIcon
#undef lineTranslateAddress
#undef lineTranslateDialog
#undef lineGetCountry
#undef lineGetDevCaps
#undef lineGetTranslateCaps
#undef lineSetTollList

// ---------------------------------------------------------------------------------------------
// Dialing locations and calling cards

class LKMUTILI_CLASS CLocationData {
public:
    CLocationData();
    CLocationData(const CLocationData& other);
    ~CLocationData();
    CLocationData& operator=(const CLocationData& other);

    static void* operator new(size_t size);
    static void operator delete(void* object);

    // Fills the object with the location table's defaults.
    void SetDefaults();

    DString Name;
    long PermID;
    DString Country;
    DString Area;
    DString Local;
    int UsePrefix;
    DString Prefix;
    int UseSuffix;
    DString Suffix;
    int UseCard;
    long CardID;
    int UsePulse;
    DString LongAccess;
    DString IntlAccess;
    long ModemID;
};

constexpr int kCardSequenceSteps = 7;

class LKMUTILI_CLASS CCardData {
public:
    CCardData();
    CCardData(const CCardData& other);
    ~CCardData();
    CCardData& operator=(const CCardData& other);

    static void* operator new(size_t size);
    static void operator delete(void* object);

    DString Name;
    long PermID;
    DString CardNumber;  // plain in memory, scrambled in the store
    DString AccessNum;
    DString LongAccessNum;
    DString IntlAccessNum;
    short Sequence[kCardSequenceSteps];
};

// ---------------------------------------------------------------------------------------------
// Modem records, packed to 1 byte: the drivers read the members at fixed offsets.

#pragma pack(push, 1)

class LKMUTILI_CLASS CFaxParameters {
public:
    CFaxParameters();
    CFaxParameters(const CFaxParameters& other);
    ~CFaxParameters();
    CFaxParameters& operator=(const CFaxParameters& other);

    int Capable;
    DString FlowOnlyInit;
    DString InitString1;
    DString InitString2;
    DString InitString3;
    DString InitString4;
    DString ResetString;
    int ECMSend;
    int ECMReceive;
    int Use2D;
    short MaxTxSupportSpeed;
    short MinTxSupportSpeed;
    short MaxRxSupportSpeed;
    short MinRxSupportSpeed;
    short MaxSpeed;
    short MinSpeed;
    short Class;
    unsigned long ClassSupport;
    int UseHardwareFlowControl;
    short InitDTESpeed;
    short DTESpeed;
    unsigned char WaitForModemXon;
};

class LKMUTILI_CLASS CDataParameters {
public:
    CDataParameters();
    CDataParameters(const CDataParameters& other);
    ~CDataParameters();
    CDataParameters& operator=(const CDataParameters& other);

    int Capable;
    DString InitString1;
    DString InitString2;
    DString InitString3;
    DString InitString4;
    int UseHardwareFlowControl;
    short InitDTE;
    long DataClass;
    unsigned long Reserved;
};

class LKMUTILI_CLASS CVoiceParameters {
public:
    CVoiceParameters();
    CVoiceParameters(const CVoiceParameters& other);
    ~CVoiceParameters();
    CVoiceParameters& operator=(const CVoiceParameters& other);

    int Capable;
    unsigned char ModemType;
    short SamplesPerSecCaps;
    short BitsPerSampleCaps;
    short CompressionModeCaps;
    DString FlowControlInit;
    unsigned char FlowControlCaps;
    DString ResetString;
    long SpeakerPhoneCaps;
    short SamplesPerSec;
    short BitsPerSample;
    short CompressionMode;
};

class LKMUTILI_CLASS CModemData {
public:
    CModemData();
    CModemData(const CModemData& other);
    ~CModemData();
    CModemData& operator=(const CModemData& other);

    static void* operator new(size_t size);
    static void operator delete(void* object);

    int IsTapi();
    void SetDevType(unsigned short type);
    unsigned short GetDevType();
    int TLXIsConfigured();
    void SetPrevKey(int n);
    int GetPrevKey();
    // Puts one command into the next data init string; the buffer needs room for two more
    // characters than it holds.
    void AddStringToDataStrings(char* text);
    // Refills the data init strings from the system's modem class key of this modem; 0 when no
    // class key belongs to it (the object is then unchanged).
    int RestoreDataStringsFromRegistry();

    int Configured;
    DString Name;
    long PermID;
    DString ModemTag;
    DString ComPort;
    long SpeakerMode;
    long SpeakerVolume;
    unsigned char CID;
    long TapiPort;
    unsigned char CallDiscriminationSupport;
    DString FlowControl_Hard;
    DString FlowControl_Soft;
    int UseTapi;
    CFaxParameters Fax;
    CDataParameters Data;
    CVoiceParameters Voice;
    CFaxParameters Cell;
    long CurrentMediaMode;
    unsigned short DeviceType;
    long PrevKey;
    long DataStringCount;
};

#pragma pack(pop)

constexpr unsigned short kModemDeviceSerial = 1;
constexpr unsigned short kModemDeviceTapi = 2;

static_assert(sizeof(CFaxParameters) == 43 + 6 * sizeof(DString));
static_assert(sizeof(CDataParameters) == 18 + 4 * sizeof(DString));
static_assert(sizeof(CVoiceParameters) == 22 + 2 * sizeof(DString));
static_assert(sizeof(CModemData) == 40 + 5 * sizeof(DString) + 2 * sizeof(CFaxParameters) +
                                        sizeof(CDataParameters) + sizeof(CVoiceParameters));

// ---------------------------------------------------------------------------------------------
// TAPI wrapper. TAPI32.DLL is loaded by name on first use unless "DisableTapi" is set; blocks that
// the four block functions return are locked moveable global memory, released by unlocking and
// freeing the handle of the pointer.

constexpr DWORD kTapiVersion14 = 0x00010004;
// The answer of a TAPI function that cannot be reached.
constexpr LONG kTapiErrorUnavailable = static_cast<LONG>(0x80000048);

class LKMUTILI_CLASS CZrcTapi {
public:
    CZrcTapi();
    ~CZrcTapi();
    CZrcTapi& operator=(const CZrcTapi& other);

    static void* operator new(size_t size);
    static void operator delete(void* object);

    int lineInitialize(LINECALLBACK callback);
    int lineShutdown();
    DWORD lineNegotiateAPIVersion(DWORD device);
    LINEDEVCAPS* lineGetDevCaps(DWORD device, DWORD version);
    LINECOUNTRYLIST* lineGetCountry(DWORD countryId, DWORD version);
    LINETRANSLATEOUTPUT* lineTranslateAddress(DWORD device, DWORD version, DWORD options,
                                              const char* address);
    LINETRANSLATECAPS* lineGetTranslateCaps(DWORD version);
    int lineTranslateAddress(DWORD permanentLineId, const char* address, DWORD options, char* dialable,
                             int dialableSize, char* displayable, int displayableSize);
    LONG lineSetTollList(DWORD device, const char* address, DWORD option);
    int lineTranslateDialog(DWORD device, HWND owner, const char* address);
    int lineConfigDialog(DWORD device, HWND owner, const char* deviceClass);
    int lineGetIcon(DWORD device, const char* deviceClass, HICON* icon);
    int lineSetCurrentLocation(DWORD location);
    DWORD DeviceIDFromPermLineID(DWORD permanentLineId);
    void DefLineCallbackFunc(DWORD device, DWORD message, DWORD_PTR instance, DWORD_PTR param1,
                             DWORD_PTR param2, DWORD_PTR param3);
    static void CALLBACK lineCallbackFunc(DWORD device, DWORD message, DWORD_PTR instance, DWORD_PTR param1,
                                          DWORD_PTR param2, DWORD_PTR param3);

protected:
    int HandleLineError(LONG result);

public:
    HLINEAPP m_lineApp;
    DWORD m_deviceCount;
    DWORD m_apiVersion;
    LINECALLBACK m_callback;
};

// ---------------------------------------------------------------------------------------------
// Modem discovery and synthesis

struct tapi_modem_info_tag {
    char Name[128];
    char HardwareID[128];
    DWORD PermanentLineID;
    char Port[8];
};
static_assert(sizeof(tapi_modem_info_tag) == 268);

// The port description that the outside port library's "QueryCom" fills.
struct _cominfo {
    DWORD canFax;         // 0
    DWORD reserved4;      // 4
    DWORD hasVoice;       // 8
    DWORD faxClass4;      // 12
    DWORD faxClass15;     // 16
    DWORD reserved20;     // 20
    DWORD transmitSpeed;  // 24
    DWORD receiveSpeed;   // 28
    DWORD reserved32;     // 32
    DWORD faxClassCode;   // 36
    DWORD voiceKind;      // 40
};
static_assert(sizeof(_cominfo) == 44);

class LKMUTILI_CLASS CZrcTapiModemEnumerator {
public:
    CZrcTapiModemEnumerator();
    ~CZrcTapiModemEnumerator();
    CZrcTapiModemEnumerator& operator=(const CZrcTapiModemEnumerator& other);

    int Init();
    int Enum(tapi_modem_info_tag* info);
    int End();

    CZrcTapi m_tapi;
    DWORD m_nextDevice;
};

LKMUTILI_CLASS int SynthesizeModemData(tapi_modem_info_tag* info, CModemData* modem);
LKMUTILI_CLASS int SynthesizeModemData2(_cominfo* description, CModemData* modem);
LKMUTILI_CLASS int SynthesizeModemData3(DString& hardFlow, DString& softFlow, CModemData* modem);
LKMUTILI_CLASS int GetDefaultInit(unsigned short faxClass, const char* hardFlow, const char* softFlow,
                                  DString& init1, DString& init2, DString& init3, DString& init4,
                                  DString& flowOnly, int* usesHardwareFlow, DString& reset);

// ---------------------------------------------------------------------------------------------
// Exported routines (by ordinal, see LKMUTILI.def)

#ifdef __cplusplus
extern "C" {
#endif

int __stdcall duRegisterTelephonyTables();

long __stdcall duGetLocationCount();
BOOL __stdcall duSetLocationCount(long count);
long __stdcall duGetCurrentLocationID();
void __stdcall duSetCurrentLocationID(long id);
long __stdcall duGetNextLocationID();
BOOL __stdcall duSetNextLocationID(long id);
BOOL __stdcall duReadLocation(long n, CLocationData* location);
void __stdcall duWriteLocation(long n, const CLocationData* location);
BOOL __stdcall duGetCurrentLocation(CLocationData* location);
BOOL __stdcall duFindLocation(long id, CLocationData* location);
BOOL __stdcall duDeleteLocation(long n);

long __stdcall duGetCardCount();
BOOL __stdcall duSetCardCount(long count);
long __stdcall duGetNextCardID();
BOOL __stdcall duSetNextCardID(long id);
BOOL __stdcall duReadCard(long n, CCardData* card);
void __stdcall duWriteCard(long n, const CCardData* card);
BOOL __stdcall duFindCard(long id, CCardData* card);
BOOL __stdcall duDeleteCard(long n);

long __stdcall duGetModemCount();
BOOL __stdcall duSetModemCount(long count);
long __stdcall duGetNextModemID();
BOOL __stdcall duSetNextModemID(long id);
BOOL __stdcall duReadModem(long n, CModemData* modem);
void __stdcall duWriteModem(long n, CModemData* modem);
BOOL __stdcall duFindModem(long id, CModemData* modem);
BOOL __stdcall duDeleteModem(long n);
BOOL __stdcall duGetCurrentLocationModem(CModemData* modem);

BOOL __stdcall duMakeCanonicalNumber(const char* country, const char* area, const char* local, char* out,
                                     int size);
BOOL __stdcall duSplitCanonicalNumber(const char* text, char* country, int countrySize, char* area,
                                      int areaSize, char* local, int localSize);
BOOL __stdcall duIsCanonicalNumber(const char* text);
BOOL __stdcall duBuildNumber(const char* country, const char* area, const char* local, DWORD flags, char* out,
                             int size);
BOOL __stdcall duTranslateNumber(const char* number, DWORD flags, char* dial, int dialSize, char* display,
                                 int displaySize);
DWORD __stdcall duGetBuildNumberFlags(DWORD choice);

int __stdcall duTapiLoad();
void __stdcall duTapiUnload();

#ifdef __cplusplus
}
#endif
