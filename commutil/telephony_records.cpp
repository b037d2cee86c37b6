// The telephony record classes: initial values, copying and the small modem accessors.
#include "lkmutili_telephony.h"

CLocationData::CLocationData()
    : PermID(0), UsePrefix(0), UseSuffix(0), UseCard(0), CardID(0), UsePulse(0), ModemID(0) {}
CLocationData::CLocationData(const CLocationData& other) = default;
CLocationData::~CLocationData() = default;
CLocationData& CLocationData::operator=(const CLocationData& other) = default;
void* CLocationData::operator new(size_t size) {
    return ::operator new(size);
}
void CLocationData::operator delete(void* object) {
    ::operator delete(object);
}
void CLocationData::SetDefaults() {
    duReadLocation(-1, this);
}

CCardData::CCardData() : PermID(0), Sequence{} {}
CCardData::CCardData(const CCardData& other) = default;
CCardData::~CCardData() = default;
CCardData& CCardData::operator=(const CCardData& other) = default;
void* CCardData::operator new(size_t size) {
    return ::operator new(size);
}
void CCardData::operator delete(void* object) {
    ::operator delete(object);
}

namespace {
constexpr short kInitialFaxMaxSpeed = 3;  // 9600 bit/s
constexpr short kInitialDteSpeed = 14;
}  // namespace

CFaxParameters::CFaxParameters()
    : Capable(0),
      ECMSend(0),
      ECMReceive(0),
      Use2D(0),
      MaxTxSupportSpeed(kInitialFaxMaxSpeed),
      MinTxSupportSpeed(0),
      MaxRxSupportSpeed(kInitialFaxMaxSpeed),
      MinRxSupportSpeed(0),
      MaxSpeed(kInitialFaxMaxSpeed),
      MinSpeed(0),
      Class(0),
      ClassSupport(0),
      UseHardwareFlowControl(1),
      InitDTESpeed(kInitialDteSpeed),
      DTESpeed(kInitialDteSpeed),
      WaitForModemXon(0) {}
CFaxParameters::CFaxParameters(const CFaxParameters& other) = default;
CFaxParameters::~CFaxParameters() = default;
CFaxParameters& CFaxParameters::operator=(const CFaxParameters& other) = default;

CDataParameters::CDataParameters()
    : Capable(0), UseHardwareFlowControl(0), InitDTE(0), DataClass(0), Reserved(0) {}
CDataParameters::CDataParameters(const CDataParameters& other) = default;
CDataParameters::~CDataParameters() = default;
CDataParameters& CDataParameters::operator=(const CDataParameters& other) = default;

CVoiceParameters::CVoiceParameters()
    : Capable(0),
      ModemType(0),
      SamplesPerSecCaps(0),
      BitsPerSampleCaps(0),
      CompressionModeCaps(0),
      FlowControlCaps(0),
      SpeakerPhoneCaps(0),
      SamplesPerSec(0),
      BitsPerSample(0),
      CompressionMode(0) {}
CVoiceParameters::CVoiceParameters(const CVoiceParameters& other) = default;
CVoiceParameters::~CVoiceParameters() = default;
CVoiceParameters& CVoiceParameters::operator=(const CVoiceParameters& other) = default;

CModemData::CModemData()
    : Configured(0),
      PermID(0),
      SpeakerMode(1),
      SpeakerVolume(1),
      CID(0),
      TapiPort(0),
      CallDiscriminationSupport(0),
      UseTapi(0),
      CurrentMediaMode(0),
      DeviceType(0),
      PrevKey(-1),
      DataStringCount(0) {}
CModemData::CModemData(const CModemData& other) = default;
CModemData::~CModemData() = default;
CModemData& CModemData::operator=(const CModemData& other) = default;
void* CModemData::operator new(size_t size) {
    return ::operator new(size);
}
void CModemData::operator delete(void* object) {
    ::operator delete(object);
}

int CModemData::IsTapi() {
    return DeviceType == kModemDeviceTapi ? 1 : 0;
}
void CModemData::SetDevType(unsigned short type) {
    DeviceType = type;
    UseTapi = type == kModemDeviceTapi ? 1 : 0;
}
unsigned short CModemData::GetDevType() {
    return DeviceType;
}
int CModemData::TLXIsConfigured() {
    return Configured;
}
void CModemData::SetPrevKey(int n) {
    PrevKey = n;
}
int CModemData::GetPrevKey() {
    return PrevKey;
}
